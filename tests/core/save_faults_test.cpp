// Fault injection into the save of a catalogue of 200,000 lines: the real load and save at
// exit run in a child process (core_save_child) that is killed at many points of its save,
// on the road through a temporary file and on the rewrite in place; after every kill the
// file loads as exactly the old or the new catalogue, and afterwards a normal load and save
// leaves no temporary file behind. Then a full disk, a small tmpfs, on both roads: the old
// catalogue stays whole and "Disque plein" is raised.
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_load.h"
#include "catalogue/errors.h"
#include "storage/catalogue_file.h"
#include "storage/catalogue_session.h"
#include "storage/file_location.h"
#include "storage/temporary_file.h"
#include "tests/core/scratch_files.h"
#include "tests/support/plain_load_and_save.h"

namespace storage {
namespace {

using namespace catalogue;
using testing_support::LoadCatalogue;
using testing_support::SaveCatalogue;

using catalogue_test::AllowNewFiles;
using catalogue_test::DenyNewFiles;
using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::ScratchDir;
using catalogue_test::SortedCatalogueBytes;
using catalogue_test::WriteBytes;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

// A running core_save_child, which has told that its save begins.
struct Child {
    pid_t pid = -1;
    Clock::time_point save_began;
};

// Starts the child on `path` (with `how` as its third argument, when given) and waits
// until its save begins; pid -1 when it did not.
Child StartSave(const std::string& path, const char* change, const char* how = nullptr) {
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(PHONODEX_SAVE_CHILD, PHONODEX_SAVE_CHILD, path.c_str(), change, how,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    pollfd ready{out[0], POLLIN, 0};
    char byte = 0;
    const bool began = ::poll(&ready, 1, 20'000) == 1 && ::read(out[0], &byte, 1) == 1;
    const Clock::time_point now = Clock::now();
    ::close(out[0]);
    if (!began) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return {};
    }
    return {pid, now};
}

// The exit status of the child, or 128 + the signal that ended it.
int Wait(const Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LoadedBytes(const std::string& path) {
    CatalogueList list;
    LoadCatalogue(list, path);
    return catalogue_test::SavedBytes(list);
}

// What a reader of the file format alone sees in the bytes: the lines up to a Ctrl-Z, as a
// catalogue saved again; no journal is looked for.
std::string FormatReaderSees(const std::string& bytes) {
    CatalogueList list;
    LoadCatalogueFromBytes(list, bytes);
    return catalogue_test::SavedBytes(list);
}

bool IsTemporaryOf(const std::string& name) {
    const std::string prefix = std::string(kCatalogueFileName) + std::string(kTemporaryInfix);
    return name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0;
}

// One directory with its catalogue, saved and killed over and over by one thread.
class SaveSlot {
public:
    SaveSlot(bool in_place, const char* change, unsigned seed)
        : in_place_(in_place), change_(change), seed_(seed) {}

    // The whole save of the change, then `runs` saves killed at random points of it.
    void Run(const std::string& old_bytes, int runs) {
        const Child whole = Start(old_bytes);
        if (whole.pid < 0 || Wait(whole) != 0) {
            failures_.push_back("the whole save did not run");
            return;
        }
        save_time_ = Clock::now() - whole.save_began;
        new_bytes_ = ReadBytes(path_);
        if (new_bytes_ == old_bytes || LoadedBytes(path_) != new_bytes_) {
            failures_.push_back("the whole save did not write the new catalogue");
            return;
        }
        std::mt19937 rng(seed_);
        std::uniform_int_distribution<long long> delay_us(
            0, std::chrono::duration_cast<std::chrono::microseconds>(save_time_).count() * 3 / 2);
        for (int run = 0; run < runs; ++run) {
            const Child child = Start(old_bytes);
            if (child.pid < 0) {
                failures_.push_back("the child did not start its save");
                return;
            }
            std::this_thread::sleep_until(child.save_began +
                                          std::chrono::microseconds(delay_us(rng)));
            ::kill(child.pid, SIGKILL);
            Wait(child);
            Check(old_bytes, run);
        }
    }

    void Clear() { AllowNewFiles(dir_.Path()); }

    // A temporary file that a killed save left holding part of the new catalogue, which the
    // next start keeps under a session's name: its bytes the new catalogue's first ones.
    bool IsKeptPartOfTheSave(const std::string& name) const {
        static const std::regex kSessionName(R"(liste_cd-session-\d{8}-\d{6}(-\d+)?\.txt)");
        if (!std::regex_match(name, kSessionName)) {
            return false;
        }
        const std::string bytes = ReadBytes(dir_.File(name));
        return !bytes.empty() && new_bytes_.compare(0, bytes.size(), bytes) == 0;
    }

    const ScratchDir& Dir() const { return dir_; }
    const std::string& Path() const { return path_; }
    const std::vector<std::string>& Failures() const { return failures_; }
    std::string Summary() const {
        return std::string(change_) + ": save " +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::milliseconds>(save_time_).count()) +
               " ms; killed with the old file " + std::to_string(exact_old_) + ", the new " +
               std::to_string(exact_new_) + ", loading as the old " + std::to_string(loads_old_) +
               ", as the new " + std::to_string(loads_new_) + " (the new one at the front " +
               std::to_string(front_written_) + ")";
    }

private:
    // Puts the old catalogue back and starts a save of it.
    Child Start(const std::string& old_bytes) {
        AllowNewFiles(dir_.Path());
        WriteBytes(path_, old_bytes);
        if (in_place_ && DenyNewFiles(dir_.Path()) != 0) {
            return {};
        }
        return StartSave(path_, change_);
    }

    void Check(const std::string& old_bytes, int run) {
        const std::string bytes = ReadBytes(path_);
        if (bytes == old_bytes) {
            ++exact_old_;
        } else if (bytes == new_bytes_) {
            ++exact_new_;
        } else {
            const std::string loaded = LoadedBytes(path_);
            if (loaded == old_bytes) {
                ++loads_old_;
            } else if (loaded == new_bytes_) {
                ++loads_new_;
            } else {
                failures_.push_back(std::string(change_) + ", run " + std::to_string(run) +
                                    ": a file of " + std::to_string(bytes.size()) +
                                    " bytes loads as " + std::to_string(loaded.size()) +
                                    " bytes, neither the old nor the new catalogue");
            }
        }
        // Once the new content stands whole at the front with its Ctrl-Z, a reader of the
        // format sees it too: the Ctrl-Z hides what is left behind until the cut.
        if (bytes.size() > new_bytes_.size() && bytes[new_bytes_.size()] == '\x1A' &&
            bytes.compare(0, new_bytes_.size(), new_bytes_) == 0) {
            ++front_written_;
            if (FormatReaderSees(bytes) != new_bytes_) {
                failures_.push_back(std::string(change_) + ", run " + std::to_string(run) +
                                    ": the new catalogue at the front of a file of " +
                                    std::to_string(bytes.size()) +
                                    " bytes, but a reader of the format sees more");
            }
        }
        for (const std::string& name : DirectoryEntries(dir_.Path())) {
            if (name != kCatalogueFileName && (in_place_ || !IsTemporaryOf(name)) &&
                !IsKeptPartOfTheSave(name)) {
                failures_.push_back(std::string(change_) + ", run " + std::to_string(run) +
                                    ": the directory holds " + name);
            }
        }
    }

    const bool in_place_;
    const char* const change_;
    const unsigned seed_;
    ScratchDir dir_;
    const std::string path_ = dir_.File(kCatalogueFileName);
    Clock::duration save_time_{};
    std::string new_bytes_;
    int exact_old_ = 0;
    int exact_new_ = 0;
    int loads_old_ = 0;
    int loads_new_ = 0;
    int front_written_ = 0;
    std::vector<std::string> failures_;
};

class KillDuringSave : public testing::TestWithParam<bool> {};

TEST_P(KillDuringSave, TheFileLoadsAsTheOldOrTheNewCatalogue) {
    const bool in_place = GetParam();
    {
        ScratchDir probe;
        if (in_place && DenyNewFiles(probe.Path()) != 0) {
            GTEST_SKIP() << "a directory cannot be made to refuse new files here";
        }
        AllowNewFiles(probe.Path());
    }
    // Eight slots at a time, each with its own directory, growing or shrinking the catalogue:
    // 40 kills in all.
    constexpr int kSlots = 8;
    constexpr int kRunsPerSlot = 5;
    const std::string old_bytes = SortedCatalogueBytes(200'000);
    std::vector<std::unique_ptr<SaveSlot>> slots;
    for (int i = 0; i < kSlots; ++i) {
        slots.push_back(
            std::make_unique<SaveSlot>(in_place, i % 2 == 0 ? "shrink" : "grow", 1981u + i));
    }
    std::vector<std::thread> threads;
    for (const auto& slot : slots) {
        threads.emplace_back([&slot, &old_bytes] { slot->Run(old_bytes, kRunsPerSlot); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& slot : slots) {
        slot->Clear();
        std::printf("%s, %s\n", in_place ? "in place" : "temporary file", slot->Summary().c_str());
        for (const std::string& failure : slot->Failures()) {
            ADD_FAILURE() << failure;
        }
        // What the kills left is cleared by the next start or kept as a session's part, and
        // the save after it is whole.
        CatalogueSession session(slot->Path());
        CatalogueList list;
        session.Load(list);
        EXPECT_EQ(session.SaveAtExit(list).outcome, ExitSave::Outcome::kSaved);
        for (const std::string& name : DirectoryEntries(slot->Dir().Path())) {
            EXPECT_TRUE(name == kCatalogueFileName || slot->IsKeptPartOfTheSave(name)) << name;
        }
        EXPECT_EQ(ReadBytes(slot->Path()), catalogue_test::SavedBytes(list));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, KillDuringSave, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "InPlace" : "TemporaryFile";
                         });

// The rewrite in place killed right before it cuts the journal off (the child's system
// call filter kills it at its first ftruncate): the file then holds the new content at the
// front and more behind it; both the program and a reader of the format see the new
// catalogue, and the next save leaves the file as the program wrote it.
TEST(KillAtTheCut, AReaderOfTheFormatSeesTheNewCatalogue) {
    {
        ScratchDir probe;
        if (DenyNewFiles(probe.Path()) != 0) {
            GTEST_SKIP() << "a directory cannot be made to refuse new files here";
        }
        AllowNewFiles(probe.Path());
    }
    const std::string old_bytes = SortedCatalogueBytes(20'000);
    for (const char* change : {"shrink", "grow"}) {
        SCOPED_TRACE(change);
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        WriteBytes(path, old_bytes);
        ASSERT_EQ(DenyNewFiles(dir.Path()), 0);
        const Child whole = StartSave(path, change);
        ASSERT_GT(whole.pid, 0);
        ASSERT_EQ(Wait(whole), 0);
        AllowNewFiles(dir.Path());
        const std::string new_bytes = ReadBytes(path);
        ASSERT_NE(new_bytes, old_bytes);

        WriteBytes(path, old_bytes);
        ASSERT_EQ(DenyNewFiles(dir.Path()), 0);
        const Child cut = StartSave(path, change, "cut");
        ASSERT_GT(cut.pid, 0);
        ASSERT_EQ(Wait(cut), 128 + SIGSYS) << "the child was not stopped at the cut";
        AllowNewFiles(dir.Path());
        const std::string bytes = ReadBytes(path);
        ASSERT_GT(bytes.size(), new_bytes.size());
        ASSERT_EQ(bytes.compare(0, new_bytes.size(), new_bytes), 0)
            << "the new content is not whole at the front";
        EXPECT_EQ(LoadedBytes(path), new_bytes) << "the program reads another catalogue";
        EXPECT_TRUE(FormatReaderSees(bytes) == new_bytes)
            << "a reader of the format sees " << FormatReaderSees(bytes).size()
            << " bytes, not the new catalogue's " << new_bytes.size();

        CatalogueSession session(path);
        CatalogueList list;
        session.Load(list);
        EXPECT_EQ(session.SaveAtExit(list).outcome, ExitSave::Outcome::kSaved);
        EXPECT_TRUE(ReadBytes(path) == new_bytes);
        EXPECT_EQ(DirectoryEntries(dir.Path()), Names{kCatalogueFileName});
    }
}

// ---- A full disk ------------------------------------------------------------------------

// A tmpfs of `bytes` mounted on a directory of the scratch directory while it lives.
class SmallDisk {
public:
    SmallDisk(const ScratchDir& dir, std::size_t bytes) : path_(dir.File("disk")) {
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mkdir(path_.c_str(), 0755) == 0 &&
                   ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            AllowNewFiles(path_);
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return mounted_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(FullDisk, TheOldCatalogueStaysWholeOnBothRoads) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    ScratchDir dir;
    const SmallDisk disk(dir, 256 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const std::string path = disk.File(kCatalogueFileName);
    const std::string old_bytes = SortedCatalogueBytes(1'500, 1);  // 90 KB
    CatalogueList list;
    LoadCatalogueFromBytes(list, SortedCatalogueBytes(3'500, 2));  // 210 KB: fits alone
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "through a temporary file");
        WriteBytes(path, old_bytes);
        if (in_place) {
            ASSERT_EQ(DenyNewFiles(disk.Path()), 0);
        }
        try {
            SaveCatalogue(list, path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.Code(), failure::kDiskFull);
            EXPECT_STREQ(e.what(), "Disque plein");
        }
        AllowNewFiles(disk.Path());
        EXPECT_EQ(ReadBytes(path), old_bytes);
        EXPECT_EQ(DirectoryEntries(disk.Path()), Names{kCatalogueFileName});
    }
    // Without the old catalogue beside it, the new one fits.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    SaveCatalogue(list, path);
    EXPECT_EQ(ReadBytes(path), catalogue_test::SavedBytes(list));
}

}  // namespace
}  // namespace storage
