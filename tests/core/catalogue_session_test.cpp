// The catalogue session, the load at start and the save at exit: only a missing file or a
// file read whole is ever replaced; after a load that did not finish (a full list, no
// regular file, an unreadable file, memory run out) liste_cd.txt stays exactly as it is and
// a changed list goes to a new file beside it; a version that another program left is kept
// beside before the list is saved, or left in place when the session changed nothing; and
// the same road works from a process exit hook.
#include "storage/catalogue_session.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/errors.h"
#include "tests/core/scratch_files.h"

namespace storage {
namespace {

using namespace catalogue;

using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::RunInChild;
using catalogue_test::ScratchDir;
using catalogue_test::SortedCatalogueBytes;
using catalogue_test::WriteBytes;
using Outcome = ExitSave::Outcome;
using Names = std::vector<std::string>;

const Text kNewLine = BuildEntryLine("ZAZ", "PARIS", "2014", 0);

// The identity of the file that `path` leads to; exists is false when there is none.
FileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? IdentityFrom(st) : FileIdentity{};
}

// The names in the directory that start with `prefix`.
Names EntriesStartingWith(const std::string& dir, const std::string& prefix) {
    Names names;
    for (const std::string& name : DirectoryEntries(dir)) {
        if (name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

class SessionTest : public testing::Test {
protected:
    ScratchDir dir_;
    const std::string path_ = dir_.File(kCatalogueFileName);
    CatalogueSession session_{path_};
    CatalogueList list_;
};

TEST_F(SessionTest, WithoutAFileTheExitCreatesIt) {
    try {
        session_.Load(list_);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), failure::kFileNotFound);
    }
    // A missing file counts as read whole: the exit writes it.
    const ExitSave save = session_.SaveAtExit(list_);
    EXPECT_EQ(save.outcome, Outcome::kSaved);
    EXPECT_EQ(ExitSaveMessage(save), "");
    EXPECT_EQ(ReadBytes(path_), "");
}

TEST_F(SessionTest, AWholeLoadIsSavedBackWithTheChanges) {
    WriteBytes(path_, "B\r\nA\r\n");
    session_.Load(list_);
    list_.Add("C");
    EXPECT_EQ(session_.SaveAtExit(list_).outcome, Outcome::kSaved);
    EXPECT_EQ(ReadBytes(path_), "A\r\nB\r\nC\r\n");
    EXPECT_EQ(DirectoryEntries(dir_.Path()), Names{kCatalogueFileName});
}

// ---- A load that did not finish ---------------------------------------------------------

// The child's verdict on one unfinished load and the save at exit after it.
enum Verdict {
    kRight = 0,
    kCannotSetUp = 90,  // the child could not take the limits it was given
    kLoadDidNotFail,
    kWrongError,
    kWrongOutcome,
    kWrongBesideFile,
    kWrongMessage,
};

struct UnfinishedLoad {
    const char* name;
    // Makes the file (and the directory) for the case; returns a reason to skip, or "".
    std::string (*prepare)(const ScratchDir& dir, const std::string& path);
    // Run in the child before the load: limits, another user; false when it cannot.
    bool (*limit)(std::size_t file_size);
    std::size_t capacity;  // of the list the load fills
    // True when the error is the one expected.
    bool (*expected_error)(const std::exception& e);
};

#if !defined(__SANITIZE_ADDRESS__)
// The current size of the process's address space.
std::size_t AddressSpace() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

#endif

bool LimitAddressSpace(std::size_t more) {
#if defined(__SANITIZE_ADDRESS__)
    (void)more;
    return false;  // the sanitizer's shadow memory takes no address-space limit
#else
    // Memory that the heap already holds free (the child inherits its parent's) is had
    // without new address space: it counts against `more`.
    ::malloc_trim(0);
    const std::size_t free_heap = ::mallinfo2().fordblks;
    const rlim_t limit = AddressSpace() + more - std::min(free_heap, AddressSpace() + more);
    const rlimit rl{limit, limit};
    return ::setrlimit(RLIMIT_AS, &rl) == 0;
#endif
}

bool IsOutOfMemory(const std::exception& e) {
    const auto* error = dynamic_cast<const OutOfMemoryError*>(&e);
    return error != nullptr &&
           std::string(e.what()) == "M\xE9moire insuffisante pour lire le catalogue" &&
           std::string(error->Kind()) == "Erreur de m\xE9moire";
}

std::string BigFile(const ScratchDir&, const std::string& path) {
    WriteBytes(path, SortedCatalogueBytes(200'000));
    return {};
}

const UnfinishedLoad kUnfinishedLoads[] = {
    {"ListFull",
     [](const ScratchDir&, const std::string& path) {
         WriteBytes(path, SortedCatalogueBytes(20));
         return std::string();
     },
     [](std::size_t) { return true; }, 10,
     [](const std::exception& e) { return dynamic_cast<const ListInsertError*>(&e) != nullptr; }},
    {"Fifo",
     [](const ScratchDir&, const std::string& path) {
         return ::mkfifo(path.c_str(), 0644) == 0 ? std::string() : "no FIFO here";
     },
     [](std::size_t) { return true; }, CatalogueList::kDefaultCapacity,
     [](const std::exception& e) {
         return dynamic_cast<const NotRegularFileError*>(&e) != nullptr;
     }},
    {"Unreadable",
     [](const ScratchDir& dir, const std::string& path) {
         WriteBytes(path, SortedCatalogueBytes(20));
         ::chmod(path.c_str(), 0200);
         if (::geteuid() == 0 &&
             (::chown(dir.Path().c_str(), catalogue_test::kNobody, catalogue_test::kNobody) != 0 ||
              ::chown(path.c_str(), catalogue_test::kNobody, catalogue_test::kNobody) != 0)) {
             return std::string("cannot give the files to the user nobody");
         }
         return std::string();
     },
     [](std::size_t) { return catalogue_test::DropToNobody(); }, CatalogueList::kDefaultCapacity,
     [](const std::exception& e) {
         const auto* error = dynamic_cast<const FileError*>(&e);
         return error != nullptr && error->Code() == failure::kAccessDenied;
     }},
    // Too little memory for the file's bytes, then for the lines sorted in.
    {"OutOfMemoryForTheBytes", BigFile,
     [](std::size_t size) { return LimitAddressSpace(size / 2); }, CatalogueList::kDefaultCapacity,
     IsOutOfMemory},
    {"OutOfMemoryForTheLines", BigFile,
     [](std::size_t size) { return LimitAddressSpace(size + size / 10); },
     CatalogueList::kDefaultCapacity, IsOutOfMemory},
    // A few lines, then a sparse tail of 32 GB.
    {"SparseTail",
     [](const ScratchDir&, const std::string& path) {
         WriteBytes(path, SortedCatalogueBytes(3));
         return ::truncate(path.c_str(), off_t{32} << 30) == 0 ? std::string()
                                                               : "no sparse file of 32 GB here";
     },
     [](std::size_t) { return LimitAddressSpace(std::size_t{256} << 20); },
     CatalogueList::kDefaultCapacity, IsOutOfMemory},
};

// In a child: the unfinished load, the change (when `change`), the save at exit and the
// checks of what it returned and wrote.
int LoadAndSaveAtExit(const UnfinishedLoad& c, const std::string& path, bool change) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    if (!c.limit(static_cast<std::size_t>(st.st_size))) {
        return kCannotSetUp;
    }
    CatalogueSession session(path);
    CatalogueList list(c.capacity);
    try {
        session.Load(list);
        return kLoadDidNotFail;
    } catch (const std::exception& e) {
        if (!c.expected_error(e)) {
            std::fprintf(stderr, "error: %s\n", e.what());
            return kWrongError;
        }
    }
    if (change) {
        list.Delete(0);  // room in a full list
        list.Add(kNewLine);
    }
    const ExitSave save = session.SaveAtExit(list);
    if (save.outcome != (change ? Outcome::kSavedBeside : Outcome::kLeftUnread)) {
        return kWrongOutcome;
    }
    if (!change) {
        return ExitSaveMessage(save).empty() ? kRight : kWrongMessage;
    }
    if (ReadBytes(save.beside_path) != catalogue_test::SavedBytes(list)) {
        return kWrongBesideFile;
    }
    const std::string message = ExitSaveMessage(save);
    return message.find(save.beside_path) != std::string::npos &&
                   message.find(kCatalogueFileName) != std::string::npos
               ? kRight
               : kWrongMessage;
}

// The bytes of a regular file, also one that its mode makes unreadable.
std::string BytesEvenIfUnreadable(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    ::chmod(path.c_str(), (st.st_mode & 07777) | 0400);
    std::string bytes = ReadBytes(path);
    ::chmod(path.c_str(), st.st_mode & 07777);
    return bytes;
}

void PrintTo(const UnfinishedLoad& c, std::ostream* os) {
    *os << c.name;
}

class UnfinishedLoadTest : public testing::TestWithParam<UnfinishedLoad> {};

TEST_P(UnfinishedLoadTest, LeavesTheFileAsItIsAndSavesAChangedListBeside) {
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "list changed" : "list unchanged");
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        if (const std::string skip = GetParam().prepare(dir, path); !skip.empty()) {
            GTEST_SKIP() << skip;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const bool small = S_ISREG(before.st_mode) && before.st_size < (off_t{64} << 20);
        const std::string bytes = small ? BytesEvenIfUnreadable(path) : "";
        const FileIdentity identity = IdentityOf(path);

        const int verdict = RunInChild([&] { return LoadAndSaveAtExit(GetParam(), path, change); });
        if (verdict == kCannotSetUp) {
            GTEST_SKIP() << "the child cannot take the limits of this case";
        }
        EXPECT_EQ(verdict, kRight);

        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(IdentityOf(path), identity);
        if (small) {
            EXPECT_EQ(BytesEvenIfUnreadable(path), bytes);
        }
        EXPECT_EQ(EntriesStartingWith(dir.Path(), "liste_cd-session-").size(), change ? 1u : 0u);
        EXPECT_EQ(DirectoryEntries(dir.Path()).size(), change ? 2u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Loads, UnfinishedLoadTest, testing::ValuesIn(kUnfinishedLoads),
                         [](const testing::TestParamInfo<UnfinishedLoad>& info) {
                             return std::string(info.param.name);
                         });

// ---- Another program's version ----------------------------------------------------------

struct OtherProgram {
    const char* name;
    bool file_at_load;  // liste_cd.txt exists when the session loads
    // What the other program leaves in liste_cd.txt.
    const char* version;
    // What the other program does to liste_cd.txt between the load and the save at exit.
    void (*act)(const ScratchDir& dir, const std::string& path, const std::string& version);
};

const char kOtherVersion[] = "AUTRE\r\nVERSION\r\n";

const OtherProgram kOtherPrograms[] = {
    {"ReplacesTheFile", true, kOtherVersion,
     [](const ScratchDir& dir, const std::string& path, const std::string& version) {
         WriteBytes(dir.File("new.tmp"), version);
         ASSERT_EQ(::rename(dir.File("new.tmp").c_str(), path.c_str()), 0);
     }},
    {"ChangesTheFileInPlace", true, kOtherVersion,
     [](const ScratchDir&, const std::string& path, const std::string& version) {
         WriteBytes(path, version);
     }},
    {"CreatesTheFile", false, kOtherVersion,
     [](const ScratchDir&, const std::string& path, const std::string& version) {
         WriteBytes(path, version);
     }},
    // As many bytes as the file held, and the modification time set back (touch -r): only
    // the bytes tell.
    {"EditsTheSameSizeWithTheTimePutBack", true, "A\r\nB\r\n",
     [](const ScratchDir&, const std::string& path, const std::string& version) {
         struct stat loaded {};
         ASSERT_EQ(::stat(path.c_str(), &loaded), 0);
         ASSERT_EQ(static_cast<std::size_t>(loaded.st_size), version.size());
         WriteBytes(path, version);
         const timespec times[2] = {loaded.st_atim, loaded.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         struct stat edited {};
         ASSERT_EQ(::stat(path.c_str(), &edited), 0);
         ASSERT_EQ(edited.st_mtim.tv_nsec, loaded.st_mtim.tv_nsec);
     }},
};

void PrintTo(const OtherProgram& c, std::ostream* os) {
    *os << c.name;
}

class OtherProgramTest : public testing::TestWithParam<OtherProgram> {};

TEST_P(OtherProgramTest, ItsVersionIsKeptBesideOrLeftInPlace) {
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "list changed" : "list unchanged");
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        if (GetParam().file_at_load) {
            WriteBytes(path, "B\r\nA\r\n");
        }
        CatalogueSession session(path);
        CatalogueList list;
        try {
            session.Load(list);
        } catch (const FileError&) {
        }
        const std::string version = GetParam().version;
        GetParam().act(dir, path, version);
        if (change) {
            list.Add("C");
        }
        const ExitSave save = session.SaveAtExit(list);
        const std::string message = ExitSaveMessage(save);
        EXPECT_NE(message.find(" a \xE9t\xE9 modifi\xE9 par un autre programme"),
                  std::string::npos);
        if (!change) {
            EXPECT_EQ(save.outcome, Outcome::kLeftOtherVersion);
            EXPECT_EQ(ReadBytes(path), version);
            EXPECT_EQ(DirectoryEntries(dir.Path()), Names{kCatalogueFileName});
            continue;
        }
        EXPECT_EQ(save.outcome, Outcome::kKeptOtherVersion);
        EXPECT_EQ(ReadBytes(save.beside_path), version);
        EXPECT_EQ(ReadBytes(path), catalogue_test::SavedBytes(list));
        EXPECT_NE(message.find(save.beside_path), std::string::npos);
        const Names kept = EntriesStartingWith(dir.Path(), "liste_cd-autre-version-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(dir.File(kept[0]), save.beside_path);
        EXPECT_EQ(DirectoryEntries(dir.Path()).size(), 2u);
        // From now on the session's own file is the one it wrote.
        EXPECT_EQ(session.SaveAtExit(list).outcome, Outcome::kSaved);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, OtherProgramTest, testing::ValuesIn(kOtherPrograms),
                         [](const testing::TestParamInfo<OtherProgram>& info) {
                             return std::string(info.param.name);
                         });

// The check at exit that finds the same file, size and time reads the bytes again; a file it
// can no longer read (made write-only since the load) may hold another program's edit of
// the same size with the time put back. Nothing then replaces it: a changed list goes to a
// new file beside it, as after any save that failed, and an unchanged one raises the
// failure with every file as it was.
TEST(CheckAtExit, AFileThatCannotBeReadAgainIsNeverReplaced) {
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "list changed" : "list unchanged");
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        WriteBytes(path, "B\r\nA\r\n");
        if (::geteuid() == 0 &&
            (::chown(dir.Path().c_str(), catalogue_test::kNobody, catalogue_test::kNobody) != 0 ||
             ::chown(path.c_str(), catalogue_test::kNobody, catalogue_test::kNobody) != 0)) {
            GTEST_SKIP() << "cannot give the files to the user nobody";
        }
        const std::string version = "A\r\nB\r\n";
        const int verdict = RunInChild([&] {
            if (!catalogue_test::DropToNobody()) {
                return int{kCannotSetUp};
            }
            CatalogueSession session(path);
            CatalogueList list;
            session.Load(list);
            struct stat loaded {};
            ::stat(path.c_str(), &loaded);
            WriteBytes(path, version);
            const timespec times[2] = {loaded.st_atim, loaded.st_mtim};
            if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 ||
                ::chmod(path.c_str(), 0200) != 0) {
                return int{kCannotSetUp};
            }
            if (change) {
                list.Add("C");
            }
            try {
                session.SaveAtExit(list);
            } catch (const SessionKeptError& e) {
                return change &&
                               std::string(e.what()).find("liste_cd-session-") != std::string::npos
                           ? 0
                           : 1;
            } catch (const FileError& e) {
                return !change && e.Code() == failure::kAccessDenied ? 0 : 2;
            }
            return 3;
        });
        if (verdict == kCannotSetUp) {
            GTEST_SKIP() << "no child process can run as the user nobody here";
        }
        EXPECT_EQ(verdict, 0);
        EXPECT_EQ(BytesEvenIfUnreadable(path), version);
        EXPECT_EQ(EntriesStartingWith(dir.Path(), "liste_cd-session-").size(), change ? 1u : 0u);
        EXPECT_EQ(DirectoryEntries(dir.Path()).size(), change ? 2u : 1u);
    }
}

// The other program's edit lands while the save at exit writes the new file (as soon as its
// temporary file appears), after the file's bytes may already have been read again: it is
// caught all the same before the new file takes the name. The catalogue is large enough
// that writing it takes far longer than the edit.
class EditDuringTheWriteTest : public testing::TestWithParam<OtherProgram> {};

TEST_P(EditDuringTheWriteTest, IsCaughtBeforeTheNewFileTakesTheName) {
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "list changed" : "list unchanged");
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        WriteBytes(path, SortedCatalogueBytes(400'000));
        CatalogueSession session(path);
        CatalogueList list;
        session.Load(list);
        if (change) {
            list.Add(kNewLine);
        }
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE), 0);
        std::atomic<bool> acted{false};
        std::atomic<bool> saved{false};
        std::thread other([&] {
            alignas(inotify_event) char events[4096];
            while (!saved) {
                pollfd ready{watch, POLLIN, 0};
                if (::poll(&ready, 1, 50) <= 0) {
                    continue;
                }
                const ssize_t n = ::read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if (event->len > 0 && IsTemporaryName(event->name, kCatalogueFileName)) {
                        GetParam().act(dir, path, kOtherVersion);
                        acted = true;
                        return;
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        });
        const ExitSave save = session.SaveAtExit(list);
        saved = true;
        other.join();
        ::close(watch);
        ASSERT_TRUE(acted);
        if (!change) {
            EXPECT_EQ(save.outcome, Outcome::kLeftOtherVersion);
            EXPECT_EQ(ReadBytes(path), kOtherVersion);
            EXPECT_EQ(DirectoryEntries(dir.Path()), Names{kCatalogueFileName});
            continue;
        }
        EXPECT_EQ(save.outcome, Outcome::kKeptOtherVersion);
        EXPECT_EQ(ReadBytes(save.beside_path), kOtherVersion);
        EXPECT_EQ(ReadBytes(path), catalogue_test::SavedBytes(list));
        EXPECT_EQ(DirectoryEntries(dir.Path()).size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, EditDuringTheWriteTest,
                         testing::Values(kOtherPrograms[0], kOtherPrograms[1]),
                         [](const testing::TestParamInfo<OtherProgram>& info) {
                             return std::string(info.param.name);
                         });

// ---- From a process exit hook ------------------------------------------------------------

CatalogueSession* g_session = nullptr;
CatalogueList* g_list = nullptr;

void SaveInExitHook() {
    try {
        g_session->SaveAtExit(*g_list);
    } catch (...) {
        ::_exit(3);
    }
}

TEST(SessionExitHook, TheSaveAtExitRunsTheSameRoadFromAnExitHook) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole load" : "unfinished load");
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        const std::string old_bytes = SortedCatalogueBytes(20);
        WriteBytes(path, old_bytes);
        const int status = RunInChild([&] {
            static CatalogueSession session(path);
            static CatalogueList list(whole ? CatalogueList::kDefaultCapacity : 10);
            g_session = &session;
            g_list = &list;
            try {
                session.Load(list);
            } catch (const CatalogueError&) {
            }
            list.Delete(0);  // room in a full list
            list.Add(kNewLine);
            std::atexit(SaveInExitHook);
            std::exit(0);
            return 1;
        });
        EXPECT_EQ(status, 0);
        if (whole) {
            CatalogueList expected;
            LoadCatalogueFromBytes(expected, old_bytes);
            expected.Delete(0);
            expected.Add(kNewLine);
            EXPECT_EQ(ReadBytes(path), catalogue_test::SavedBytes(expected));
            EXPECT_EQ(DirectoryEntries(dir.Path()), Names{kCatalogueFileName});
        } else {
            EXPECT_EQ(ReadBytes(path), old_bytes);
            EXPECT_EQ(EntriesStartingWith(dir.Path(), "liste_cd-session-").size(), 1u);
        }
    }
}

}  // namespace
}  // namespace storage

