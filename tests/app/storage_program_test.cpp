// The real phonodex program against what a shared Linux machine holds around a catalogue:
// ACLs and extended attributes, a shared file of another user in a setgid folder, a second
// name of the file, an edit by another program with its time put back, a FAT file system,
// a link planted by another user in a shared directory, a directory that may be entered
// but not listed, and bytes that the reading rules leave out. Each case starts the program
// on the offscreen platform, ends it as the system's quit does (which saves), and judges
// what it left: the bytes of the file and of the files beside it, the file's mode, owner,
// ACL, attributes and links, and the exit code. The cases that need other users run as
// root and are skipped with their reason otherwise (the directory that cannot be listed
// runs as the tests' own user then); as root the program runs under user and group numbers
// that no account uses. The boxes themselves are checked end to end (tests/e2e).
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/program_process.h"
#include "tests/core/scratch_files.h"

namespace {

using catalogue_test::DirectoryEntries;
using catalogue_test::kNobody;
using catalogue_test::ReadBytes;
using catalogue_test::ScratchDir;
using catalogue_test::WriteBytes;
using program_test::Clock;
using program_test::Program;
using program_test::ReversedCatalogue;
using program_test::Saved;
using program_test::User;
using Names = std::vector<std::string>;

// User and group numbers that no account of the machine uses.
constexpr uid_t kUser = 64031;       // the one who runs Phonodex
constexpr uid_t kOtherUser = 64032;  // the owner of a shared file
constexpr gid_t kSharedGroup = 64030;

const User kPlainUser{kUser, kUser, {}};

// The text in single quotes for the shell.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the shell command; its standard output, or nothing when it failed.
std::optional<std::string> Shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    return ::pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "no " << path;
    }
    return st;
}

// Starts watching `path` for reads; Wait() returns once a process has read it and closed
// it (the load at start), or after a read when no close follows within half a second.
class ReadWatch {
public:
    explicit ReadWatch(const std::string& path) {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(fd_, path.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~ReadWatch() { ::close(fd_); }
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    bool Wait() {
        const auto end = Clock::now() + program_test::kTimeLimit;
        std::optional<Clock::time_point> read_at;
        while (Clock::now() < end) {
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, 50);
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
                for (char* p = buffer; p < buffer + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(p);
                    if (event->mask & (IN_CLOSE_NOWRITE | IN_CLOSE_WRITE)) {
                        return true;
                    }
                    if ((event->mask & IN_ACCESS) && !read_at) {
                        read_at = Clock::now();
                    }
                    p += sizeof(inotify_event) + event->len;
                }
            }
            if (read_at && Clock::now() - *read_at > std::chrono::milliseconds(500)) {
                return true;
            }
        }
        return false;
    }

private:
    int fd_ = -1;
};

// Runs the program in `dir` (as `user`, when given), waits until it has loaded `file`, and
// ends it as the system's quit does; between the two, `meanwhile` runs. The exit status.
template <typename Meanwhile>
std::optional<int> RunAndQuitWith(const std::string& dir, const std::string& file,
                                  Meanwhile meanwhile, std::optional<User> user = std::nullopt) {
    ReadWatch watch(file);
    Program program(dir, {}, user);
    if (!watch.Wait()) {
        ADD_FAILURE() << "the program did not read " << file << ": " << program.Output();
    }
    meanwhile();
    return program.Quit();
}
std::optional<int> RunAndQuit(const std::string& dir, const std::string& file,
                              std::optional<User> user = std::nullopt) {
    return RunAndQuitWith(
        dir, file, [] {}, user);
}

// Where SameSizeEdit changes the catalogue: the first year field.
std::size_t EditedYear(const std::string& bytes) {
    return bytes.find(";19") + 1;
}

// The catalogue with its first year changed: the same size, other bytes.
std::string SameSizeEdit(std::string bytes) {
    const std::size_t year = EditedYear(bytes);
    bytes.replace(year, 4, bytes.compare(year, 4, "1999") == 0 ? "1998" : "1999");
    return bytes;
}

// Writes `edited` over the file in place, only the bytes at `offset` that differ, as an
// editor that writes in place does (the FUSE FAT loses data when a file is emptied and
// written again).
void OverwriteInPlace(const std::string& file, const std::string& edited, std::size_t offset) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, edited.data() + offset, 4, static_cast<off_t>(offset)), 4);
    ::close(fd);
}

