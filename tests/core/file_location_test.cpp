// The catalogue file on the disk: anything but a regular file is refused at load and at
// save without blocking and without being touched; a file ending in the journal of an
// interrupted rewrite in place reads as the old or the new catalogue, by the state the
// rewrite had reached; the rewrite in place completes such a journal before its own; the
// files written beside the catalogue never replace one; only the program's own leftover
// temporary files are cleared away, and only those the catalogue holds; a file system
// without modes keeps the rename road. The storage layer's pread is wrapped at link time, so
// that a test can make one read fail.
#include "storage/file_location.h"
#include "storage/file_journal.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/errors.h"
#include "storage/catalogue_file.h"
#include "storage/temporary_file.h"
#include "tests/core/journal_image.h"
#include "tests/core/scratch_files.h"
#include "tests/support/plain_load_and_save.h"

// When set, the next pread fails as a disk that could not read the block would.
std::atomic<bool> g_fail_next_pread{false};

extern "C" {
ssize_t __real_pread(int fd, void* data, std::size_t size, off_t offset);

ssize_t __wrap_pread(int fd, void* data, std::size_t size, off_t offset) {
    if (g_fail_next_pread.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return __real_pread(fd, data, size, offset);
}
}

namespace storage {
namespace {

using namespace catalogue;
using catalogue_test::JournalBuild;
using catalogue_test::JournalOffset;
using catalogue_test::JournalTrailer;
using testing_support::LoadCatalogue;
using testing_support::SaveCatalogue;

using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::RunInChild;
using catalogue_test::ScratchDir;
using catalogue_test::SortedCatalogueBytes;
using catalogue_test::WriteBytes;
using Names = std::vector<std::string>;

const std::string kNotRegular = "liste_cd.txt n'est pas un fichier ordinaire";

// ---- Only regular files ----------------------------------------------------------------

// What a load and a save of `path` did, run in a child with an alarm so that a blocking
// open fails the test instead of hanging it: 0 when both raised NotRegularFileError with
// its message, 1 for another outcome of the load, 2 of the save, 128 + SIGALRM for a hang.
int LoadAndSaveOfNotAFile(const std::string& path) {
    return RunInChild([&path] {
        ::alarm(5);
        try {
            CatalogueList list;
            LoadCatalogue(list, path);
            return 1;
        } catch (const NotRegularFileError& e) {
            if (e.what() != kNotRegular || e.Code() != failure::kNotRegularFile) {
                return 1;
            }
        } catch (...) {
            return 1;
        }
        try {
            CatalogueList list;
            list.Add("UNE LIGNE");
            SaveCatalogue(list, path);
            return 2;
        } catch (const NotRegularFileError& e) {
            return e.what() == kNotRegular ? 0 : 2;
        } catch (...) {
            return 2;
        }
    });
}

struct NotAFile {
    const char* name;
    // Puts the object in place at `path` in `dir`, and returns the path whose kind must
    // not change (the object itself, or where the link leads); empty to skip.
    std::string (*make)(const ScratchDir& dir, const std::string& path);
};

// A character device of our own, as root, with the numbers of /dev/null or /dev/zero: a
// fault replaces this node, never the system's. Without root, the system's own device,
// which an unprivileged fault cannot replace.
std::string LinkToDevice(const ScratchDir& dir, const std::string& path, unsigned minor,
                         const char* system_device) {
    std::string device = system_device;
    if (::geteuid() == 0) {
        device = dir.File("device");
        if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
            return {};
        }
    }
    return ::symlink(device.c_str(), path.c_str()) == 0 ? device : std::string();
}

const NotAFile kNotFiles[] = {
    {"Fifo",
     [](const ScratchDir&, const std::string& path) {
         return ::mkfifo(path.c_str(), 0666) == 0 ? path : std::string();
     }},
    {"Directory",
     [](const ScratchDir&, const std::string& path) {
         return ::mkdir(path.c_str(), 0755) == 0 ? path : std::string();
     }},
    {"Socket",
     [](const ScratchDir&, const std::string& path) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (fd < 0 || path.size() >= sizeof address.sun_path) {
             return std::string();
         }
         path.copy(address.sun_path, path.size());
         const bool bound =
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound ? path : std::string();
     }},
    {"LinkToNull", [](const ScratchDir& dir,
                      const std::string& path) { return LinkToDevice(dir, path, 3, "/dev/null"); }},
    {"LinkToZero", [](const ScratchDir& dir,
                      const std::string& path) { return LinkToDevice(dir, path, 5, "/dev/zero"); }},
    {"LinkToDirectory",
     [](const ScratchDir& dir, const std::string& path) {
         const std::string target = dir.File("data");
         return ::mkdir(target.c_str(), 0755) == 0 && ::symlink("data", path.c_str()) == 0
                    ? target
                    : std::string();
     }},
};

void PrintTo(const NotAFile& c, std::ostream* os) {
    *os << c.name;
}

class NotAFileTest : public testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileTest, IsRefusedAtLoadAndSaveAndLeftAsItIs) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    const std::string object = GetParam().make(dir, path);
    if (object.empty()) {
        GTEST_SKIP() << "cannot make a " << GetParam().name << " here";
    }
    struct stat before {};
    ASSERT_EQ(::lstat(object.c_str(), &before), 0);
    const Names entries = DirectoryEntries(dir.Path());

    EXPECT_EQ(LoadAndSaveOfNotAFile(path), 0);

    struct stat after {};
    ASSERT_EQ(::lstat(object.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(DirectoryEntries(dir.Path()), entries);
}

INSTANTIATE_TEST_SUITE_P(Objects, NotAFileTest, testing::ValuesIn(kNotFiles),
                         [](const testing::TestParamInfo<NotAFile>& info) {
                             return std::string(info.param.name);
                         });

// ---- The journal of a rewrite in place --------------------------------------------------

// The file as a rewrite in place of `old_bytes` by `new_bytes` leaves it at a given point:
// the front (old, partly or wholly new), the Ctrl-Z at the old end, and as much of the
// journal as was written.
struct Interruption {
    const char* name;
    std::size_t front_new;  // bytes of the new content written at the front, SIZE_MAX: all
    std::size_t journal;    // bytes of the journal content written, SIZE_MAX: all
    std::size_t trailer;    // bytes of the trailer written
    bool damage_content;    // a byte of the journal content differs from the new content
    bool reads_new;         // the load gives the new catalogue, else the old
};

constexpr std::size_t kAll = SIZE_MAX;

const Interruption kInterruptions[] = {
    {"CtrlZOnly", 0, 0, 0, false, false},
    {"HalfTheJournal", 0, 1000, 0, false, false},
    {"JournalWithoutTrailer", 0, kAll, 0, false, false},
    {"TornTrailer", 0, kAll, 40, false, false},
    {"TrailerOverDamagedContent", 0, kAll, 48, true, false},
    {"WholeJournalFrontOld", 0, kAll, 48, false, true},
    {"WholeJournalFrontHalfNew", 1500, kAll, 48, false, true},
    {"WholeJournalFrontNew", kAll, kAll, 48, false, true},
};

std::string InterruptedFile(const std::string& old_bytes, const std::string& new_bytes,
                            const Interruption& at, JournalBuild build) {
    const std::uint64_t offset = JournalOffset(old_bytes.size(), new_bytes.size());
    std::string file = old_bytes + "\x1A";
    std::string journal = new_bytes;
    if (at.damage_content) {
        journal[journal.size() / 2] ^= 0x20;
    }
    const std::string trailer = JournalTrailer(new_bytes, offset, build);
    if (at.journal > 0) {
        file.resize(static_cast<std::size_t>(offset), '\0');
        file += journal.substr(0, at.journal);
    }
    if (at.trailer > 0) {
        file += trailer.substr(0, at.trailer);
    }
    const std::size_t front = std::min(at.front_new, new_bytes.size());
    file.replace(0, front, new_bytes, 0, front);
    return file;
}

std::string Loaded(const std::string& path) {
    CatalogueList list;
    LoadCatalogue(list, path);
    return catalogue_test::SavedBytes(list);
}

// Also for the journal that an earlier build, whose trailer had another checksum, left at a
// crash.
TEST(Journal, AnInterruptedRewriteReadsAsTheOldOrTheNewCatalogue) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    const std::string small = SortedCatalogueBytes(40, 1);
    const std::string large = SortedCatalogueBytes(90, 2);
    for (const JournalBuild build : {JournalBuild::kThis, JournalBuild::kEarlier}) {
        for (const auto& [old_bytes, new_bytes] :
             {std::pair{small, large}, std::pair{large, small}}) {
            for (const Interruption& at : kInterruptions) {
                SCOPED_TRACE(std::string(at.name) +
                             (old_bytes.size() < new_bytes.size() ? ", growing" : ", shrinking") +
                             (build == JournalBuild::kThis ? "" : ", earlier build"));
                WriteBytes(path, InterruptedFile(old_bytes, new_bytes, at, build));
                EXPECT_EQ(Loaded(path), at.reads_new ? new_bytes : old_bytes);
            }
        }
    }
}

