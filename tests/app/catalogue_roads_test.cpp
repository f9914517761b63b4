// The roads on which the catalogue could be lost, run through the whole application frame
// on the offscreen platform in a temporary directory, with every box answered by a script:
// a second copy on the same directory, a file-size limit at exit, a load that runs out of
// memory, a file changed by another program while Phonodex runs, and a directory in place of
// the file. Each checks the boxes and what is left on the disk.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "app/application.h"
#include "app/system_signals.h"
#include "platform/guarded_application.h"
#include "storage/catalogue_file.h"
#include "storage/catalogue_session.h"
#include "tests/app/frame_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/working_folder.h"
#include "ui/Unit1.h"

using testing_support::ScriptedDialogs;
using Box = ScriptedDialogs::Box;
using namespace frame_test;

namespace {

// Records, besides the boxes, whether any window of the program existed at a box.
class WindowWatch : public ScriptedDialogs {
public:
    platform::Answer ShowMessage(platform::MessageKind kind, const QString& text) override {
        window_existed = window_existed || Form1 != nullptr;
        return ScriptedDialogs::ShowMessage(kind, text);
    }
    bool window_existed = false;
};

}  // namespace

class CatalogueRoadsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder_.emplace();
        QVERIFY(folder_->Entered());
    }
    void cleanup() {
        ClearCurrentDirectory();
        folder_.reset();
    }

    // A second copy started on the same directory while one runs: it says so and ends,
    // without a window and without reading or writing the file.
    void secondCopyWarnsAndLeavesTheCatalogueAlone() {
        const QByteArray before = kLineB + "\r\n" + kLineA + "\r\n";  // a save would sort it
        WriteFile("liste_cd.txt", before);
        const storage::CatalogueSession first_copy(storage::kCatalogueFileName);
        QCOMPARE(first_copy.Lock(), storage::CatalogueSession::LockState::kHeld);
        WindowWatch dialogs;
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.shown().size(), size_t{1});
        QCOMPARE(dialogs.shown()[0].box, Box::Warning);
        QCOMPARE(dialogs.shown()[0].text,
                 QString::fromUtf8("Phonodex est déjà ouvert sur le catalogue de ce dossier.\n"
                                   "Fermez l'autre fenêtre Phonodex avant d'en ouvrir une "
                                   "autre ..."));
        QVERIFY(!dialogs.window_existed);
        QCOMPARE(ReadFile("liste_cd.txt"), before);
        QCOMPARE(Entries(), QStringList{"liste_cd.txt"});
    }

    // Another user's copy holds the catalogue of a folder that anyone may write: that user
    // could write the catalogue, so the start leaves it alone, and the box names the user
    // rather than calling it this user's other window.
    void anotherUsersCopyIsNamedInTheBox() {
        if (::geteuid() != 0) {
            QSKIP("another user's copy needs root");
        }
        const QByteArray before = kLineA + "\r\n";
        WriteFile("liste_cd.txt", before);
        QVERIFY(QFile::setPermissions(folder_->Path(), QFileDevice::Permissions(0x7777)));
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t holder = ::fork();
        if (holder == 0) {
            constexpr uid_t kNobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                std::_Exit(99);
            }
            const storage::CatalogueSession session(storage::kCatalogueFileName);
            const bool held = session.Lock() == storage::CatalogueSession::LockState::kHeld;
            [[maybe_unused]] const ssize_t w = ::write(ready[1], held ? "y" : "n", 1);
            ::pause();
            std::_Exit(0);
        }
        char held = 0;
        QCOMPARE(::read(ready[0], &held, 1), ssize_t{1});
        ::close(ready[0]);
        ::close(ready[1]);
        WindowWatch dialogs;
        const int code = held == 'y' ? app::Run(*qApp) : -1;
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QCOMPARE(held, 'y');
        QCOMPARE(code, 0);
        QCOMPARE(dialogs.shown().size(), size_t{1});
        QCOMPARE(dialogs.shown()[0].text,
                 QString::fromUtf8("Phonodex est déjà ouvert sur le catalogue de ce dossier par "
                                   "l'utilisateur « nobody ».\nAttendez qu'il ferme sa fenêtre "
                                   "Phonodex avant d'ouvrir ce catalogue ..."));
        QVERIFY(!dialogs.window_existed);
        QCOMPARE(ReadFile("liste_cd.txt"), before);
    }

    // A file-size limit reached at exit is a full disk: the write fails (the signal it sends
    // is ignored), the old file stays whole and no temporary file is left; the session's
    // album fits nowhere under the limit, and the box says so.
    void fileSizeLimitAtExitIsAFullDiskAndKeepsTheOldFile() {
        const QByteArray before = kLineB + "\r\n" + kLineA + "\r\n";
        WriteFile("liste_cd.txt", before);
        ScriptedDialogs dialogs;
        QTimer::singleShot(0, [] {
            AddAlbum("nouveau", "premier", "2001");
            Form1->close();
        });
        int code = -1;
        {
            SoftLimit limit(RLIMIT_FSIZE, 100);
            QVERIFY(limit.ok());
            code = app::Run(*qApp);
        }
        QCOMPARE(code, 0);
        QCOMPARE(dialogs.Texts(),
                 QStringList{QString::fromUtf8(
                                 "Disque plein : liste_cd.txt n'a pas été modifié.\nLes "
                                 "modifications de cette session n'ont pu être enregistrées ni "
                                 "à côté de lui ni dans ") +
                             qEnvironmentVariable("XDG_STATE_HOME") + "/phonodex (Disque plein)."});
        QCOMPARE(ReadFile("liste_cd.txt"), before);
        QCOMPARE(Entries(), QStringList{"liste_cd.txt"});
    }

    // A load that runs out of memory (a few real lines, then a sparse tail of 32 GB, under a
    // limit of the address space) is told in French; the file it did not read whole stays as
    // it is at exit, and a change of the session goes beside it.
    void outOfMemoryLoadLeavesTheFileAsItIs_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("no change") << false;
        QTest::newRow("an album added") << true;
    }
    void outOfMemoryLoadLeavesTheFileAsItIs() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers' shadow memory takes no limit of the address space");