// The names in the directory other than liste_cd.txt.
Names BesideFiles(const std::string& dir) {
    Names names = DirectoryEntries(dir);
    std::erase(names, std::string("liste_cd.txt"));
    return names;
}

// ---- ACLs, attributes, owners, links ----------------------------------------------------

// A 0640 file with an ACL entry for another user and a user attribute: the save keeps the
// entry and the attribute and grants the group nothing more.
TEST(Storage, AclEntryAndUserAttributeOutliveTheSave) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    const std::string bytes = ReversedCatalogue(50);
    WriteBytes(file, bytes);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (!Shell("setfacl -m u:nobody:rw " + Quoted(file)) ||
        !Shell("setfattr -n user.x -v y " + Quoted(file))) {
        GTEST_SKIP() << "setfacl or setfattr is missing (scripts/setup.sh test installs acl "
                        "and attr), or this file system takes no ACL or user attribute";
    }
    const auto acl = Shell("getfacl -c " + Quoted(file));
    ASSERT_TRUE(acl && acl->find("user:nobody:rw-") != std::string::npos) << *acl;
    const mode_t mode = StatOf(file).st_mode;

    EXPECT_EXIT_0(RunAndQuit(dir.Path(), file));
    EXPECT_TRUE(ReadBytes(file) == Saved(bytes)) << "the catalogue was not saved";
    EXPECT_EQ(Shell("getfacl -c " + Quoted(file)), acl) << "the ACL changed";
    EXPECT_EQ(StatOf(file).st_mode, mode);
    EXPECT_EQ(Shell("getfattr --only-values -n user.x " + Quoted(file)), "y");
    EXPECT_EQ(BesideFiles(dir.Path()), Names{});
}

// A 664 catalogue of another user in a setgid folder of their group, saved by a member of
// the group: the file keeps its owner, its group and its mode.
TEST(Storage, SharedFileOfAnotherUserKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user and a run as a group member need root";
    }
    ScratchDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const std::string shared = root.File("partage");
    ASSERT_EQ(::mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    const std::string file = shared + "/liste_cd.txt";
    const std::string bytes = ReversedCatalogue(50);
    WriteBytes(file, bytes);
    ASSERT_EQ(::chown(file.c_str(), kOtherUser, kSharedGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

    EXPECT_EXIT_0(RunAndQuit(shared, file, User{kUser, kUser, {kSharedGroup}}));
    EXPECT_TRUE(ReadBytes(file) == Saved(bytes)) << "the catalogue was not saved";
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, kOtherUser) << "the member who saved became the owner";
    EXPECT_EQ(st.st_gid, kSharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(BesideFiles(shared), Names{});
}

// A catalogue with a second name: both names see the saved catalogue, still one file.
TEST(Storage, HardLinkedCatalogueStaysOneFile) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    const std::string other = dir.File("copie.txt");
    const std::string bytes = ReversedCatalogue(50);
    WriteBytes(file, bytes);
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);

    EXPECT_EXIT_0(RunAndQuit(dir.Path(), file));
    EXPECT_TRUE(ReadBytes(file) == Saved(bytes)) << "the catalogue was not saved";
    EXPECT_TRUE(ReadBytes(other) == Saved(bytes)) << "the second name kept the old catalogue";
    EXPECT_EQ(StatOf(file).st_nlink, 2u);
    EXPECT_EQ(StatOf(file).st_ino, StatOf(other).st_ino);
    EXPECT_EQ(DirectoryEntries(dir.Path()), (Names{"copie.txt", "liste_cd.txt"}));
}

// ---- Edits hidden by the clock, and FAT -------------------------------------------------

