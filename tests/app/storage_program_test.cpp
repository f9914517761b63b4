// The real phonodex program against what a shared Linux machine holds around a catalogue:
// ACLs and extended attributes, a shared file of another user in a setgid folder, a second
// name of the file, an edit by another program with its time put back, a FAT file system,
// a link planted by another user in a shared directory, a directory that may be entered
// but not listed, bytes that the reading rules leave out, and file systems at their limits
// (full, out of inodes, over a quota, remounted read-only, protected by chattr, a FUSE
// connection lost), on loop images and tmpfs mounted for the case. Each case starts the program
// on the offscreen platform, ends it as the system's quit does (which saves), and judges
// what it left: the bytes of the file and of the files beside it, the file's mode, owner,
// ACL, attributes and links, and the exit code. The cases that need other users run as
// root and are skipped with their reason otherwise (the directory that cannot be listed
// runs as the tests' own user then); as root the program runs under user and group numbers
// that no account uses. The boxes themselves are checked end to end (tests/e2e); the cases
// that judge a box's words run the program with a hook that records its boxes.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

// ---- File systems and their limits -------------------------------------------------------

// A file system of its own for one case, mounted in the scratch directory for the case's
// lifetime and given to the user who runs Phonodex: an image made by mkfs on a loop device
// (ext4, xfs, btrfs), a tmpfs with its limits, or the FUSE FAT run in the foreground, so that
// its daemon can be killed as a lost connection leaves it. Reason() tells why there is none.
class OwnDisk {
public:
    OwnDisk(const ScratchDir& dir, const std::string& kind, const std::string& options)
        : kind_(kind), image_(dir.File("disk.img")), mount_(dir.File("disk")) {
        ::mkdir(mount_.c_str(), 0755);
        if (kind == "tmpfs") {
            Mount("mount -t tmpfs -o " + Quoted(options) + " phonodex-test " + Quoted(mount_));
        } else if (kind == "fusefat") {
            MountFuseFat();
        } else {
            // xfs takes no file system under 300 MiB, btrfs none under about 110 MiB; the
            // images are sparse.
            const char* size = kind == "xfs" ? "320M" : kind == "btrfs" ? "256M" : "32M";
            const std::string mkfs = "PATH=$PATH:/sbin:/usr/sbin mkfs." + kind + " " + options +
                                     (kind == "ext4" ? " -q -F " : " -q -f ") + Quoted(image_);
            if (!Shell("truncate -s " + std::string(size) + " " + Quoted(image_)) || !Shell(mkfs)) {
                reason_ = "mkfs." + kind +
                          " is missing or failed (scripts/setup.sh test installs "
                          "e2fsprogs, xfsprogs and btrfs-progs)";
                return;
            }
            Mount("mount -o loop " + Quoted(image_) + " " + Quoted(mount_));
        }
        if (reason_.empty() && kind != "fusefat" && ::chown(mount_.c_str(), kUser, kUser) != 0) {
            reason_ = "the mounted file system cannot be given to another user";
        }
    }
    ~OwnDisk() { Unmount(); }
    OwnDisk(const OwnDisk&) = delete;
    OwnDisk& operator=(const OwnDisk&) = delete;

    const std::string& Reason() const { return reason_; }
    const std::string& Path() const { return mount_; }
    std::string File(const std::string& name) const { return mount_ + "/" + name; }

    // The FUSE daemon killed: the mount stays, every call in it fails, as when an sshfs
    // loses its connection.
    void LoseConnection() {
        if (fuse_pid_ > 0) {
            ::kill(fuse_pid_, SIGKILL);
            ::waitpid(fuse_pid_, nullptr, 0);
            fuse_pid_ = -1;
        }
    }
    // After a lost connection: the dead mount gone and the image mounted again.
    bool Reconnect() {
        Shell("umount -l " + Quoted(mount_));
        mounted_ = false;
        return MountFuseFat();
    }

private:
    void Mount(const std::string& command) {
        if (!Shell(command)) {
            reason_ = "the kernel or the machine does not mount " + kind_ + " here";
            return;
        }
        mounted_ = true;
    }