#endif
        QFETCH(bool, changed);
        const QByteArray head = kLineB + "\r\n" + kLineA + "\r\n";
        const qint64 size = qint64{32} << 30;
        WriteFile("liste_cd.txt", head);
        QVERIFY(::truncate("liste_cd.txt", size) == 0);
        ScriptedDialogs dialogs;
        QTimer::singleShot(0, [changed] {
            if (changed) {
                AddAlbum("nouveau", "premier", "2001");
            }
            Form1->close();
        });
        int code = -1;
        {
            SoftLimit limit(RLIMIT_AS, AddressSpaceInUse() + (rlim_t{2} << 30));
            QVERIFY(limit.ok());
            code = app::Run(*qApp);
        }
        QCOMPARE(code, 0);
        QVERIFY(!dialogs.shown().empty());
        QCOMPARE(dialogs.shown()[0].box, Box::ErrorBox);
        const QString told = dialogs.shown()[0].text;
        QVERIFY2(told.startsWith(QString::fromUtf8("Mémoire insuffisante")) && told.endsWith('.'),
                 qPrintable(told));
        QFile file("liste_cd.txt");
        QCOMPARE(file.size(), size);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(head.size()), head);
        file.close();
        QStringList others = Entries();
        others.removeAll("liste_cd.txt");
        if (!changed) {
            QCOMPARE(dialogs.shown().size(), size_t{1});
            QVERIFY2(others.isEmpty(), qPrintable(others.join(", ")));
        } else {
            QCOMPARE(dialogs.shown().size(), size_t{2});
            QCOMPARE(dialogs.shown()[1].box, Box::Warning);
            QCOMPARE(others.size(), 1);
            QCOMPARE(ReadFile(others[0]), kAdded + "\r\n");
            QVERIFY2(dialogs.shown()[1].text.contains(others[0]),
                     qPrintable(dialogs.shown()[1].text));
        }
    }

    // Another program writes liste_cd.txt while Phonodex runs. Without a change of the
    // session its version stays; with one, its version is kept beside and the session's
    // list is saved. Either way a warning box tells where things are.
    void fileChangedByAnotherProgramIsKept_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("no change") << false;
        QTest::newRow("an album added") << true;
    }
    void fileChangedByAnotherProgramIsKept() {
        QFETCH(bool, changed);
        WriteFile("liste_cd.txt", kLineB + "\r\n");
        const QByteArray theirs = kLineA + "\r\n" + kLineB + "\r\n";
        ScriptedDialogs dialogs;
        QTimer::singleShot(0, [&] {
            WriteFile("liste_cd.txt", theirs);  // rewritten where it stands, as an editor may
            if (changed) {
                AddAlbum("nouveau", "premier", "2001");
            }
            Form1->close();
        });
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.shown().size(), size_t{1});
        QCOMPARE(dialogs.shown()[0].box, Box::Warning);
        QStringList others = Entries();
        others.removeAll("liste_cd.txt");
        if (!changed) {
            QCOMPARE(ReadFile("liste_cd.txt"), theirs);
            QVERIFY2(others.isEmpty(), qPrintable(others.join(", ")));
        } else {
            QCOMPARE(ReadFile("liste_cd.txt"), kLineB + "\r\n" + kAdded + "\r\n");
            QCOMPARE(others.size(), 1);
            QCOMPARE(ReadFile(others[0]), theirs);
            QVERIFY2(dialogs.shown()[0].text.contains(others[0]),
                     qPrintable(dialogs.shown()[0].text));
        }
    }

    // A directory where the catalogue file should be: a box at start and, with a change
    // to save, one at exit; the directory stays.
    void directoryInPlaceOfTheFileIsNeverReplaced() {
        QVERIFY(QDir(".").mkdir("liste_cd.txt"));
        ScriptedDialogs dialogs;
        QTimer::singleShot(0, [] {
            AddAlbum("nouveau", "premier", "2001");
            Form1->close();
        });
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.shown().size(), size_t{2});
        QCOMPARE(dialogs.shown()[0].box, Box::ErrorBox);
        QVERIFY(QFileInfo("liste_cd.txt").isDir());
        QVERIFY(QDir("liste_cd.txt").isEmpty());
    }

private:
    std::optional<testing_support::WorkingFolder> folder_;
};

int main(int argc, char** argv) {
    app::IgnoreWriteSignals();  // as the program does first thing
    platform::GuardedApplication application(argc, argv);
    app::SetUpApplication(application);
    CatalogueRoadsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "catalogue_roads_test.moc"
