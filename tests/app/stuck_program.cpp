// The phonodex program with one thing added for the tests: once the main window is shown,
// its UI thread stops, outside any command (PHONODEX_TEST_STUCK=loop, as when Qt's own code
// loops) or inside one (PHONODEX_TEST_STUCK=command, a guarded handler that does not end).
// It writes the file PHONODEX_TEST_STUCK_MARK once stopped and goes on once the file
// PHONODEX_TEST_RELEASE exists.
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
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

void StopOnceShown() {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (!Form1 || !Form1->isVisible()) {
            return;
        }
        poll->stop();
        if (qgetenv("PHONODEX_TEST_STUCK") == "command") {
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
