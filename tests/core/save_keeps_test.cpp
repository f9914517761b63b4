// What a save keeps of the file it replaces, and what the exit keeps beside it: the owner,
// group, mode, ACL and extended attributes of the file and its other names (hard links); the
// file as it was when the load left some of its bytes out; and, on the rewrite in place, a
// Ctrl-Z right after the new front, so that a reader of the format sees the new catalogue
// before the journal is cut (the cut, the storage layer's ftruncate, is wrapped at link time
// so that the test can make it fail).
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/line_reader.h"
#include "catalogue/text.h"
#include "storage/catalogue_file.h"
#include "storage/catalogue_session.h"
#include "storage/content.h"
#include "storage/file_journal.h"
#include "tests/core/reference_load.h"
#include "tests/core/scratch_files.h"
#include "tests/support/plain_load_and_save.h"

// When set, the next ftruncate fails as a disk that stopped answering would.
std::atomic<bool> g_fail_next_cut{false};

extern "C" {
int __real_ftruncate(int fd, off_t length);

int __wrap_ftruncate(int fd, off_t length) {
    if (g_fail_next_cut.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return __real_ftruncate(fd, length);
}
}

namespace storage {
namespace {

using namespace catalogue;
using testing_support::LoadCatalogue;
using testing_support::SaveCatalogue;

using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::RunInChild;
using catalogue_test::ScratchDir;
using catalogue_test::SortedCatalogueBytes;
using catalogue_test::WriteBytes;
using Names = std::vector<std::string>;
using namespace std::string_literals;

const Text kAbba = BuildEntryLine("ABBA", "GOLD", "1992", 2);
const Text kClash = BuildEntryLine("CLASH", "LONDON CALLING", "1979", 0);

struct stat StatusOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw std::runtime_error("no file " + path);
    }
    return st;
}

// The value of an extended attribute, or "<none>".
std::string Attribute(const std::string& path, const char* name) {
    std::vector<char> value(4096);
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? "<none>" : std::string(value.data(), static_cast<std::size_t>(n));
}

// An access ACL in the kernel's form: the owner and `user` read and write, the owning group
// reads, the others nothing (mode 0660 as ls shows it, the group's own entry r--).
std::string AclGivingUserReadWrite(std::uint32_t user) {
    std::string acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            acl.push_back(static_cast<char>(value >> (8 * i)));
        }
    };
    put(2, 4);  // version
    const std::uint32_t kUndefined = 0xFFFFFFFF;
    for (const auto& [tag, perm, id] :
         std::vector<std::array<std::uint32_t, 3>>{{0x01, 6, kUndefined},
                                                   {0x02, 6, user},
                                                   {0x04, 4, kUndefined},
                                                   {0x10, 6, kUndefined},
                                                   {0x20, 0, kUndefined}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return acl;
}

// ---- Owner, group, mode, ACL and attributes ---------------------------------------------

TEST(SaveKeeps, TheAclAndTheAttributesOfTheFile) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    WriteBytes(path, kClash + "\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string acl = AclGivingUserReadWrite(catalogue_test::kNobody);
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(path.c_str(), "user.phonodex.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no ACL or user attributes here: " << std::strerror(errno);
    }
    const struct stat before = StatusOf(path);
    const std::string acl_before = Attribute(path, "system.posix_acl_access");
    CatalogueList list;
    list.Add(kAbba);
    list.Add(kClash);
    SaveCatalogue(list, path);
    EXPECT_EQ(ReadBytes(path), kAbba + "\r\n" + kClash + "\r\n");
    const struct stat after = StatusOf(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl_before) << "the ACL entry is gone";
    EXPECT_EQ(Attribute(path, "user.phonodex.note"), "kept");
    EXPECT_EQ(DirectoryEntries(dir.Path()), Names{kCatalogueFileName});
}

// A shared catalogue in a setgid directory, owned by another user and writable by the
// group: a member of the group who saves it may not give a new file away, so the file is
// rewritten in place and stays its owner's.
TEST(SaveKeeps, TheOwnerOfAFileThatAGroupMemberSaves) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making the owner and the group member needs root";
    }
    constexpr uid_t kOwner = 4242;
    constexpr gid_t kGroup = 4242;
    constexpr uid_t kMember = 4343;
    ScratchDir scratch;
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    const std::string shared = scratch.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    const std::string path = shared + "/" + kCatalogueFileName;
    WriteBytes(path, kClash + "\r\n");
    ASSERT_EQ(::chown(path.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    const ino_t inode = StatusOf(path).st_ino;
    const int status = RunInChild([&] {
        const gid_t groups[] = {kGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0) {
            return 90;
        }
        CatalogueList list;
        LoadCatalogue(list, path);
        list.Add(kAbba);
        SaveCatalogue(list, path);
        return 0;
    });
    ASSERT_EQ(status, 0);
    const struct stat after = StatusOf(path);
    EXPECT_EQ(after.st_uid, kOwner) << "the group member became the owner";
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(ReadBytes(path), kAbba + "\r\n" + kClash + "\r\n");
    EXPECT_EQ(DirectoryEntries(shared), Names{kCatalogueFileName});
}

// ---- Other names ------------------------------------------------------------------------

TEST(SaveKeeps, TheOtherNamesOfTheFile) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    const std::string other = dir.File("disques.txt");
    WriteBytes(path, kClash + "\r\n");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    CatalogueList list;
    list.Add(kAbba);
    SaveCatalogue(list, path);
    EXPECT_EQ(ReadBytes(path), kAbba + "\r\n");
    EXPECT_EQ(ReadBytes(other), kAbba + "\r\n") << "the two names diverged";
    EXPECT_EQ(StatusOf(path).st_ino, StatusOf(other).st_ino);
    EXPECT_EQ(StatusOf(path).st_nlink, 2u);
    EXPECT_EQ(DirectoryEntries(dir.Path()), (Names{"disques.txt", kCatalogueFileName}));
}