    bool MountFuseFat() {
        if (!std::filesystem::exists(image_) &&
            (!Shell("truncate -s 16M " + Quoted(image_)) ||
             !Shell("PATH=$PATH:/sbin mkfs.vfat " + Quoted(image_)))) {
            reason_ = "mkfs.vfat is missing (scripts/setup.sh test installs dosfstools)";
            return false;
        }
        if (!Shell("command -v fusefat")) {
            reason_ = "fusefat is missing (scripts/setup.sh test installs it)";
            return false;
        }
        const std::string image = image_;
        const std::string mount = mount_;
        fuse_pid_ = ::fork();
        if (fuse_pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("fusefat", "fusefat", "-f", "-o", "rw+,allow_other", image.c_str(),
                     mount.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (Shell("mountpoint -q " + Quoted(mount_))) {
                mounted_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reason_ = "fusefat could not mount the image (no /dev/fuse here?)";
        return false;
    }

    void Unmount() {
        if (fuse_pid_ > 0) {
            Shell("fusermount -u " + Quoted(mount_));
            ::waitpid(fuse_pid_, nullptr, 0);
            fuse_pid_ = -1;
        } else if (mounted_) {
            Shell("chattr -R -i -a " + Quoted(mount_));
            Shell("umount " + Quoted(mount_) + " || umount -l " + Quoted(mount_));
        }
        mounted_ = false;
    }

    std::string kind_;
    std::string image_;
    std::string mount_;
    std::string reason_;
    bool mounted_ = false;
    pid_t fuse_pid_ = -1;
};

// Fills the file system of `dir` with a file until `leave` bytes or fewer are free. False
// when it cannot.
bool FillLeaving(const std::string& dir, std::uint64_t leave) {
    Shell("sync");
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) != 0) {
        return false;
    }
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (free <= leave) {
        return true;
    }
    return Shell("fallocate -l " + std::to_string(free - leave) + " " + Quoted(dir + "/plein"))
        .has_value();
}

// Creates empty files in `dir` until the file system has no inode left. False when it does
// not run out within 100,000 files.
bool UseUpInodes(const std::string& dir) {
    ::mkdir((dir + "/remplissage").c_str(), 0755);
    for (int i = 0; i < 100'000; ++i) {
        const std::string name = dir + "/remplissage/" + std::to_string(i);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return errno == ENOSPC;
        }
        ::close(fd);
    }
    return false;
}

// Where the session's list ends up after the exit.
enum class Kept {
    kInTheCatalogue,   // liste_cd.txt holds it
    kBeside,           // a liste_cd-session file beside liste_cd.txt
    kInTheStateFolder  // a liste_cd-session file in the user's state folder
};

struct DiskCase {
    const char* name;
    const char* kind;     // ext4, xfs, btrfs, tmpfs, fusefat
    const char* options;  // for mkfs, or the tmpfs's mount options
    bool hand_edited;     // the catalogue has a repeated entry key, and the folder is another
                          // user's 0555 folder
    // Makes the limit or the fault, before the start or while the program runs; a skip
    // reason when it cannot.
    std::function<std::string(OwnDisk&)> before;
    std::function<std::string(OwnDisk&)> meanwhile;
    Kept kept;
    const char* words;  // what the box says, UTF-8; "" for no box
    // Lifts the fault before the catalogue is looked at and the program started again.
    std::function<void(OwnDisk&)> lift;
};