TEST(Journal, TailsThatOnlyLookLikeATrailerReadByTheNormalRules) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    const std::string content = "B\r\nA\r\n";
    const std::string valid = JournalTrailer(content, 6);
    std::string wrong_sum = valid;
    wrong_sum[47] ^= 1;
    std::string wrong_length = JournalTrailer(content, 7);  // content not right before it
    const std::string cases[] = {
        "Z\r\n" + content + wrong_sum,
        "Z\r\n" + content + wrong_length,
        "Z\r\nY\r\n" + std::string(valid.begin() + 1, valid.end()) + "\r\n",
        std::string(valid),
    };
    for (const std::string& bytes : cases) {
        WriteBytes(path, bytes);
        CatalogueList expected;
        LoadCatalogueFromBytes(expected, bytes);
        EXPECT_EQ(Loaded(path), catalogue_test::SavedBytes(expected));
    }
}

TEST(Journal, ARewriteInPlaceCompletesAnInterruptedOneAndLeavesNoJournal) {
    // Also the journal that an earlier build left.
    for (const JournalBuild build : {JournalBuild::kThis, JournalBuild::kEarlier}) {
        SCOPED_TRACE(build == JournalBuild::kThis ? "this build" : "an earlier build");
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        const std::string old_bytes = SortedCatalogueBytes(90, 1);
        const std::string interrupted = SortedCatalogueBytes(60, 2);
        CatalogueList third;
        LoadCatalogueFromBytes(third, SortedCatalogueBytes(75, 3));
        WriteBytes(path, InterruptedFile(old_bytes, interrupted, kInterruptions[6], build));
        if (catalogue_test::DenyNewFiles(dir.Path()) != 0) {
            GTEST_SKIP() << "the directory cannot be made to refuse new files";
        }
        // A rewrite that the file-size limit refuses still completes the interrupted one first.
        ASSERT_EQ(
            RunInChild([&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{rlim_t{old_bytes.size() + 100}, rlim_t{old_bytes.size() + 100}};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                try {
                    SaveCatalogue(third, path);
                } catch (const FileError& e) {
                    return e.Code();
                }
                return 0;
            }),
            101);
        EXPECT_EQ(ReadBytes(path), interrupted);
        SaveCatalogue(third, path);
        catalogue_test::AllowNewFiles(dir.Path());
        EXPECT_EQ(ReadBytes(path), catalogue_test::SavedBytes(third));
        EXPECT_EQ(DirectoryEntries(dir.Path()), Names{kCatalogueFileName});
    }
}

