// The phonodex program with one thing added for the tests, once the main window is shown:
// - PHONODEX_TEST_STUCK: its UI thread stops, outside any command ("loop", as when Qt's own
//   code loops) or inside one ("command", a guarded handler that does not end). It writes
//   the file PHONODEX_TEST_STUCK_MARK once stopped and goes on once the file
//   PHONODEX_TEST_RELEASE exists.
// - PHONODEX_TEST_END: the program is ended as Qt ends it: "qfatal", "abort", "warning"
//   (a warning, fatal under QT_FATAL_WARNINGS), "exit" (exit(1), as when the X11 connection
//   breaks), "wayland" (the Wayland plugin's warning and _exit(1), as when the compositor
//   dies), "wayland-thread" (the same from another thread, as the plugin's event thread
//   does), "wayland-command" (the same inside a command).
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/application.h"
#include "platform/guard.h"
#include "ui/Unit1.h"

namespace {

void StopHere() {
    if (std::FILE* mark = std::fopen(qgetenv("PHONODEX_TEST_STUCK_MARK").constData(), "w")) {
        std::fclose(mark);
    }
    const QByteArray release = qgetenv("PHONODEX_TEST_RELEASE");
    while (::access(release.constData(), F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void EndLikeWayland() {
    qWarning("The Wayland connection broke. Did the Wayland compositor die?");
    ::_exit(1);
}

void EndAsQtDoes(const QByteArray& how) {
    if (how == "qfatal") {
        qFatal("A fatal error for the test");
    } else if (how == "abort") {
        std::abort();
    } else if (how == "warning") {
        qWarning("A warning for the test");
    } else if (how == "exit") {
        std::exit(1);
    } else if (how == "wayland") {
        EndLikeWayland();
    } else if (how == "wayland-thread") {
        std::thread(EndLikeWayland).join();
    } else if (how == "wayland-command") {
        platform::Guarded(EndLikeWayland);
    }
}

void StopOnceShown() {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (!Form1 || !Form1->isVisible()) {
            return;
        }
        poll->stop();
        if (qEnvironmentVariableIsSet("PHONODEX_TEST_END")) {
            EndAsQtDoes(qgetenv("PHONODEX_TEST_END"));
        } else if (qgetenv("PHONODEX_TEST_STUCK") == "command") {
            platform::Guarded(StopHere);
        } else {
            StopHere();
        }
    });
    poll->start(10);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StopOnceShown)

int main(int argc, char** argv) {
    return app::Main(argc, argv);
}