namespace storage {
namespace {

using namespace catalogue;

// Neither the catalogue's folder nor the user's state folder takes a new file (made so for
// the test): a file with bytes the list leaves out is saved all the same, in place, and the
// box says that its old form could be kept nowhere; a file that cannot be written either
// keeps its content, and the error says that the session could be kept nowhere.
TEST(NowhereToKeep, TheSessionWinsOverTheOriginalAndALostSessionIsTold) {
    ScratchDir dir;
    ScratchDir state;
    const std::string path = dir.File(kCatalogueFileName);
    const Text line = BuildEntryLine("ABBA", "ARRIVAL", "1976", 0);
    const std::string hand_edited = line + "\r\n" + line + "\r\n";  // a repeated entry key
    WriteBytes(path, hand_edited);
    if (catalogue_test::DenyNewFiles(dir.Path()) != 0 ||
        catalogue_test::DenyNewFiles(state.Path()) != 0) {
        GTEST_SKIP() << "a folder cannot be made to refuse new files here";
    }
    const char* previous = std::getenv("XDG_STATE_HOME");
    const std::string kept_state = previous != nullptr ? previous : "";
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    {
        CatalogueSession session(path);
        CatalogueList list;
        session.Load(list);
        list.Add(kNewLine);
        const ExitSave save = session.SaveAtExit(list);
        EXPECT_EQ(save.outcome, Outcome::kSaved);
        EXPECT_EQ(save.original_path, "");
        EXPECT_NE(save.original_not_kept, "");
        EXPECT_EQ(ReadBytes(path), line + "\r\n" + kNewLine + "\r\n");
        const std::string told = ExitSaveMessage(save);
        EXPECT_NE(told.find("n'a pu \xEAtre conserv\xE9 ni \xE0 c\xF4t\xE9 de lui ni dans " +
                            state.Path() + "/phonodex"),
                  std::string::npos)
            << told;
    }
    if (catalogue_test::SetImmutable(path, true) == 0) {
        const std::string before = ReadBytes(path);
        CatalogueSession session(path);
        CatalogueList list;
        session.Load(list);
        list.Add(BuildEntryLine("ZAZ", "RECTO VERSO", "2013", 0));
        try {
            session.SaveAtExit(list);
            ADD_FAILURE() << "no error";
        } catch (const SessionLostError& e) {
            EXPECT_EQ(e.Code(), failure::kImmutableFile);
            EXPECT_EQ(
                std::string(e.what()).rfind("Fichier prot\xE9g\xE9 contre toute "
                                            "modification (attribut immuable) : liste_cd.txt "
                                            "n'a pas \xE9t\xE9 modifi\xE9.\rLes modifications "
                                            "de cette session n'ont pu \xEAtre enregistr",
                                            0),
                0u)
                << e.what();
        }
        EXPECT_EQ(ReadBytes(path), before);
        catalogue_test::SetImmutable(path, false);
    }
    ::setenv("XDG_STATE_HOME", kept_state.c_str(), 1);
    catalogue_test::AllowNewFiles(dir.Path());
    catalogue_test::AllowNewFiles(state.Path());
}

}  // namespace
}  // namespace storage