// A read that fails where the journal is looked for is a failure of the load, never a file
// without a journal: its front may hold a mix of the old and the new lines.
TEST(Journal, AReadThatFailsOnTheJournalFailsTheLoad) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    WriteBytes(path, InterruptedFile(SortedCatalogueBytes(40, 1), SortedCatalogueBytes(90, 2),
                                     kInterruptions[6], JournalBuild::kThis));
    CatalogueList list;
    g_fail_next_pread = true;
    EXPECT_THROW(LoadCatalogue(list, path), FileError);
    EXPECT_FALSE(g_fail_next_pread) << "the load read no journal";
    EXPECT_EQ(list.Count(), 0u);
}

// ---- Files beside the catalogue ---------------------------------------------------------

std::string NameN(int n) {
    return "beside" + std::to_string(n) + ".txt";
}

TEST(Beside, ANewFileNeverReplacesOneAndTakesTheNextName) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    WriteBytes(path, "CATALOGUE\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteBytes(dir.File("beside1.txt"), "TAKEN\r\n");
    ASSERT_EQ(::symlink("nowhere", dir.File("beside2.txt").c_str()), 0);

    EXPECT_EQ(FileLocation(path).CreateBeside(NameN, BytesContent("NEW\r\n")),
              dir.File("beside3.txt"));
    EXPECT_EQ(ReadBytes(dir.File("beside3.txt")), "NEW\r\n");
    EXPECT_EQ(ReadBytes(dir.File("beside1.txt")), "TAKEN\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("beside3.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(FileLocation(path).KeepBeside(NameN, true), dir.File("beside4.txt"));
    EXPECT_EQ(ReadBytes(dir.File("beside4.txt")), "CATALOGUE\r\n");
    EXPECT_EQ(DirectoryEntries(dir.Path()), (Names{"beside1.txt", "beside2.txt", "beside3.txt",
                                                   "beside4.txt", kCatalogueFileName}));
}

// The name a leftover that holds a session is kept under.
std::string KeptName(int n) {
    return "kept" + std::to_string(n) + ".txt";
}

// Only the program's own temporary files are cleared away, and only those whose bytes the
// catalogue holds from its start (a copy or a save cut short, an empty one); one that holds
// anything else (a save that could not take its name) is kept under a name of its own.
TEST(Beside, LeftoverTemporariesAreExactlyTheProgramsOwn) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    WriteBytes(path, "CATALOGUE\r\n");
    const std::string base = std::string(kCatalogueFileName) + std::string(kTemporaryInfix);
    WriteBytes(dir.File(base + "Ab3xY9"), "CATALOGUE\r\n");
    WriteBytes(dir.File(base + "000000"), "CATA");
    WriteBytes(dir.File(base + "zzzzzz"), "");
    WriteBytes(dir.File(base + "SeSs10"), "CATALOGUE\r\nSESSION\r\n");
    const Names kept = {
        base + "Ab3xY",    // too short
        base + "Ab3xY90",  // too long
        base + "Ab-xY9",   // not a letter or digit
        "liste_cd.txt.backup", "autre.txt.phonodex-Ab3xY9",
        base + "DIR123",  // a directory
        base + "LNK123",  // a link
    };
    for (const std::string& name : kept) {
        if (name == base + "DIR123") {
            ASSERT_EQ(::mkdir(dir.File(name).c_str(), 0700), 0);
        } else if (name == base + "LNK123") {
            ASSERT_EQ(::symlink(kCatalogueFileName, dir.File(name).c_str()), 0);
        } else {
            WriteBytes(dir.File(name), "KEEP\r\n");
        }
    }
    EXPECT_EQ(FileLocation(path).KeepLeftoverTemporaries(KeptName),
              std::vector<std::string>{dir.File("kept1.txt")});
    EXPECT_EQ(ReadBytes(dir.File("kept1.txt")), "CATALOGUE\r\nSESSION\r\n");
    Names expected = kept;
    expected.push_back(kCatalogueFileName);
    expected.push_back("kept1.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryEntries(dir.Path()), expected);
    EXPECT_EQ(ReadBytes(path), "CATALOGUE\r\n");
}

// A liste_cd.txt that is a link into another directory: a save that writes beside the link
// (the session's list, or a copy of another program's version) names its temporary file
// after the link, in the link's directory; the save over the file itself, after the file.
// Both kinds are removed, and nothing else.
TEST(Beside, LeftoverTemporariesOfALinkedCatalogueAreRemovedOnBothSides) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("beside").c_str(), 0755), 0);
    WriteBytes(dir.File("real/cd.txt"), "CATALOGUE\r\n");
    const std::string link = dir.File("beside/liste_cd.txt");
    ASSERT_EQ(::symlink("../real/cd.txt", link.c_str()), 0);
    const std::string infix(kTemporaryInfix);
    WriteBytes(dir.File("real/cd.txt" + infix + "Ab3xY9"), "CATALOGUE");
    WriteBytes(dir.File("beside/liste_cd.txt" + infix + "Ab3xY9"), "CATALOGUE\r\n");
    WriteBytes(dir.File("beside/cd.txt" + infix + "Ab3xY9"), "KEEP\r\n");
    EXPECT_EQ(FileLocation(link).KeepLeftoverTemporaries(KeptName), std::vector<std::string>{});
    EXPECT_EQ(DirectoryEntries(dir.File("real")), Names{"cd.txt"});
    EXPECT_EQ(DirectoryEntries(dir.File("beside")),
              (Names{"cd.txt" + infix + "Ab3xY9", "liste_cd.txt"}));
    EXPECT_EQ(ReadBytes(link), "CATALOGUE\r\n");
}

}  // namespace
}  // namespace storage

