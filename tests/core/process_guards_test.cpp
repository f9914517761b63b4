// The guards a run of the program keeps around its catalogue: the session's directory lock
// that keeps a second copy off the same catalogue (also in a directory that cannot be
// listed), the refusal of a link that another user planted, and the save that runs when the
// process ends through exit() before its normal shutdown. The lock and the save are checked
// across real processes (fork), since that is where they matter.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/text.h"
#include "storage/catalogue_file.h"
#include "storage/catalogue_session.h"
#include "storage/save_at_process_exit.h"
#include "tests/core/scratch_files.h"

namespace catalogue {
namespace {

using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::ScratchDir;
using catalogue_test::WriteBytes;
using State = CatalogueSession::LockState;

const Text kAbba = BuildEntryLine("ABBA", "GOLD", "1992", 2);
const Text kClash = BuildEntryLine("CLASH", "LONDON CALLING", "1979", 0);

// Runs `child` in a forked process and returns its exit status as waitpid gives it.
template <typename Child>
int InChild(Child child) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

int StateCode(State state) {
    return static_cast<int>(state);
}

TEST(SessionLock, OneHolderPerDirectoryAcrossProcessesAndNoFileMade) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    {
        CatalogueSession first(file);
        ASSERT_EQ(first.Lock(), State::kHeld);
        // Another copy of the program, in a process of its own, finds it taken.
        const int status = InChild([&] { std::_Exit(StateCode(CatalogueSession(file).Lock())); });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), StateCode(State::kBusy));
        // So does a second attempt in the same process: it would be a second catalogue.
        EXPECT_EQ(CatalogueSession(file).Lock(), State::kBusy);
        // Another directory is not concerned.
        ScratchDir other;
        EXPECT_EQ(CatalogueSession(other.File("liste_cd.txt")).Lock(), State::kHeld);
    }
    EXPECT_EQ(CatalogueSession(file).Lock(), State::kHeld) << "released with its holder";
    EXPECT_TRUE(DirectoryEntries(dir.Path()).empty()) << "the lock creates no file";
}

// A liste_cd.txt that is a link into another directory stands for that directory's
// catalogue: a copy started beside the link and a copy started in that directory, or two
// copies beside two links to it, find each other.
TEST(SessionLock, ALinkedCatalogueLocksTheDirectoryOfItsFile) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("beside").c_str(), 0755), 0);
    const std::string file = dir.File("real/liste_cd.txt");
    WriteBytes(file, "");
    const std::string link = dir.File("beside/liste_cd.txt");
    ASSERT_EQ(::symlink("../real/liste_cd.txt", link.c_str()), 0);
    {
        CatalogueSession held(file);
        ASSERT_EQ(held.Lock(), State::kHeld);
        EXPECT_EQ(CatalogueSession(link).Lock(), State::kBusy);
    }
    {
        CatalogueSession held(link);
        ASSERT_EQ(held.Lock(), State::kHeld);
        EXPECT_EQ(CatalogueSession(file).Lock(), State::kBusy);
        EXPECT_EQ(CatalogueSession(link).Lock(), State::kBusy);
    }
}