// ---- An edit hidden by the clock --------------------------------------------------------

TEST(ContentHash, TheSameBytesHowEverCutAndAnyChangeTold) {
    const std::string bytes = SortedCatalogueBytes(300);
    const std::uint64_t whole = HashOf(bytes);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{32}, std::size_t{33}, std::size_t{4096}}) {
        ContentHash hash;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            hash.Update(std::string_view(bytes).substr(at, piece));
        }
        EXPECT_EQ(hash.Value(), whole) << "pieces of " << piece;
    }
    for (const std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
        std::string changed = bytes;
        changed[at] ^= 0x01;
        EXPECT_NE(HashOf(changed), whole) << "byte " << at;
    }
    EXPECT_NE(HashOf(bytes + '\0'), whole);
    EXPECT_NE(HashOf(""), HashOf(std::string(1, '\0')));
}

// ---- Bytes the load left out ------------------------------------------------------------

struct DroppedBytes {
    const char* name;
    std::string bytes;
    bool kept_beside;  // the file as it was is kept beside before the save
};

const DroppedBytes kDroppedBytes[] = {
    {"AfterACtrlZ", kAbba + "\r\n\x1A" + "RANDOM BYTES\r\n", true},
    {"PastThe255thByteOfALine", kAbba + "\r\n" + std::string(300, 'X') + "\r\n", true},
    {"AfterANul", kAbba + "\r\n" + "AB"s + '\0' + "CD\r\n", true},
    {"InARepeatedLine", kAbba + "\r\n" + kAbba + "\r\n", true},
    {"NoneInAFileAsTheProgramSavesIt", kAbba + "\r\n" + kClash + "\r\n", false},
    {"NoneInLinesOutOfOrderWithOtherEnds", kClash + "\n" + kAbba + "\r", false},
    {"NoneForACtrlZThatEndsTheFile", kAbba + "\r\n\x1A", false},
};

void PrintTo(const DroppedBytes& c, std::ostream* os) {
    *os << c.name;
}

class DroppedBytesTest : public testing::TestWithParam<DroppedBytes> {};

