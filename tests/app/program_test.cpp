// The real phonodex program, run as a process on the offscreen platform in a scratch
// directory, under what the system can do to it: a burst of SIGHUP during and after the
// save, a file-size limit, an address-space limit, a FIFO, a device or a directory in place
// of the catalogue, and a second copy on the same directory. No box can be answered here:
// SIGTERM, sent again and again, ends whatever box is open and then the program, so each
// test checks the exit status and the bytes on the disk, within a time limit.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/text.h"
#include "storage/catalogue_file.h"
#include "tests/app/program_process.h"
#include "tests/core/scratch_files.h"

namespace {

using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::ScratchDir;
using catalogue_test::SetImmutable;
using catalogue_test::WriteBytes;
using program_test::Clock;
using program_test::Describe;
using program_test::kTimeLimit;
using program_test::Limit;
using program_test::Program;
using program_test::ReversedCatalogue;
using program_test::Saved;
using Names = std::vector<std::string>;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' shadow memory takes no limit of the address space.
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// SIGHUP again and again, from the start through the load, the save and the end: the
// program saves every time, whole, and ends with 0. Once with a new file renamed into
// place, once in a directory that takes no new file, where the file is rewritten in place.
TEST(Program, SighupBurstNeverBreaksTheSaveNorTheExitStatus) {
    const std::string bytes = ReversedCatalogue(200'000);
    const std::string expected = Saved(bytes);
    ASSERT_NE(expected, bytes);
    for (const bool in_place : {false, true}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE((in_place ? "in place, run " : "renamed, run ") + std::to_string(run));
            ScratchDir dir;
            WriteBytes(dir.File("liste_cd.txt"), bytes);
            if (in_place && SetImmutable(dir.Path(), true) != 0) {
                GTEST_SKIP() << "chattr +i is not available here";
            }
            Program program(dir.Path());
            ASSERT_TRUE(program.WaitUntilListening()) << program.Output();
            const auto status = program.SignalUntilEnded(SIGHUP, std::chrono::microseconds(20));
            EXPECT_EXIT_0(status);
            SetImmutable(dir.Path(), false);
            EXPECT_TRUE(ReadBytes(dir.File("liste_cd.txt")) == expected) << program.Output();
            EXPECT_EQ(DirectoryEntries(dir.Path()), Names{"liste_cd.txt"});
        }
    }
}

// A file-size limit below the new file: the write fails as a full disk instead of the
// program being killed; the old file stays whole and no temporary file is left.
TEST(Program, FileSizeLimitAtExitKeepsTheOldFile) {
    ScratchDir dir;
    const std::string bytes = ReversedCatalogue(50);
    WriteBytes(dir.File("liste_cd.txt"), bytes);
    Program program(dir.Path(), {{RLIMIT_FSIZE, 1000}});
    ASSERT_TRUE(program.WaitUntilListening()) << program.Output();
    const auto status = program.SignalUntilEnded(SIGTERM, std::chrono::milliseconds(50));
    EXPECT_EXIT_0(status);
    EXPECT_TRUE(ReadBytes(dir.File("liste_cd.txt")) == bytes);
    EXPECT_EQ(DirectoryEntries(dir.Path()), Names{"liste_cd.txt"});
}

// A load that cannot get the memory for the file (a few real lines and a sparse tail of
// 32 GB, under a limit of the address space): the file is never replaced.
TEST(Program, OutOfMemoryLoadLeavesTheFile) {
    if (!kAddressSpaceCanBeLimited) {
        GTEST_SKIP() << "no limit of the address space in this build";
    }
    ScratchDir dir;
    const std::string path = dir.File("liste_cd.txt");
    const std::string head = ReversedCatalogue(3);
    WriteBytes(path, head);
    const off_t size = off_t{32} << 30;
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    Program program(dir.Path(), {{RLIMIT_AS, rlim_t{4} << 30}});
    ASSERT_TRUE(program.WaitUntilListening()) << program.Output();
    const auto status = program.SignalUntilEnded(SIGTERM, std::chrono::milliseconds(50));
    EXPECT_EXIT_0(status);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    std::string start(head.size(), '\0');
    std::ifstream(path, std::ios::binary).read(start.data(), static_cast<long>(start.size()));
    EXPECT_EQ(start, head);
    EXPECT_EQ(DirectoryEntries(dir.Path()), Names{"liste_cd.txt"});
}

// What stands in place of liste_cd.txt when it is no regular file, and how to tell that it
// is still there, untouched.
enum class Odd { kFifo, kLinkToDevice, kDirectory };

class OddFile : public ::testing::TestWithParam<Odd> {};

TEST_P(OddFile, NoHangAndNothingReplaced) {
    ScratchDir dir;
    const std::string path = dir.File("liste_cd.txt");
    const std::string device = dir.File("zero");
    switch (GetParam()) {
        case Odd::kFifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case Odd::kLinkToDevice:
            if (!kAddressSpaceCanBeLimited) {
                GTEST_SKIP() << "without a limit of the address space, a wrong load would not end";
            }
            // A device of its own, the same as /dev/zero, so that nothing of the system's
            // can be touched should the program write where the link leads.
            if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
                GTEST_SKIP() << "no device can be made here";
            }
            ASSERT_EQ(::symlink("zero", path.c_str()), 0);
            break;
        case Odd::kDirectory:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            break;
    }
    const Names before = DirectoryEntries(dir.Path());
    // The address-space limit stops a load that would read a device without end.
    std::vector<Limit> limits;
    if (kAddressSpaceCanBeLimited) {
        limits.push_back({RLIMIT_AS, rlim_t{4} << 30});
    }
    Program program(dir.Path(), limits);
    ASSERT_TRUE(program.WaitUntilListening()) << program.Output();
    const auto status = program.SignalUntilEnded(SIGTERM, std::chrono::milliseconds(50));
    EXPECT_EXIT_0(status);
    EXPECT_EQ(DirectoryEntries(dir.Path()), before);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    switch (GetParam()) {
        case Odd::kFifo:
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            break;
        case Odd::kLinkToDevice:
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            ASSERT_EQ(::stat(device.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            break;
        case Odd::kDirectory:
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_TRUE(DirectoryEntries(path).empty());
            break;
    }
}

std::string OddName(const ::testing::TestParamInfo<Odd>& info) {
    switch (info.param) {
        case Odd::kFifo:
            return "Fifo";
        case Odd::kLinkToDevice:
            return "LinkToDevice";
        case Odd::kDirectory:
            return "Directory";
    }
    return "?";
}

INSTANTIATE_TEST_SUITE_P(Program, OddFile,
                         ::testing::Values(Odd::kFifo, Odd::kLinkToDevice, Odd::kDirectory),
                         OddName);

// True when /proc/locks shows a process holding a lock on the directory.
bool DirectoryLocked(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        return false;
    }
    std::ostringstream id;
    id << std::hex << std::setfill('0') << std::setw(2) << major(st.st_dev) << ':' << std::setw(2)
       << minor(st.st_dev) << ':' << std::dec << st.st_ino << ' ';
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("FLOCK") != std::string::npos && line.find(id.str()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A second copy started while one runs in the same directory ends at once, with 0, and
// leaves the file to the first, which saves it at its end.
TEST(Program, SecondCopyLeavesTheCatalogueToTheFirst) {
    ScratchDir dir;
    const std::string bytes = ReversedCatalogue(20);
    WriteBytes(dir.File("liste_cd.txt"), bytes);
    Program first(dir.Path());
    const auto end = Clock::now() + kTimeLimit;
    while (!DirectoryLocked(dir.Path()) && Clock::now() < end && !first.Ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(DirectoryLocked(dir.Path())) << first.Output();
    {
        Program second(dir.Path());
        ASSERT_TRUE(second.WaitUntilListening()) << second.Output();
        const auto status = second.SignalUntilEnded(SIGTERM, std::chrono::milliseconds(50));
        EXPECT_EXIT_0(status);
        EXPECT_TRUE(ReadBytes(dir.File("liste_cd.txt")) == bytes) << "the second copy saved";
    }
    EXPECT_FALSE(first.Ended()) << first.Output();
    const auto status = first.SignalUntilEnded(SIGTERM, std::chrono::milliseconds(50));
    EXPECT_EXIT_0(status);
    EXPECT_TRUE(ReadBytes(dir.File("liste_cd.txt")) == Saved(bytes));
    EXPECT_EQ(DirectoryEntries(dir.Path()), Names{"liste_cd.txt"});
}

}  // namespace

// The program with a test's hook run once the main window is up (the stuck_program beside
// this test), in the directory `dir`/cwd, with no core file.
class HookedProgram : public Program {
public:
    HookedProgram(const std::string& dir, std::vector<std::pair<std::string, std::string>> env)
        : Program(dir + "/cwd", {{RLIMIT_CORE, 0}}, std::nullopt, WithFiles(dir, std::move(env)),
                  PHONODEX_STUCK_PROGRAM),
          mark_(dir + "/stuck.mark"),
          release_(dir + "/stuck.release") {}

    // For PHONODEX_TEST_STUCK: the UI thread is stopped once the mark file exists.
    bool WaitUntilStuck() {
        const auto end = Clock::now() + kTimeLimit;
        while (Clock::now() < end && !Ended()) {
            if (::access(mark_.c_str(), F_OK) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void Release() { WriteBytes(release_, ""); }

private:
    static std::vector<std::pair<std::string, std::string>> WithFiles(
        const std::string& dir, std::vector<std::pair<std::string, std::string>> env) {
        env.emplace_back("PHONODEX_TEST_STUCK_MARK", dir + "/stuck.mark");
        env.emplace_back("PHONODEX_TEST_RELEASE", dir + "/stuck.release");
        return env;
    }

    std::string mark_;
    std::string release_;
};

// A scratch directory with the current directory of a hooked program in it, holding a
// catalogue out of order, so that only a save gives it in catalogue order.
struct HookedRun {
    HookedRun() {
        ::mkdir(cwd.c_str(), 0700);
        WriteBytes(cwd + "/liste_cd.txt", bytes);
    }
    ScratchDir root;
    std::string cwd = root.File("cwd");
    std::string bytes = ReversedCatalogue(50);
    std::string Catalogue() const { return ReadBytes(cwd + "/liste_cd.txt"); }
};

constexpr const char* kSavedLine = "Le catalogue a été enregistré dans liste_cd.txt.";

// Longest time a quit signal may take to save past a stuck event loop: the loop's silence
// that counts as stuck and a margin for a loaded machine.
constexpr auto kStuckSaveLimit = std::chrono::milliseconds(3000) + std::chrono::seconds(4);

// A stuck event loop: SIGTERM saves the catalogue from the signal watcher within a few
// seconds and the program ends with 0, saying on standard error what it did.
TEST(Program, QuitSignalSavesPastAStuckEventLoop) {
    HookedRun run;
    HookedProgram program(run.root.Path(), {{"PHONODEX_TEST_STUCK", "loop"}});
    ASSERT_TRUE(program.WaitUntilStuck()) << program.Output();
    ::kill(program.pid(), SIGTERM);
    EXPECT_EXIT_0(program.WaitFor(kStuckSaveLimit));
    EXPECT_TRUE(run.Catalogue() == Saved(run.bytes));
    EXPECT_NE(program.Output().find(kSavedLine), std::string::npos) << program.Output();
    EXPECT_EQ(DirectoryEntries(run.cwd), Names{"liste_cd.txt"});
}

// A command that does not end: the watcher never saves under it, the file stays as it was
// for as long as the command runs; once it ends, the catalogue is saved and the program
// ends with 0.
TEST(Program, QuitSignalWaitsForAStuckCommand) {
    HookedRun run;
    HookedProgram program(run.root.Path(), {{"PHONODEX_TEST_STUCK", "command"}});
    ASSERT_TRUE(program.WaitUntilStuck()) << program.Output();
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(Describe(program.WaitFor(kStuckSaveLimit)), "still running at the time limit");
    EXPECT_TRUE(run.Catalogue() == run.bytes);
    program.Release();
    EXPECT_EXIT_0(program.WaitFor(kStuckSaveLimit));
    EXPECT_TRUE(run.Catalogue() == Saved(run.bytes)) << program.Output();
}

// Every way in which Qt ends the program saves the session first and tells so: an abort
// (qFatal, abort(), a fatal warning), exit(1) (the lost X11 display) and the Wayland
// plugin's _exit(1) (the lost compositor), from the UI thread, from another thread or
// inside a command; the end itself stays Qt's.
struct QtEnd {
    const char* how;
    const char* fatal_warnings;  // QT_FATAL_WARNINGS, or "" for none
    const char* status;          // as Describe gives it
};

class QtEnds : public ::testing::TestWithParam<QtEnd> {};

TEST_P(QtEnds, SaveTheSessionFirst) {
    const QtEnd end = GetParam();
    HookedRun run;
    std::vector<std::pair<std::string, std::string>> env{{"PHONODEX_TEST_END", end.how}};
    if (*end.fatal_warnings) {
        env.emplace_back("QT_FATAL_WARNINGS", end.fatal_warnings);
    }
    HookedProgram program(run.root.Path(), env);
    EXPECT_EQ(Describe(program.WaitFor(kTimeLimit)), end.status);
    EXPECT_TRUE(run.Catalogue() == Saved(run.bytes)) << program.Output();
    EXPECT_NE(program.Output().find(kSavedLine), std::string::npos) << program.Output();
    EXPECT_EQ(DirectoryEntries(run.cwd), Names{"liste_cd.txt"});
}

INSTANTIATE_TEST_SUITE_P(Program, QtEnds,
                         ::testing::Values(QtEnd{"qfatal", "", "killed by signal 6"},
                                           QtEnd{"abort", "", "killed by signal 6"},
                                           QtEnd{"warning", "1", "killed by signal 6"},
                                           QtEnd{"exit", "", "exit code 1"},
                                           QtEnd{"wayland", "", "exit code 1"},
                                           QtEnd{"wayland-thread", "", "exit code 1"},
                                           QtEnd{"wayland-command", "", "exit code 1"}),
                         [](const auto& info) {
                             std::string name = info.param.how;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
