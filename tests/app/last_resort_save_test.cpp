// The save of last resort and the command gate, each in a forked child that ends as Qt ends
// the program: an exit() from another thread while a command is changing the list waits for
// the command and saves the whole change, and an abort inside the load neither waits on the
// session that the load holds nor writes the part of the file read so far.
// The load's open of liste_cd.txt is wrapped at link time, so that the abort comes from
// inside it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/system_signals.h"
#include "catalogue/text.h"
#include "platform/guard.h"
#include "storage/catalogue_session.h"
#include "storage/save_at_process_exit.h"
#include "tests/core/scratch_files.h"

namespace {

using catalogue::BuildEntryLine;
using catalogue::CatalogueList;
using catalogue::Text;
using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::RunInChild;
using catalogue_test::SavedBytes;
using catalogue_test::ScratchDir;
using catalogue_test::WriteBytes;
using storage::CatalogueSession;

constexpr int kKilledByAbort = 128 + 6;

// When set, the next open of liste_cd.txt aborts the process.
std::atomic<bool> g_abort_at_open{false};

}  // namespace

extern "C" {
int __real_openat(int dir, const char* name, int flags, ...);

int __wrap_openat(int dir, const char* name, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (std::strcmp(name, "liste_cd.txt") == 0 && g_abort_at_open.exchange(false)) {
        std::abort();
    }
    return __real_openat(dir, name, flags, mode);
}
}

namespace {

const Text kAbba = BuildEntryLine("ABBA", "GOLD", "1992", 2);
const Text kClash = BuildEntryLine("CLASH", "LONDON CALLING", "1979", 0);
const Text kCure = BuildEntryLine("CURE", "DISINTEGRATION", "1989", 1);

// exit() while a command is in the middle of its change (the list holds ABBA, the command
// adds CLASH and then CURE): from another thread (as Qt's event thread may end the program),
// the exit save waits for the command and writes the list as the command left it, never
// half of the change; behind a command that does not end it gives up after a few seconds,
// says so on the standard error, and the file stays as it was; from the command's own thread
// it saves at once.
enum class ExitFrom { kAnotherThread, kAnotherThreadBehindAStuckCommand, kTheCommandsThread };

struct ExitDuringACommand {
    const char* name;
    ExitFrom from;
    std::vector<Text> saved;  // the lines of liste_cd.txt afterwards
    std::string told;         // the standard error of the process
};

class ExitDuringACommandTest : public testing::TestWithParam<ExitDuringACommand> {};

TEST_P(ExitDuringACommandTest, SavesOnlyBetweenChanges) {
    const ExitDuringACommand c = GetParam();
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    WriteBytes(file, kAbba + "\r\n");
    ScratchDir output;
    const std::string told = output.File("told");
    const auto started = std::chrono::steady_clock::now();
    const int status = RunInChild([&] {
        ::dup2(::open(told.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), STDERR_FILENO);
        app::SaveBeforeQtEndsTheProgram();
        CatalogueSession session(file);
        CatalogueList list;
        session.Load(list);
        storage::ArmSaveAtProcessExit(session, list, nullptr);
        {
            const platform::CommandScope command;
            list.Add(kClash);  // the first half of one change
            if (c.from == ExitFrom::kTheCommandsThread) {
                std::exit(0);
            }
            std::thread([] { std::exit(0); }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            while (c.from == ExitFrom::kAnotherThreadBehindAStuckCommand) {
                ::pause();
            }
            list.Add(kCure);
        }
        for (;;) {
            ::pause();  // the exit on the other thread ends the process
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    CatalogueList saved;
    for (const Text& line : c.saved) {
        saved.Add(line);
    }
    EXPECT_EQ(ReadBytes(file), SavedBytes(saved));
    EXPECT_EQ(ReadBytes(told), c.told);
}

INSTANTIATE_TEST_SUITE_P(
    LastResortSave, ExitDuringACommandTest,
    testing::Values(
        ExitDuringACommand{
            "FromAnotherThread", ExitFrom::kAnotherThread, {kAbba, kClash, kCure}, ""},
        ExitDuringACommand{"BehindAStuckCommand",
                           ExitFrom::kAnotherThreadBehindAStuckCommand,
                           {kAbba},
                           "Phonodex s'est arrêté avant la fin normale. Le catalogue n'a pas "
                           "été enregistré : une commande était en cours.\n"},
        ExitDuringACommand{
            "FromTheCommandsThread", ExitFrom::kTheCommandsThread, {kAbba, kClash}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An abort inside the load (the save is armed before it): the handler neither waits on the
// session the load holds nor writes the lines read so far over the file, which stays as
// it was.
TEST(LastResortSave, AnAbortInsideTheLoadLeavesTheFileAsItWas) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    const std::string bytes = catalogue_test::SortedCatalogueBytes(50);
    WriteBytes(file, bytes);
    const auto started = std::chrono::steady_clock::now();
    const int status = RunInChild([&] {
        app::SaveBeforeQtEndsTheProgram();
        CatalogueSession session(file);
        CatalogueList list;
        storage::ArmSaveAtProcessExit(session, list, nullptr);
        g_abort_at_open = true;
        platform::ChangeList([&] { session.Load(list); });
        return 1;
    });
    EXPECT_EQ(status, kKilledByAbort);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"liste_cd.txt"});
}

}  // namespace