// A FAT file system for the scratch directory's lifetime: the kernel's vfat on a loop
// device where it exists (as root), else the FUSE one (fusefat), on an image made by
// mkfs.vfat. Reason() tells why there is none.
class FatDisk {
public:
    explicit FatDisk(const ScratchDir& dir) : image_(dir.File("fat.img")), mount_(dir.File("fat")) {
        if (!Shell("command -v mkfs.vfat || test -x /sbin/mkfs.vfat")) {
            reason_ = "mkfs.vfat is missing (scripts/setup.sh test installs dosfstools)";
            return;
        }
        ::mkdir(mount_.c_str(), 0755);
        if (!Shell("truncate -s 16M " + Quoted(image_) + " && PATH=$PATH:/sbin mkfs.vfat " +
                   Quoted(image_))) {
            reason_ = "mkfs.vfat failed";
            return;
        }
        const bool kernel_vfat =
            ::geteuid() == 0 && Shell("grep -qw vfat /proc/filesystems").has_value();
        if (kernel_vfat && Shell("mount -o loop " + Quoted(image_) + " " + Quoted(mount_))) {
            unmount_ = "umount " + Quoted(mount_);
            return;
        }
        if (!Shell("command -v fusefat")) {
            reason_ = kernel_vfat ? "no loop device for vfat, and fusefat is missing"
                                  : "the kernel has no vfat and fusefat is missing "
                                    "(scripts/setup.sh test installs it)";
            return;
        }
        if (!Shell("fusefat -o rw+ " + Quoted(image_) + " " + Quoted(mount_))) {
            reason_ = "fusefat could not mount the image (no /dev/fuse here?)";
            return;
        }
        unmount_ = "fusermount -u " + Quoted(mount_) + " || umount " + Quoted(mount_);
    }
    ~FatDisk() {
        if (!unmount_.empty()) {
            Shell(unmount_);
        }
    }
    FatDisk(const FatDisk&) = delete;
    FatDisk& operator=(const FatDisk&) = delete;

    bool Mounted() const { return !unmount_.empty(); }
    const std::string& Reason() const { return reason_; }
    const std::string& Path() const { return mount_; }

private:
    std::string image_;
    std::string mount_;
    std::string unmount_;
    std::string reason_;
};

class OnDisk : public ::testing::TestWithParam<bool> {
protected:
    // The directory the case runs in: the scratch directory, or a FAT disk in it.
    std::string Directory() {
        if (!GetParam()) {
            return dir_.Path();
        }
        fat_.emplace(dir_);
        if (!fat_->Mounted()) {
            return {};
        }
        return fat_->Path();
    }
    std::string SkipReason() const { return fat_ ? fat_->Reason() : std::string(); }

private:
    ScratchDir dir_;
    std::optional<FatDisk> fat_;
};

// The save itself, whole, with nothing left beside.
TEST_P(OnDisk, SaveReplacesTheCatalogue) {
    const std::string dir = Directory();
    if (dir.empty()) {
        GTEST_SKIP() << SkipReason();
    }
    const std::string file = dir + "/liste_cd.txt";
    const std::string bytes = ReversedCatalogue(300);
    WriteBytes(file, bytes);
    EXPECT_EXIT_0(RunAndQuit(dir, file));
    EXPECT_TRUE(ReadBytes(file) == Saved(bytes));
    EXPECT_EQ(BesideFiles(dir), Names{});
}

// A file with text after a Ctrl-Z: the file as it was is kept beside, also where the file
// system has neither hard links nor a rename that refuses to replace (the FUSE FAT), and
// the catalogue is saved.
TEST_P(OnDisk, OriginalIsKeptBesideAndTheCatalogueSaved) {
    const std::string dir = Directory();
    if (dir.empty()) {
        GTEST_SKIP() << SkipReason();
    }
    const std::string file = dir + "/liste_cd.txt";
    const std::string bytes = ReversedCatalogue(30) + "\x1A" + "notes\r\n";
    WriteBytes(file, bytes);
    EXPECT_EXIT_0(RunAndQuit(dir, file));
    EXPECT_TRUE(ReadBytes(file) == Saved(bytes)) << "the catalogue was not saved";
    const Names beside = BesideFiles(dir);
    ASSERT_EQ(beside.size(), 1u) << "no original kept beside";
    EXPECT_TRUE(ReadBytes(dir + "/" + beside[0]) == bytes);
}

// Another program writes a catalogue of the same size while Phonodex runs and puts the
// file's times back (touch -r); on FAT, any edit within its two-second clock looks so. The
// session changed nothing, so that other version stays as it is.
TEST_P(OnDisk, SameSizeEditWithItsTimePutBackIsSeen) {
    const std::string dir = Directory();
    if (dir.empty()) {
        GTEST_SKIP() << SkipReason();
    }
    const std::string file = dir + "/liste_cd.txt";
    const std::string reference = dir + "/temps";
    const std::string bytes = ReversedCatalogue(300);
    const std::string theirs = SameSizeEdit(bytes);
    ASSERT_EQ(theirs.size(), bytes.size());
    WriteBytes(file, bytes);
    ASSERT_TRUE(Shell("touch -r " + Quoted(file) + " " + Quoted(reference)));
    const auto status = RunAndQuitWith(dir, file, [&] {
        OverwriteInPlace(file, theirs, EditedYear(bytes));
        Shell("touch -r " + Quoted(reference) + " " + Quoted(file));
    });
    EXPECT_EXIT_0(status);
    EXPECT_TRUE(ReadBytes(file) == theirs) << "the other program's edit was overwritten";
    EXPECT_EQ(BesideFiles(dir), Names{"temps"});
}