void PrintTo(const DiskCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Chattr(const std::string& flags, const std::string& path) {
    return Shell("chattr " + flags + " " + Quoted(path))
               ? std::string()
               : "chattr " + flags + " does not work on this file system";
}

const auto kNothing = [](OwnDisk&) { return std::string(); };
const auto kNoLift = [](OwnDisk&) {};

// The paths of the kept files that the box names, made absolute.
Names NamedInTheBox(const std::string& box, const std::string& dir) {
    static const std::regex kKeptPath(
        R"(((?:/[^\s]+/)?liste_cd-(?:session|original)-\d{8}-\d{6}(?:-\d+)?\.txt))");
    Names paths;
    for (std::sregex_iterator it(box.begin(), box.end(), kKeptPath), end; it != end; ++it) {
        const std::string path = (*it)[1];
        paths.push_back(path.front() == '/' ? path : dir + "/" + path);
    }
    return paths;
}

class DiskLimits : public ::testing::TestWithParam<DiskCase> {};

// The album the session adds, and the catalogue with it.
constexpr const char* kAddedAlbum = "NOUVEAU;PREMIER;2001";
const std::string kAddedLine = catalogue::BuildEntryLine("NOUVEAU", "PREMIER", "2001", -1) + "\r\n";

// Phonodex runs on the file system of the case as a plain user (as root on the FUSE FAT,
// whose files are root's alone), an album is added, the limit
// or the fault strikes, and the program is ended as the system's quit does: the catalogue on
// the disk is the old one or the new one, the session's list is in the catalogue or in the
// file the box names (beside it, or in the user's state folder), the box says what happened
// in words, and the next start deletes nothing that holds a session.
TEST_P(DiskLimits, TheSessionIsKeptWhereItCanBeAndTheBoxSaysWhere) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting file systems and running as another user need root";
    }
    const DiskCase& c = GetParam();
    ScratchDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    OwnDisk disk(root, c.kind, c.options);
    if (!disk.Reason().empty()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string dir = disk.Path();
    const std::string file = disk.File("liste_cd.txt");
    std::string bytes = ReversedCatalogue(2000);
    if (c.hand_edited) {
        bytes += bytes.substr(0, 60);  // the first line again: a repeated entry key
    }
    const std::optional<User> user =
        std::string(c.kind) == "fusefat" ? std::nullopt : std::optional<User>(kPlainUser);
    WriteBytes(file, bytes);
    if (user) {
        ASSERT_EQ(::chown(file.c_str(), kUser, kUser), 0);
    }
    if (c.hand_edited) {
        ASSERT_EQ(::chown(dir.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    }
    if (const std::string reason = c.before(disk); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const std::string old_bytes = ReadBytes(file);
    const std::string new_bytes = Saved(old_bytes + kAddedLine);

    std::string box;
    Names kept;
    std::vector<std::pair<std::string, std::string>> kept_bytes;  // read before the run goes
    {
        Program program(dir, {}, user,
                        {{"PHONODEX_TEST_ADD", kAddedAlbum}, {"PHONODEX_TEST_BOXES", "1"}},
                        PHONODEX_STUCK_PROGRAM);
        const std::string added = program.File("home/added");
        const auto end = Clock::now() + program_test::kTimeLimit;
        while (::access(added.c_str(), F_OK) != 0 && Clock::now() < end && !program.Ended()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(::access(added.c_str(), F_OK), 0) << "no album added: " << program.Output();
        if (const std::string reason = c.meanwhile(disk); !reason.empty()) {
            program.Quit();
            c.lift(disk);
            GTEST_SKIP() << reason;
        }
        EXPECT_EXIT_0(program.Quit()) << program.Output();
        if (::access(program.File("home/boxes.txt").c_str(), F_OK) == 0) {
            box = ReadBytes(program.File("home/boxes.txt"));
        }
        kept = NamedInTheBox(box, dir);
        for (const std::string& path : kept) {
            if (::access(path.c_str(), F_OK) == 0) {
                kept_bytes.emplace_back(path, ReadBytes(path));
            }
        }
    }
    c.lift(disk);

    // The box, in words and never a number but the time in a file's name.
    if (*c.words == '\0') {
        EXPECT_EQ(box, "") << "a box where the save went through";
    } else {
        EXPECT_NE(box.find(c.words), std::string::npos) << box;
    }
    EXPECT_EQ(box.find("E/S"), std::string::npos) << box;
    const std::string on_disk = ReadBytes(file);
    EXPECT_TRUE(on_disk == old_bytes || on_disk == new_bytes)
        << "neither the old nor the new: " << on_disk.size() << " bytes for " << old_bytes.size()
        << " or " << new_bytes.size() << "; the box: " << box;

    // The session's list, where the case expects it and the box says.
    const std::regex session_name(R"(.*/liste_cd-session-\d{8}-\d{6}(-\d+)?\.txt)");
    const std::string state_folder = "/.local/state/phonodex/";
    std::optional<std::string> session;
    for (const auto& [path, kept_content] : kept_bytes) {
        if (std::regex_match(path, session_name)) {
            session = path;
            EXPECT_TRUE(kept_content == new_bytes)
                << path << " does not hold the session: " << kept_content.size() << " bytes for "
                << new_bytes.size() << "; the box: " << box;
        } else {
            EXPECT_TRUE(kept_content == old_bytes) << path << " is not the file as it was";
            EXPECT_NE(path.find(state_folder), std::string::npos) << path;
        }
    }
    EXPECT_EQ(kept.size(), kept_bytes.size()) << "the box names a file that is not there: " << box;
    switch (c.kept) {
        case Kept::kInTheCatalogue:
            EXPECT_TRUE(on_disk == new_bytes) << "the session was not saved";
            EXPECT_FALSE(session) << *session;
            break;
        case Kept::kBeside:
            EXPECT_TRUE(on_disk == old_bytes);
            ASSERT_TRUE(session) << "no session named in the box: " << box;
            EXPECT_EQ(session->rfind(dir + "/", 0), 0u) << *session;
            break;
        case Kept::kInTheStateFolder:
            EXPECT_TRUE(on_disk == old_bytes);
            ASSERT_TRUE(session) << "no session named in the box: " << box;
            EXPECT_NE(session->find(state_folder), std::string::npos) << *session;
            break;
    }
    if (c.hand_edited) {
        ASSERT_EQ(kept.size(), 1u) << "the file as it was is not named: " << box;
    }

    // Nothing half-made is left, and the next start keeps every file beside the catalogue.
    Names beside = BesideFiles(dir);
    std::erase_if(beside, [](const std::string& name) {
        return name == "plein" || name == "remplissage" || name == "lost+found";
    });
    for (const std::string& name : beside) {
        EXPECT_EQ(name.find(".phonodex-"), std::string::npos) << "a temporary file is left";
    }
    EXPECT_EXIT_0(RunAndQuit(dir, file, user));
    Names after = BesideFiles(dir);
    for (const std::string& name : beside) {
        EXPECT_NE(std::find(after.begin(), after.end(), name), after.end())
            << name << " was deleted by the next start";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Storage, DiskLimits,
    ::testing::Values(
        DiskCase{"Ext4AnotherUsersFolderWithAHandEditedFile", "ext4", "", true, kNothing, kNothing,
                 Kept::kInTheCatalogue, "tel qu'il était est conservé dans ", kNoLift},
        DiskCase{"Ext4NoInodeLeft", "ext4", "-N 64", false,
                 [](OwnDisk& disk) {
                     return UseUpInodes(disk.Path()) ? "" : "the inodes cannot be used up";
                 },
                 kNothing, Kept::kInTheCatalogue, "", kNoLift},
        DiskCase{"TmpfsNoInodeLeft", "tmpfs", "nr_inodes=16", false,
                 [](OwnDisk& disk) {
                     return UseUpInodes(disk.Path()) ? "" : "the inodes cannot be used up";
                 },
                 kNothing, Kept::kInTheCatalogue, "", kNoLift},
        DiskCase{"TmpfsAtItsSizeLimit", "tmpfs", "size=160k", false, kNothing, kNothing,
                 Kept::kInTheStateFolder, "Disque plein : liste_cd.txt n'a pas été modifié.",
                 kNoLift},
        DiskCase{"XfsWithTooLittleRoom", "xfs", "", false,
                 [](OwnDisk& disk) {
                     return FillLeaving(disk.Path(), 64 * 1024) ? "" : "the disk cannot be filled";
                 },
                 kNothing, Kept::kInTheStateFolder, "Disque plein", kNoLift},
        DiskCase{"BtrfsWithTooLittleRoom", "btrfs", "", false,
                 [](OwnDisk& disk) {
                     return FillLeaving(disk.Path(), 64 * 1024) ? "" : "the disk cannot be filled";
                 },
                 kNothing, Kept::kInTheStateFolder, "Disque plein", kNoLift},
        DiskCase{"BtrfsQuotaGroupReachedPartWay", "btrfs", "", false,
                 [](OwnDisk& disk) {
                     const std::string mount = Quoted(disk.Path());
                     return Shell("sync && btrfs quota enable " + mount +
                                  " && btrfs quota rescan -w " + mount +
                                  " && btrfs qgroup limit 200k " + mount)
                                ? ""
                                : "btrfs quota groups do not work here";
                 },
                 kNothing, Kept::kInTheStateFolder, "Quota de disque atteint", kNoLift},
        DiskCase{"BtrfsQuotaGroupReachedInPlace", "btrfs", "", false,
                 [](OwnDisk& disk) {
                     const std::string mount = Quoted(disk.Path());
                     if (!Shell("sync && btrfs quota enable " + mount +
                                " && btrfs quota rescan -w " + mount +
                                " && btrfs qgroup limit 200k " + mount)) {
                         return std::string("btrfs quota groups do not work here");
                     }
                     return Chattr("+i", disk.Path());
                 },
                 kNothing, Kept::kInTheStateFolder, "Quota de disque atteint",
                 [](OwnDisk& disk) { Chattr("-i", disk.Path()); }},
        DiskCase{"Ext4RemountedReadOnlyWhileItRuns", "ext4", "", false, kNothing,
                 [](OwnDisk& disk) {
                     return Shell("mount -o remount,ro " + Quoted(disk.Path()))
                                ? ""
                                : "the file system cannot be remounted read-only";
                 },
                 Kept::kInTheStateFolder, "Disque en lecture seule",
                 [](OwnDisk& disk) { Shell("mount -o remount,rw " + Quoted(disk.Path())); }},
        DiskCase{"Ext4ImmutableFile", "ext4", "", false,
                 [](OwnDisk& disk) { return Chattr("+i", disk.File("liste_cd.txt")); }, kNothing,
                 Kept::kBeside, "Fichier protégé contre toute modification (attribut immuable)",
                 [](OwnDisk& disk) { Chattr("-i", disk.File("liste_cd.txt")); }},
        DiskCase{"Ext4AppendOnlyFile", "ext4", "", false,
                 [](OwnDisk& disk) { return Chattr("+a", disk.File("liste_cd.txt")); }, kNothing,
                 Kept::kBeside, "Fichier protégé en ajout seul",
                 [](OwnDisk& disk) { Chattr("-a", disk.File("liste_cd.txt")); }},
        DiskCase{"Ext4ImmutableFolder", "ext4", "", false,
                 [](OwnDisk& disk) { return Chattr("+i", disk.Path()); }, kNothing,
                 Kept::kInTheCatalogue, "", [](OwnDisk& disk) { Chattr("-i", disk.Path()); }},
        DiskCase{"Ext4AppendOnlyFolder", "ext4", "", false,
                 [](OwnDisk& disk) { return Chattr("+a", disk.Path()); }, kNothing,
                 Kept::kInTheCatalogue, "", [](OwnDisk& disk) { Chattr("-a", disk.Path()); }},
        DiskCase{"FuseConnectionLost", "fusefat", "", false, kNothing,
                 [](OwnDisk& disk) {
                     disk.LoseConnection();
                     return std::string();
                 },
                 Kept::kInTheStateFolder, "Connexion au disque perdue",
                 [](OwnDisk& disk) { disk.Reconnect(); }}),
    [](const ::testing::TestParamInfo<DiskCase>& info) { return info.param.name; });

// Temporary files of saves that could not finish: the one that holds a session's list (a
// save refused its name) is kept as a session file and named in a box at the start, the
// one whose bytes the catalogue holds is cleared away, and the next start keeps the kept
// one.
TEST(Storage, ALeftoverThatHoldsASessionIsKeptAndNamedAtTheStart) {
    ScratchDir dir;
    const std::string file = dir.File("liste_cd.txt");
    const std::string bytes = Saved(ReversedCatalogue(50));
    const std::string session = Saved(bytes + kAddedLine);
    WriteBytes(file, bytes);
    WriteBytes(dir.File("liste_cd.txt.phonodex-Ab3xY9"), session);
    WriteBytes(dir.File("liste_cd.txt.phonodex-000000"), bytes.substr(0, 100));
    std::string box;
    {
        Program program(dir.Path(), {}, std::nullopt, {{"PHONODEX_TEST_BOXES", "1"}},
                        PHONODEX_STUCK_PROGRAM);
        ASSERT_TRUE(program.WaitUntilListening()) << program.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the load is done
        EXPECT_EXIT_0(program.Quit());
        box = ReadBytes(program.File("home/boxes.txt"));
    }
    const Names beside = BesideFiles(dir.Path());
    ASSERT_EQ(beside.size(), 1u) << box;
    EXPECT_TRUE(std::regex_match(beside[0], std::regex(R"(liste_cd-session-\d{8}-\d{6}\.txt)")))
        << beside[0];
    EXPECT_TRUE(ReadBytes(dir.File(beside[0])) == session);
    EXPECT_NE(box.find("ne contient pas est conservé dans " + beside[0] + "."), std::string::npos)
        << box;
    EXPECT_EXIT_0(RunAndQuit(dir.Path(), file));
    EXPECT_EQ(BesideFiles(dir.Path()), beside);
}
