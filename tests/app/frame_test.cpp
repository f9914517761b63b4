// The application frame, run whole on the offscreen platform in a temporary directory:
// what a start shows, what an exit leaves in liste_cd.txt, errors that reach the error box
// while the program goes on, and quits through the system whatever window is open.
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <optional>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "app/application.h"
#include "app/system_signals.h"
#include "catalogue/errors.h"
#include "platform/guard.h"
#include "platform/guarded_application.h"
#include "platform/message_boxes.h"
#include "storage/catalogue_preload.h"
#include "tests/app/frame_fixture.h"
#include "tests/support/modal_window.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/working_folder.h"
#include "ui/Unit1.h"

using testing_support::ScriptedDialogs;
using Box = ScriptedDialogs::Box;
using namespace frame_test;

namespace {

// An object whose event handler raises, as a faulty handler would.
class RaisingObject : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            throw catalogue::ListIndexError();
        }
        return QObject::event(e);
    }
};

// Sends a signal to the whole process, as the system does (raise() would aim it at the
// calling thread, where it is blocked).
void SendToProcess(int signal) {
    ::kill(::getpid(), signal);
}

// True while a quit signal waits for the watcher.
bool SignalPending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGHUP) || sigismember(&pending, SIGTERM);
}

// Closes the main window once the event loop runs, as the user would.
void CloseMainWindowSoon() {
    QTimer::singleShot(0, [] { Form1->close(); });
}

bool HintShown() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowType() == Qt::ToolTip && window->isVisible()) {
            return true;
        }
    }
    return false;
}

// Records, besides the boxes, what was on the screen when an error box came up.
class WatchingDialogs : public ScriptedDialogs {
public:
    void ShowErrorBox(const QString& text) override {
        main_window_shown = Form1 && Form1->isVisible();
        hint_shown = HintShown();
        ScriptedDialogs::ShowErrorBox(text);
    }
    bool main_window_shown = true;
    bool hint_shown = true;
};