TEST_P(DroppedBytesTest, TheFileAsItWasIsKeptBesideBeforeTheSave) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    WriteBytes(path, GetParam().bytes);
    CatalogueSession session(path);
    CatalogueList list;
    session.Load(list);
    const ExitSave save = session.SaveAtExit(list);
    EXPECT_EQ(save.outcome, ExitSave::Outcome::kSaved);
    EXPECT_EQ(ReadBytes(path), catalogue_test::SavedBytes(list));
    if (!GetParam().kept_beside) {
        EXPECT_EQ(save.original_path, "");
        EXPECT_EQ(ExitSaveMessage(save), "");
        EXPECT_EQ(DirectoryEntries(dir.Path()), Names{kCatalogueFileName});
        return;
    }
    ASSERT_NE(save.original_path, "");
    EXPECT_EQ(save.original_path.rfind(dir.File("liste_cd-original-"), 0), 0u);
    EXPECT_EQ(ReadBytes(save.original_path), GetParam().bytes);
    EXPECT_NE(ExitSaveMessage(save).find(save.original_path), std::string::npos);
    EXPECT_EQ(DirectoryEntries(dir.Path()).size(), 2u);
    // The file the session wrote leads to no second one.
    EXPECT_EQ(session.SaveAtExit(list).original_path, "");
    CatalogueSession next(path);
    next.Load(list);
    EXPECT_EQ(next.SaveAtExit(list).original_path, "");
    EXPECT_EQ(DirectoryEntries(dir.Path()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Files, DroppedBytesTest, testing::ValuesIn(kDroppedBytes),
                         [](const testing::TestParamInfo<DroppedBytes>& info) {
                             return std::string(info.param.name);
                         });

// On the rewrite in place the original is a copy: a second name would be rewritten too.
TEST(SaveKeeps, TheOriginalOfAFileRewrittenInPlaceAsACopy) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    const std::string bytes = kAbba + "\r\n\x1A" + "RANDOM BYTES";
    WriteBytes(path, bytes);
    ASSERT_EQ(::link(path.c_str(), dir.File("disques.txt").c_str()), 0);
    CatalogueSession session(path);
    CatalogueList list;
    session.Load(list);
    const ExitSave save = session.SaveAtExit(list);
    ASSERT_NE(save.original_path, "");
    EXPECT_EQ(ReadBytes(save.original_path), bytes);
    EXPECT_EQ(ReadBytes(path), kAbba + "\r\n");
    EXPECT_EQ(ReadBytes(dir.File("disques.txt")), kAbba + "\r\n");
}

// ---- The rewrite in place seen from outside ---------------------------------------------

TEST(SaveKeeps, ACtrlZAfterTheNewFrontBeforeTheCut) {
    for (const bool grows : {false, true}) {
        SCOPED_TRACE(grows ? "the catalogue grows" : "the catalogue shrinks");
        ScratchDir dir;
        const std::string path = dir.File(kCatalogueFileName);
        const std::string old_bytes = SortedCatalogueBytes(grows ? 50 : 200, 1);
        WriteBytes(path, old_bytes);
        ASSERT_EQ(::link(path.c_str(), dir.File("disques.txt").c_str()), 0);  // in place
        CatalogueList list;
        LoadCatalogueFromBytes(list, SortedCatalogueBytes(grows ? 200 : 50, 2));
        g_fail_next_cut = true;  // the first cut of the rewrite is the journal's
        EXPECT_THROW(SaveCatalogue(list, path), FileError);
        ASSERT_FALSE(g_fail_next_cut);
        const std::string raw = ReadBytes(path);
        ASSERT_GT(raw.size(), catalogue_test::SavedBytes(list).size())
            << "the journal is still there";
        // A reader of the format stops at the first Ctrl-Z and sees the new catalogue.
        std::string seen;
        for (const Text& line : catalogue_test::ReadLines(raw)) {
            seen += line + "\r\n";
        }
        EXPECT_EQ(seen, catalogue_test::SavedBytes(list));
        CatalogueList loaded;
        LoadCatalogue(loaded, path);
        EXPECT_EQ(catalogue_test::SavedBytes(loaded), catalogue_test::SavedBytes(list));
    }
}

}  // namespace
}  // namespace storage