namespace storage {
namespace {

using namespace catalogue;
using testing_support::LoadCatalogue;
using testing_support::SaveCatalogue;

// A file system without modes (the FUSE FAT, whose fchmod fails with ENOSYS even to the mode
// the file has, and which has no extended attributes): nothing of the old file differs from
// what a new one gets, so the save takes the rename road, not the rewrite in place.
TEST(Roads, AFileSystemWithoutModesStillRenamesANewFileIntoPlace) {
    if (::geteuid() != 0 || std::system("command -v fusefat >/dev/null 2>&1") != 0 ||
        ::access("/dev/fuse", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "the FUSE FAT needs root, fusefat (scripts/setup.sh test installs it) "
                        "and /dev/fuse";
    }
    ScratchDir dir;
    const std::string image = dir.File("fat.img");
    const std::string mount = dir.File("fat");
    ASSERT_EQ(::mkdir(mount.c_str(), 0755), 0);
    if (std::system(("truncate -s 16M '" + image + "' && PATH=$PATH:/sbin mkfs.vfat '" + image +
                     "' >/dev/null 2>&1 && fusefat -o rw+ '" + image + "' '" + mount +
                     "' >/dev/null 2>&1")
                        .c_str()) != 0) {
        GTEST_SKIP() << "fusefat could not mount a FAT image made by mkfs.vfat";
    }
    const std::string path = mount + "/liste_cd.txt";
    WriteBytes(path, "OLD\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const FileLocation::Road road = FileLocation(path).Replace(BytesContent("NEW\r\n"));
    const std::string bytes = ReadBytes(path);
    const Names entries = DirectoryEntries(mount);
    std::system(("fusermount -u '" + mount + "'").c_str());
    EXPECT_EQ(road, FileLocation::Road::kRenamed);
    EXPECT_EQ(bytes, "NEW\r\n");
    EXPECT_EQ(entries, Names{kCatalogueFileName});
}

}  // namespace
}  // namespace storage
