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
// - PHONODEX_TEST_ADD="artist;album;year": that album is added through the main window's
//   fields and "Ajouter", as the user does, and then the file $HOME/added is written.
// - PHONODEX_TEST_BOXES (set to anything): every message box and error box is answered at
//   once, its text (UTF-8, each box on lines of its own, ended by an empty line) appended
//   to $HOME/boxes.txt; the program cannot wait on a box nobody sees.
#include <unistd.h>

#include <QByteArray>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/application.h"
#include "platform/guard.h"
#include "platform/message_boxes.h"
#include "ui/Unit1.h"

namespace {

QString InHome(const char* name) {
    return qEnvironmentVariable("HOME") + "/" + name;
}

// Every box answered at once, its text kept in $HOME/boxes.txt.
class RecordedBoxes : public platform::DialogService {
public:
    platform::Answer ShowMessage(platform::MessageKind, const QString& text) override {
        Record(text);
        return platform::Answer::Ok;
    }
    void ShowErrorBox(const QString& text) override { Record(text); }
    void ShowApplicationError(const QString& text) override { Record(text); }

private:
    static void Record(const QString& text) {
        QFile file(InHome("boxes.txt"));
        if (file.open(QIODevice::Append)) {
            file.write(text.toUtf8() + "\n\n");
        }
    }
};

void AddAlbumAsTheUserDoes(const QByteArray& album) {
    const QList<QByteArray> fields = album.split(';');
    if (fields.size() != 3) {
        return;
    }
    Form1->findChild<QComboBox*>("ComboBox1")->lineEdit()->setText(QString::fromUtf8(fields[0]));
    Form1->findChild<QComboBox*>("ComboBox3")->lineEdit()->setText(QString::fromUtf8(fields[1]));
    Form1->findChild<QLineEdit*>("Edit2")->setText(QString::fromUtf8(fields[2]));
    Form1->findChild<QComboBox*>("ComboBox2")->setCurrentIndex(-1);
    Form1->findChild<QPushButton*>("Button1")->click();
    QFile mark(InHome("added"));
    mark.open(QIODevice::WriteOnly);
}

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
    if (qEnvironmentVariableIsSet("PHONODEX_TEST_BOXES")) {
        static RecordedBoxes boxes;
        platform::SetDialogService(&boxes);
    }
    if (!qEnvironmentVariableIsSet("PHONODEX_TEST_ADD") &&
        !qEnvironmentVariableIsSet("PHONODEX_TEST_END") &&
        !qEnvironmentVariableIsSet("PHONODEX_TEST_STUCK")) {
        return;
    }
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (!Form1 || !Form1->isVisible()) {
            return;
        }
        poll->stop();
        if (qEnvironmentVariableIsSet("PHONODEX_TEST_ADD")) {
            AddAlbumAsTheUserDoes(qgetenv("PHONODEX_TEST_ADD"));
            return;
        }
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