INSTANTIATE_TEST_SUITE_P(Storage, OnDisk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Fat" : "Local";
                         });

// ---- A link planted by another user, a directory that cannot be listed -------------------

// The owner of the link liste_cd.txt in a shared sticky directory (of root, writable by
// all), leading to the catalogue in the home of the user who runs Phonodex.
struct PlantedCase {
    const char* name;
    uid_t link_owner;
    bool target_exists;
    bool followed;  // the link is the user's own, or the directory owner's: it is followed
};

void PrintTo(const PlantedCase& c, std::ostream* out) {
    *out << c.name;
}

class PlantedLink : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLink, OnlyALinkOfTheUserOrOfTheDirectoryOwnerIsFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user and a run as a second user need root";
    }
    const PlantedCase& c = GetParam();
    ScratchDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const std::string shared = root.File("partage");
    const std::string home = root.File("maison");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
    const std::string target = home + "/liste_cd.txt";
    const std::string link = shared + "/liste_cd.txt";
    const std::string bytes = ReversedCatalogue(50);
    if (c.target_exists) {
        WriteBytes(target, bytes);
        ASSERT_EQ(::chown(target.c_str(), kUser, kUser), 0);
    }
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    struct stat before {};
    if (c.target_exists) {
        before = StatOf(target);
    }

    // Every open of a file in the home, from the start.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(::inotify_add_watch(watch, home.c_str(), IN_OPEN | IN_CREATE | IN_MOVED_TO), 0);
    std::optional<int> status;
    {
        Program program(shared, {}, kPlainUser);
        ASSERT_TRUE(program.WaitUntilListening()) << program.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a load would be done
        status = program.Quit();
        EXPECT_EXIT_0(status) << program.Output();
    }
    Names touched;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0) {
                touched.emplace_back(event->name);
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);

    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode)) << "the link was replaced";
    EXPECT_EQ(DirectoryEntries(shared), Names{"liste_cd.txt"});
    if (c.followed) {
        EXPECT_TRUE(ReadBytes(target) == (c.target_exists ? Saved(bytes) : std::string()))
            << "the catalogue the link leads to was not saved";
        return;
    }
    EXPECT_EQ(touched, Names{}) << "a file of the home was opened or made";
    EXPECT_EQ(DirectoryEntries(home), c.target_exists ? Names{"liste_cd.txt"} : Names{});
    if (c.target_exists) {
        EXPECT_TRUE(ReadBytes(target) == bytes);
        EXPECT_EQ(StatOf(target).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(StatOf(target).st_ino, before.st_ino);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Storage, PlantedLink,
    ::testing::Values(PlantedCase{"OfAnotherUserToAFile", kNobody, true, false},
                      PlantedCase{"OfAnotherUserToNoFile", kNobody, false, false},
                      PlantedCase{"OfTheUser", kUser, true, true},
                      PlantedCase{"OfTheDirectoryOwner", 0, true, true}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return info.param.name; });

// A directory of the user that may be entered and written but not listed (mode 0311): a
// second copy started there while one runs leaves the catalogue to the first. As root the
// copies run as another user (root may list any directory); otherwise as the tests' user.
TEST(Storage, UnlistableDirectoryKeepsASecondCopyOff) {
    const bool as_root = ::geteuid() == 0;
    const std::optional<User> user = as_root ? std::optional<User>(kPlainUser) : std::nullopt;
    ScratchDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const std::string dir = root.File("boite");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string file = dir + "/liste_cd.txt";
    const std::string bytes = ReversedCatalogue(20);
    WriteBytes(file, bytes);
    if (as_root) {
        ASSERT_EQ(::chown(file.c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown(dir.c_str(), kUser, kUser), 0);
    }
    ASSERT_EQ(::chmod(dir.c_str(), 0311), 0);

    ReadWatch watch(file);
    Program first(dir, {}, user);
    ASSERT_TRUE(watch.Wait()) << first.Output();
    {
        Program second(dir, {}, user);
        ASSERT_TRUE(second.WaitUntilListening()) << second.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a load would be done
        EXPECT_EXIT_0(second.Quit());
        EXPECT_TRUE(ReadBytes(file) == bytes) << "the second copy saved: " << second.Output();
    }
    EXPECT_FALSE(first.Ended()) << first.Output();
    EXPECT_EXIT_0(first.Quit());
    EXPECT_TRUE(ReadBytes(file) == Saved(bytes)) << first.Output();
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    EXPECT_EQ(DirectoryEntries(dir), Names{"liste_cd.txt"});
}

// ---- Bytes the save would drop -----------------------------------------------------------

const std::regex kOriginalName(R"(liste_cd-original-\d{8}-\d{6}\.txt)");

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kRandomFileBytes = 32u << 20;  // the same road, in the time limit
#else
constexpr std::size_t kRandomFileBytes = 200u << 20;
#endif

// A file of random bytes reads as a few lines; before the save drops the rest, the file as
// it was is kept beside it, and a file that Phonodex wrote never leads to that.
TEST(Storage, RandomBytesAreKeptBesideAsTheOriginal) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    std::string bytes(kRandomFileBytes, '\0');
    std::mt19937_64 random(14);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    WriteBytes(file, bytes);
    const std::string expected = Saved(bytes);
    ASSERT_LT(expected.size(), 100'000u);

    EXPECT_EXIT_0(RunAndQuit(dir.Path(), file));
    EXPECT_TRUE(ReadBytes(file) == expected) << "the catalogue was not saved";
    const Names beside = BesideFiles(dir.Path());
    ASSERT_EQ(beside.size(), 1u) << "no original kept beside";
    EXPECT_TRUE(std::regex_match(beside[0], kOriginalName)) << beside[0];
    EXPECT_TRUE(ReadBytes(dir.File(beside[0])) == bytes) << "the original is not whole";
    bytes = {};

    // What Phonodex wrote is read and written again with nothing kept beside.
    ASSERT_EQ(::unlink(dir.File(beside[0]).c_str()), 0);
    EXPECT_EXIT_0(RunAndQuit(dir.Path(), file));
    EXPECT_TRUE(ReadBytes(file) == expected);
    EXPECT_EQ(BesideFiles(dir.Path()), Names{});
}

struct DroppedCase {
    const char* name;
    std::string bytes;
    bool dropped;  // the save leaves out bytes of the file
};

void PrintTo(const DroppedCase& c, std::ostream* out) {
    *out << c.name;
}

class DroppedBytes : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedBytes, OnlyAFileWithBytesLeftOutIsKeptBeside) {
    const DroppedCase& c = GetParam();
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    WriteBytes(file, c.bytes);
    EXPECT_EXIT_0(RunAndQuit(dir.Path(), file));
    EXPECT_TRUE(ReadBytes(file) == Saved(c.bytes)) << "the catalogue was not saved";
    const Names beside = BesideFiles(dir.Path());
    if (!c.dropped) {
        EXPECT_EQ(beside, Names{});
        return;
    }
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_TRUE(std::regex_match(beside[0], kOriginalName)) << beside[0];
    EXPECT_TRUE(ReadBytes(dir.File(beside[0])) == c.bytes);
}

const std::string kLineA = catalogue::BuildEntryLine("ABBA", "ARRIVAL", "1976", 1) + "\r\n";
const std::string kLineB = catalogue::BuildEntryLine("BEATLES", "ABBEY ROAD", "1969", 1) + "\r\n";
const std::string kLineARepeated = catalogue::BuildEntryLine("ABBA", "ARRIVAL", "1977", 2) + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Storage, DroppedBytes,
    ::testing::Values(DroppedCase{"SavedFile", kLineA + kLineB, false},
                      DroppedCase{"OutOfOrder", kLineB + kLineA, false},
                      DroppedCase{"LastLineWithoutLineEnd", kLineA + kLineB.substr(0, 58), false},
                      DroppedCase{"TextAfterACtrlZ", kLineA + "\x1A" + "notes\r\n", true},
                      DroppedCase{"LineOf300Bytes", std::string(300, 'x') + "\r\n" + kLineA, true},
                      DroppedCase{"NulInALine",
                                  kLineA.substr(0, 30) + std::string(1, '\0') + "x\r\n", true},
                      DroppedCase{"RepeatedEntryKey", kLineA + kLineARepeated + kLineB, true}),
    [](const ::testing::TestParamInfo<DroppedCase>& info) { return info.param.name; });

}  // namespace