// A copy of the program in a process of its own (as nobody when `as_nobody` and the tests
// run as root) that takes the lock of `file` and holds it until it is killed.
class LockHolder {
public:
    LockHolder(const std::string& file, bool as_nobody) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (as_nobody && !catalogue_test::DropToNobody()) {
                std::_Exit(99);
            }
            const CatalogueSession session(file);
            const char held = session.Lock() == State::kHeld ? 'y' : 'n';
            [[maybe_unused]] const ssize_t w = ::write(ready[1], &held, 1);
            ::pause();
            std::_Exit(0);
        }
        char held = 0;
        held_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() { Kill(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // True when the child took the lock.
    bool Held() const { return held_; }
    // Kills the child with SIGKILL and waits for it.
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST(SessionLock, KilledHolderReleasesTheLock) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    LockHolder holder(file, false);
    EXPECT_TRUE(holder.Held());
    EXPECT_EQ(CatalogueSession(file).Lock(), State::kBusy);
    holder.Kill();
    EXPECT_EQ(CatalogueSession(file).Lock(), State::kHeld);
}

// A directory that its user may enter and write but not list (mode 0311) opens for no
// flock; the lock holds there all the same between copies of that user, and, as root,
// against a copy that may list it (root), whichever came first.
TEST(SessionLock, AnUnlistableDirectoryIsLockedToo) {
    const bool as_root = ::geteuid() == 0;
    ScratchDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const std::string dir = root.File("boite");
    ASSERT_EQ(::mkdir(dir.c_str(), 0311), 0);
    if (as_root) {
        ASSERT_EQ(::chown(dir.c_str(), catalogue_test::kNobody, catalogue_test::kNobody), 0);
    }
    const std::string file = dir + "/liste_cd.txt";
    const auto as_user = [&file] {
        return InChild([&] {
            if (!catalogue_test::DropToNobody()) {
                std::_Exit(99);
            }
            std::_Exit(StateCode(CatalogueSession(file).Lock()));
        });
    };
    {
        // A copy of the user holds it: another copy of the user (and root) find it taken.
        LockHolder holder(file, true);
        EXPECT_TRUE(holder.Held());
        const int status = as_user();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), StateCode(State::kBusy));
        EXPECT_EQ(CatalogueSession(file).Lock(), State::kBusy);
    }
    if (as_root) {
        // Root holds it: the user's copy finds it taken.
        const CatalogueSession held(file);
        ASSERT_EQ(held.Lock(), State::kHeld);
        const int status = as_user();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), StateCode(State::kBusy));
    }
    const int status = as_user();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), StateCode(State::kHeld)) << "released with its holders";
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    EXPECT_TRUE(DirectoryEntries(dir).empty()) << "the lock creates no file";
}

// A link that another user planted in a shared sticky directory, as the first link of the
// name or further down its chain: the session refuses it at every call, takes no lock and
// leaves both the link and the file it leads to as they were.
TEST(PlantedLink, RefusedAtEveryCallAndNothingTouched) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link owned by another user needs root";
    }
    for (const bool second_hop : {false, true}) {
        SCOPED_TRACE(second_hop ? "planted as the second link" : "planted as the name");
        ScratchDir root;
        const std::string shared = root.File("partage");
        const std::string home = root.File("maison");
        ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        const std::string target = home + "/liste_cd.txt";
        const std::string bytes = kClash + "\r\n" + kAbba + "\r\n";  // a save would sort it
        WriteBytes(target, bytes);
        const std::string planted = shared + "/liste_cd.txt";
        ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
        ASSERT_EQ(::lchown(planted.c_str(), catalogue_test::kNobody, catalogue_test::kNobody), 0);
        std::string name = planted;
        if (second_hop) {
            // The user's own link in the user's folder leads to the planted one.
            name = root.File("liste_cd.txt");
            ASSERT_EQ(::symlink(planted.c_str(), name.c_str()), 0);
        }
        CatalogueSession session(name);
        EXPECT_THROW(session.CheckLocation(), ForeignLinkError);
        EXPECT_EQ(session.Lock(), CatalogueSession::LockState::kUnavailable);
        CatalogueList list;
        try {
            session.Load(list);
            ADD_FAILURE() << "the load read through the link";
        } catch (const ForeignLinkError& e) {
            EXPECT_STREQ(e.what(),
                         "liste_cd.txt est un lien plac\xE9 dans ce dossier partag\xE9 par un "
                         "autre utilisateur : Phonodex ne le suit pas");
        }
        // What the session added is kept in the user's own state folder, nowhere near the
        // link.
        list.Add(kAbba);
        const ExitSave save = session.SaveAtExit(list);
        EXPECT_EQ(save.outcome, ExitSave::Outcome::kSavedBeside);
        EXPECT_TRUE(save.in_state_folder);
        EXPECT_EQ(save.beside_path.rfind(StateFolderPath() + "/", 0), 0u) << save.beside_path;
        EXPECT_EQ(ReadBytes(save.beside_path), kAbba + "\r\n");
        ::unlink(save.beside_path.c_str());
        EXPECT_TRUE(ReadBytes(target) == bytes);
        EXPECT_EQ(DirectoryEntries(home), std::vector<std::string>{"liste_cd.txt"});
        EXPECT_EQ(DirectoryEntries(shared), std::vector<std::string>{"liste_cd.txt"});
    }
}

