// The guards a run of the program keeps around its catalogue: the session's directory lock
// that keeps a second copy off the same catalogue (also in a directory that cannot be
// listed) and that no user who could not write the catalogue can take first, the request a
// later start makes over the lock's socket, the refusal of a link that another user
// planted, and the save that runs when the process ends through exit() before its normal
// shutdown. The lock and the save are checked across real processes (fork, and as other
// users when the tests run as root), since that is where they matter.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/text.h"
#include "storage/catalogue_file.h"
#include "storage/catalogue_session.h"
#include "storage/directory_lock.h"
#include "storage/running_copy.h"
#include "storage/save_at_process_exit.h"
#include "tests/core/scratch_files.h"

namespace storage {
namespace {

using namespace catalogue;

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

// Makes the calling process the user `uid` with the primary group `gid` and the other
// groups `groups`; false when that fails.
bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 &&
           ::setuid(uid) == 0;
}

enum class Name { kLeft, kBound, kListened };

// Another local user (nobody, with the other groups `groups`) who takes what the lock of
// `dir` would take: its abstract name (bound, or listened on and never answered) and, when
// `take_flock`, a flock on the directory. Holds them until it is killed.
class Squatter {
public:
    Squatter(const std::string& dir, Name take_name, bool take_flock, std::vector<gid_t> groups) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        // The name is worked out beforehand: the numbers of a home folder are no secret.
        const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const std::string name = DirectoryLock::AbstractName(fd);
        ::close(fd);
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!BecomeUser(catalogue_test::kNobody, catalogue_test::kNobody, groups)) {
                std::_Exit(99);
            }
            const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            bool took = take_name == Name::kLeft ||
                        (::bind(sock, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                         (take_name == Name::kBound || ::listen(sock, 0) == 0));
            if (take_flock) {
                const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
                took = took && dir_fd >= 0 && ::flock(dir_fd, LOCK_EX | LOCK_NB) == 0;
            }
            const char done = took ? 'y' : 'n';
            [[maybe_unused]] const ssize_t w = ::write(ready[1], &done, 1);
            ::pause();
            std::_Exit(0);
        }
        char done = 0;
        took_ = ::read(ready[0], &done, 1) == 1 && done == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~Squatter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    bool Took() const { return took_; }

private:
    pid_t pid_ = -1;
    bool took_ = false;
};