// Runs `then` once `ready` holds, looking again every 10 ms while the event loop runs.
void WhenReady(std::function<bool()> ready, std::function<void()> then) {
    QTimer::singleShot(10, [ready, then] {
        if (ready()) {
            then();
        } else {
            WhenReady(ready, then);
        }
    });
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder_.emplace();
        QVERIFY(folder_->Entered());
    }
    void cleanup() { folder_.reset(); }

    void startWithoutFileShowsOneErrorBoxThenLeavesAnEmptyFile() {
        ScriptedDialogs dialogs;
        bool shown_after_box = false;
        QTimer::singleShot(0, [&] { shown_after_box = Form1->isVisible(); });
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.shown().size(), size_t{1});
        QCOMPARE(dialogs.shown()[0].box, Box::ErrorBox);
        QCOMPARE(dialogs.shown()[0].text, QString::fromUtf8("Fichier non trouvé."));
        QVERIFY(shown_after_box);
        QCOMPARE(ReadFile("liste_cd.txt"), QByteArray());
    }

    void startWithEmptyFileShowsNoBox() {
        WriteFile("liste_cd.txt", "");
        ScriptedDialogs dialogs;
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QVERIFY(dialogs.shown().empty());
        QCOMPARE(ReadFile("liste_cd.txt"), QByteArray());
    }

    void exitRewritesTheFileSorted() {
        WriteFile("liste_cd.txt", kLineB + "\r\n" + kLineA + "\n");
        ScriptedDialogs dialogs;
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QVERIFY(dialogs.shown().empty());
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n" + kLineB + "\r\n");
    }

    // A repeated line is left out of the catalogue: the file as it was is kept beside,
    // and the box after the window names it.
    void aFileWithBytesTheCatalogueDropsIsKeptBeside() {
        const QByteArray before = kLineB + "\r\n" + kLineA + "\n" + kLineB + "\r\n";
        WriteFile("liste_cd.txt", before);
        ScriptedDialogs dialogs;
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n" + kLineB + "\r\n");
        const QStringList kept =
            QDir::current().entryList({"liste_cd-original-*.txt"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(ReadFile(kept[0]), before);
        QCOMPARE(dialogs.Texts().size(), 1);
        QVERIFY(dialogs.Texts()[0].contains(kept[0]));
    }

    void readOnlyFileAtExitIsReportedAfterTheWindowIsGoneAndKept() {
        const QByteArray before = kLineB + "\n" + kLineA;
        WriteFile("liste_cd.txt", before);
        Immutable lock(folder_->FilePath("liste_cd.txt"));
        if (!lock.ok()) {
            QSKIP("chattr +i is not supported on this filesystem");
        }
        WatchingDialogs dialogs;
        QTimer::singleShot(0, [] {
            QToolTip::showText(Form1->mapToGlobal(QPoint(20, 20)), "Un conseil", Form1);
            Form1->close();
        });
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.Texts(),
                 QStringList{QString::fromUtf8(
                     "Fichier protégé contre toute modification (attribut immuable).")});
        QVERIFY(!dialogs.main_window_shown);
        QVERIFY(!dialogs.hint_shown);
        QCOMPARE(ReadFile("liste_cd.txt"), before);
    }

    void errorsRaisedInHandlersReachTheErrorBoxAndTheLoopGoesOn() {
        WriteFile("liste_cd.txt", kLineA + "\r\n");
        ScriptedDialogs dialogs;
        RaisingObject raising;
        QTimer::singleShot(0, platform::GuardedSlot([] { throw catalogue::ConversionError("x"); }));
        QTimer::singleShot(
            0, [&] { QCoreApplication::postEvent(&raising, new QEvent(QEvent::User)); });
        QTimer::singleShot(50, [] { Form1->close(); });
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.Texts(),
                 (QStringList{QString::fromUtf8("'x' n'est pas une valeur entière correcte."),
                              "Index liste hors bornes."}));
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n");
    }

    void systemSignalsSaveAndExit_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void systemSignalsSaveAndExit() {
        QFETCH(int, signal);
        WriteFile("liste_cd.txt", kLineB + "\r" + kLineA);
        ScriptedDialogs dialogs;
        QTimer::singleShot(0, [signal] { SendToProcess(signal); });
        QCOMPARE(app::Run(*qApp), 0);
        QVERIFY(dialogs.shown().empty());
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n" + kLineB + "\r\n");
    }

    // A burst of signals while the frame runs, and more once it is done: they are taken by
    // the watcher and never reach their default action, which would kill the program after
    // its save.
    void signalsStayTakenToTheEnd() {
        {
            app::SystemSignals system_signals;
            for (int i = 0; i < 10000; ++i) {
                SendToProcess(SIGHUP);
            }
            QTRY_VERIFY(system_signals.QuitRequested());
        }
        SendToProcess(SIGHUP);
        SendToProcess(SIGTERM);
        QTRY_VERIFY(!SignalPending());
    }

    // What is open when the system ends the program: the about or version window, or a
    // confirmation that the user has not answered yet. The session manager's quit is the
    // quit event that Qt sends to the application when the session ends.
    void quitThroughTheSystemWithAWindowOpen_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<int>("signal");  // 0: the session manager
        QTest::newRow("session manager, main window only") << "" << 0;
        QTest::newRow("session manager, about window") << "Info1" << 0;
        QTest::newRow("session manager, version window") << "Version1" << 0;
        QTest::newRow("session manager, confirmation") << "confirmation" << 0;
        QTest::newRow("SIGTERM, about window") << "Info1" << SIGTERM;
        QTest::newRow("SIGTERM, confirmation") << "confirmation" << SIGTERM;
    }
    void quitThroughTheSystemWithAWindowOpen() {
        QFETCH(QString, open);
        QFETCH(int, signal);
        WriteFile("liste_cd.txt", kLineB + "\r" + kLineA);
        bool confirmed = false;
        QTimer::singleShot(0, [&] {
            if (open == "confirmation") {
                // As a command asks before it deletes; it must not go on unanswered.
                platform::Guarded([&] { confirmed = platform::Confirm("Suppression de ..."); });
            } else if (!open.isEmpty()) {
                Form1->findChild<QAction*>(open)->trigger();
            }
        });
        WhenReady([&] { return open.isEmpty() || QApplication::activeModalWidget(); },
                  [signal] {
                      if (signal) {
                          SendToProcess(signal);
                      } else {
                          QEvent quit(QEvent::Quit);
                          QCoreApplication::sendEvent(qApp, &quit);
                      }
                  });
        // Ends the run should the quit be lost.
        const testing_support::ModalRescue rescue([] { QCoreApplication::exit(0); }, 5000);
        QCOMPARE(app::Run(*qApp), 0);
        QVERIFY(!rescue.Fired());
        QVERIFY(!confirmed);
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n" + kLineB + "\r\n");
    }

    // The catalogue read on a thread begun before the windows: what its load raised comes to
    // the start's box as a load on the window's own thread would, and a start that is ended
    // before the load is done still saves every line.
    void aLoadBegunBeforeTheWindowsReportsAtTheStart_data() {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("box");
        QTest::newRow("no file") << false << QString::fromUtf8("Fichier non trouvé.");
        QTest::newRow("a directory") << true << QString("n'est pas un fichier ordinaire");
    }
    void aLoadBegunBeforeTheWindowsReportsAtTheStart() {
        QFETCH(bool, directory);
        QFETCH(QString, box);
        if (directory) {
            QVERIFY(QDir().mkdir("liste_cd.txt"));
        }
        ScriptedDialogs dialogs;
        auto preload = storage::CataloguePreload::Start();
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp, std::move(preload)), 0);
        QCOMPARE(dialogs.shown().size(), size_t{1});
        QCOMPARE(dialogs.shown()[0].box, Box::ErrorBox);
        QVERIFY2(dialogs.shown()[0].text.contains(box), qPrintable(dialogs.shown()[0].text));
        QCOMPARE(ReadFile("liste_cd.txt"), directory ? QByteArray("<missing>") : QByteArray());
        QDir().rmdir("liste_cd.txt");
    }
    void aQuitWhileTheLoadRunsSavesEveryLine() {
        QByteArray bytes;
        QByteArray sorted;
        for (int i = 0; i < 200000; ++i) {
            const QByteArray artist = QByteArray::number(900000 - i).leftJustified(20, ' ');
            bytes += artist + ";" + QByteArray("GOLD").leftJustified(30, ' ') + ";1992;3\n";
        }
        for (int i = 200000; i-- > 0;) {
            const QByteArray artist = QByteArray::number(900000 - i).leftJustified(20, ' ');
            sorted += artist + ";" + QByteArray("GOLD").leftJustified(30, ' ') + ";1992;3\r\n";
        }
        WriteFile("liste_cd.txt", bytes);
        ScriptedDialogs dialogs;
        // The quit comes again and again from the start on, as a system that insists does:
        // the first one after the frame watches for it ends the start.
        std::atomic<bool> ended{false};
        std::thread quitting([&ended] {
            while (!ended) {
                SendToProcess(SIGTERM);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        auto preload = storage::CataloguePreload::Start();
        const int code = app::Run(*qApp, std::move(preload));
        ended = true;
        quitting.join();
        QCOMPARE(code, 0);
        QVERIFY(dialogs.shown().empty());
        QVERIFY(ReadFile("liste_cd.txt") == sorted);
        QTRY_VERIFY(!SignalPending());
    }

    void qtsOwnTextsAreFrench() {
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
        }
        QVERIFY2(texts.join("|").contains("Cop&ier"), qPrintable(texts.join("|")));
    }

private:
    std::optional<testing_support::WorkingFolder> folder_;
};

int main(int argc, char** argv) {
    app::TakeQuitSignals();  // as the program does first thing, before Qt's threads
    platform::GuardedApplication application(argc, argv);
    app::SetUpApplication(application);
    FrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frame_test.moc"