TEST(SessionLock, MissingDirectoryTakesNoLock) {
    ScratchDir dir;
    CatalogueSession lock(dir.File("gone/liste_cd.txt"));
    EXPECT_EQ(lock.Lock(), State::kUnavailable);
    EXPECT_EQ(lock.LockError(), ENOENT);
}

// What the child's reporter was told, written to a file for the parent to read.
std::string g_report_path;
void ReportToFile(const std::string& message) {
    WriteBytes(g_report_path, message);
}

TEST(SaveAtProcessExit, AnExitBeforeTheNormalShutdownSavesTheSession) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    WriteBytes(file, kClash + "\r\n");
    g_report_path = dir.File("report");
    const int status = InChild([&] {
        static CatalogueSession store(file);
        static CatalogueList list;
        store.Load(list);
        ArmSaveAtProcessExit(store, list, ReportToFile);
        list.Add(kAbba);
        std::exit(1);  // as a toolkit that lost its display does
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the exit code is the one given to exit()";
    EXPECT_EQ(ReadBytes(file), kAbba + "\r\n" + kClash + "\r\n");
    EXPECT_EQ(ReadBytes(g_report_path),
              "Phonodex s'est arr\xEAt\xE9 avant la fin normale. Le catalogue a \xE9t\xE9 "
              "enregistr\xE9 dans " +
                  file + ".");
    EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{"liste_cd.txt", "report"}));
}

TEST(SaveAtProcessExit, DisarmedByTheNormalShutdownOrTheStoreGoingAway) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    WriteBytes(file, kClash + "\r\n");
    const int status = InChild([&] {
        static CatalogueSession store(file);
        static CatalogueList list;
        store.Load(list);
        ArmSaveAtProcessExit(store, list, nullptr);
        CatalogueSession other(file);
        DisarmSaveAtProcessExit(other);  // not the armed store: stays armed
        if (!SaveAtProcessExitArmed()) {
            std::_Exit(3);
        }
        DisarmSaveAtProcessExit(store);
        list.Add(kAbba);
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(file), kClash + "\r\n") << "nothing saved once disarmed";
}

// A signal thread, a message handler and the exit may all ask at once: one save runs, the
// others wait for it and find nothing armed.
TEST(SaveAtProcessExit, RunFromManyThreadsAtOnceSavesOnce) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    WriteBytes(file, kClash + "\r\n");
    const int status = InChild([&] {
        static CatalogueSession session(file);
        static CatalogueList list;
        session.Load(list);
        list.Add(kAbba);
        ArmSaveAtProcessExit(session, list, nullptr);
        std::atomic<int> saved{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&saved] { saved += RunSaveAtProcessExit() ? 1 : 0; });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        std::_Exit(saved == 1 && !SaveAtProcessExitArmed() && !RunSaveAtProcessExit() ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(file), kAbba + "\r\n" + kClash + "\r\n");
}

TEST(SaveAtProcessExit, AFailedSaveIsToldAndTheExitGoesOn) {
    ScratchDir dir;
    // The catalogue's directory is gone by the time of the exit: the save cannot be made.
    const std::string file = dir.File("sub/liste_cd.txt");
    g_report_path = dir.File("report");
    const int status = InChild([&] {
        static CatalogueSession store(file);
        static CatalogueList list;
        list.Add(kAbba);
        ArmSaveAtProcessExit(store, list, ReportToFile);
        std::exit(1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The session's list is kept in the user's state folder, and the report names it.
    const std::string report = ReadBytes(g_report_path);
    const std::string told =
        "Phonodex s'est arr\xEAt\xE9 avant la fin normale. Fichier non trouv\xE9 : liste_cd.txt "
        "n'a pas \xE9t\xE9 modifi\xE9.\rLes modifications de cette session sont enregistr\xE9"
        "es "
        "dans ";
    ASSERT_EQ(report.substr(0, told.size()), told) << report;
    const std::string kept = report.substr(told.size(), report.size() - told.size() - 1);
    EXPECT_EQ(kept.rfind(StateFolderPath() + "/liste_cd-session-", 0), 0u) << kept;
    EXPECT_EQ(ReadBytes(kept), kAbba + "\r\n");
    ::unlink(kept.c_str());
}

}  // namespace
}  // namespace catalogue