// Another user who takes the lock's name or its flock first keeps the owner of the
// catalogue out only when that user could write the catalogue too (then the lock names
// that user); anyone else is passed over, and the owner's own copies still find each other
// where one of the two holds is left to them.
TEST(SessionLock, OnlyAUserWhoCouldWriteTheCatalogueKeepsItsOwnerOut) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's process needs root";
    }
    constexpr uid_t kOwner = 4242;
    constexpr gid_t kShared = 4243;
    struct Case {
        const char* what;
        mode_t dir_mode;
        gid_t dir_group;
        Name take_name;
        bool take_flock;
        std::vector<gid_t> squatter_groups;
        State expected;         // what the owner's copy finds
        bool second_copy_kept;  // a second copy of the owner then finds the first
    };
    const std::vector<Case> cases = {
        {"a 0700 home, the name listened on",
         0700,
         kOwner,
         Name::kListened,
         false,
         {},
         State::kHeld,
         true},
        {"a 0700 home, the name bound", 0700, kOwner, Name::kBound, false, {}, State::kHeld, true},
        {"a 0755 folder, the flock", 0755, kOwner, Name::kLeft, true, {}, State::kHeld, true},
        {"a 0755 folder, the name and the flock",
         0755,
         kOwner,
         Name::kListened,
         true,
         {},
         State::kUnavailable,
         false},
        {"a 0311 folder, the name",
         0311,
         kOwner,
         Name::kListened,
         false,
         {},
         State::kUnavailable,
         false},
        {"a folder of the squatter's group, the name",
         0770,
         kShared,
         Name::kListened,
         false,
         {kShared},
         State::kBusy,
         false},
        {"a folder of the squatter's group, the flock",
         0770,
         kShared,
         Name::kLeft,
         true,
         {kShared},
         State::kBusy,
         false},
        {"a folder that anyone may write, the name",
         0777,
         kOwner,
         Name::kListened,
         false,
         {},
         State::kBusy,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir root;
        ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
        const std::string dir = root.File("maison");
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const std::string file = dir + "/liste_cd.txt";
        WriteBytes(file, kAbba + "\r\n");
        ASSERT_EQ(::chown(file.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        ASSERT_EQ(::chown(dir.c_str(), kOwner, c.dir_group), 0);
        // The squatter opens the folder for its flock while it still may (0755 for a 0311).
        ASSERT_EQ(::chmod(dir.c_str(), c.dir_mode == 0311 ? 0755 : c.dir_mode), 0);
        Squatter squatter(dir, c.take_name, c.take_flock, c.squatter_groups);
        ASSERT_EQ(::chmod(dir.c_str(), c.dir_mode), 0);
        ASSERT_TRUE(squatter.Took());
        const int status = InChild([&] {
            if (!BecomeUser(kOwner, kOwner)) {
                std::_Exit(99);
            }
            const CatalogueSession first(file);
            if (first.Lock() != c.expected) {
                std::_Exit(10 + StateCode(first.Lock()));
            }
            const auto holder = first.DirectoryLockTaken().HolderUser();
            if (c.expected == State::kBusy && holder != catalogue_test::kNobody) {
                std::_Exit(20);
            }
            if (c.second_copy_kept && CatalogueSession(file).Lock() != State::kBusy) {
                std::_Exit(30);
            }
            std::_Exit(0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "10 + the state found (0 held, 1 busy, 2 unavailable), 20 holder, 30 second copy";
    }
}

// A raw connection to the abstract name of the directory that holds `file`; -1 on failure.
int ConnectToLockOf(const std::string& file) {
    const std::string dir = file.substr(0, file.rfind('/'));
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string name = DirectoryLock::AbstractName(fd);
    ::close(fd);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// The running copy takes from a later start of its own user one fixed request line and its
// printable token, nothing else, and no request of another user or one given up.
TEST(SecondStart, TheRunningCopyReadsOnlyItsOwnUsersFixedRequest) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    const CatalogueSession running(file);
    ASSERT_EQ(running.Lock(), State::kHeld);
    const int listening = running.DirectoryLockTaken().ListeningSocket();
    ASSERT_GE(listening, 0);
    struct Case {
        std::string sent;
        bool give_up;
        ForwardRequest expected;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"SHOW\n", false, ForwardRequest::kWhole, ""},
        {"SHOW gnome-shell/Phonodex/12-0-hote_TIME4242\n", false, ForwardRequest::kWhole,
         "gnome-shell/Phonodex/12-0-hote_TIME4242"},
        {"SH", false, ForwardRequest::kComing, ""},
        {"SHOW\n", true, ForwardRequest::kRefused, ""},
        {"SHOW a b\n", false, ForwardRequest::kRefused, ""},
        {"SHOW \x1b]0;\n", false, ForwardRequest::kRefused, ""},
        {"QUIT\n", false, ForwardRequest::kRefused, ""},
        {"SHOW " + std::string(kMaxForwardToken + 1, 'x') + "\n", false, ForwardRequest::kRefused,
         ""},
        {std::string(4096, 'x'), false, ForwardRequest::kRefused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.substr(0, 40));
        const int later = ConnectToLockOf(file);
        ASSERT_GE(later, 0);
        ASSERT_EQ(::send(later, c.sent.data(), c.sent.size(), 0),
                  static_cast<ssize_t>(c.sent.size()));
        if (c.give_up) {
            ::shutdown(later, SHUT_RDWR);
        }
        bool more = true;
        const int connection = AcceptFromSameUser(listening, more);
        ASSERT_GE(connection, 0);
        std::string received;
        std::string token = "unchanged";
        const ForwardRequest got = ReadForwardRequest(connection, received, token);
        EXPECT_EQ(got, c.expected);
        if (got == ForwardRequest::kWhole) {
            EXPECT_EQ(token, c.token);
        }
        ::close(connection);
        ::close(later);
    }
    if (::geteuid() == 0) {
        // Another user's connection is closed unread, and nothing is left pending.
        const int status = InChild([&] {
            if (!catalogue_test::DropToNobody()) {
                std::_Exit(99);
            }
            const int later = ConnectToLockOf(file);
            std::_Exit(later >= 0 && ::send(later, "SHOW\n", 5, 0) == 5 ? 0 : 3);
        });
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        bool more = true;
        EXPECT_EQ(AcceptFromSameUser(listening, more), -1);
        EXPECT_FALSE(more);
    }
}

// A later start's copy finds the running one busy and asks it over the lock's connection:
// it hears the answer, or gives up after its time without one.
TEST(SecondStart, TheLaterStartHearsTheAnswerOrGivesUp) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    const CatalogueSession running(file);
    ASSERT_EQ(running.Lock(), State::kHeld);
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "left unanswered");
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const CatalogueSession later(file);
            const int connection = later.DirectoryLockTaken().HolderConnection();
            if (later.Lock() != State::kBusy || connection < 0) {
                std::_Exit(3);
            }
            std::_Exit(AskToComeForward(connection, "jeton-1", 300) ? 1 : 0);
        }
        const int listening = running.DirectoryLockTaken().ListeningSocket();
        pollfd pending{listening, POLLIN, 0};
        ASSERT_EQ(::poll(&pending, 1, 5000), 1);
        bool more = true;
        const int connection = AcceptFromSameUser(listening, more);
        ASSERT_GE(connection, 0);
        pollfd request{connection, POLLIN, 0};
        ASSERT_EQ(::poll(&request, 1, 5000), 1);
        std::string received;
        std::string token;
        EXPECT_EQ(ReadForwardRequest(connection, received, token), ForwardRequest::kWhole);
        EXPECT_EQ(token, "jeton-1");
        if (answered) {
            AnswerForwardRequest(connection, true);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), answered ? 1 : 0);
        ::close(connection);
    }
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
    // The name's own failure comes from the load.
    CatalogueList list;
    try {
        lock.Load(list);
        ADD_FAILURE() << "the load of a name in a missing directory raised nothing";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), failure::kFileNotFound);
    }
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
        static CatalogueSession session(file);
        static CatalogueList list;
        session.Load(list);
        ArmSaveAtProcessExit(session, list, ReportToFile);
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

TEST(SaveAtProcessExit, DisarmedByTheNormalShutdownOrTheSessionGoingAway) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    WriteBytes(file, kClash + "\r\n");
    const int status = InChild([&] {
        static CatalogueSession session(file);
        static CatalogueList list;
        session.Load(list);
        ArmSaveAtProcessExit(session, list, nullptr);
        CatalogueSession other(file);
        DisarmSaveAtProcessExit(other);  // not the armed session: stays armed
        list.Add(kAbba);
        if (!RunSaveAtProcessExit()) {
            std::_Exit(3);
        }
        ArmSaveAtProcessExit(session, list, nullptr);
        DisarmSaveAtProcessExit(session);
        list.Delete(0);
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(file), kAbba + "\r\n" + kClash + "\r\n")
        << "saved while armed, nothing saved once disarmed";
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
        std::_Exit(saved == 1 && !RunSaveAtProcessExit() ? 0 : 3);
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
        static CatalogueSession session(file);
        static CatalogueList list;
        list.Add(kAbba);
        ArmSaveAtProcessExit(session, list, ReportToFile);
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
}  // namespace storage
