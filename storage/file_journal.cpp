#include "storage/file_journal.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue/errors.h"
#include "storage/content.h"
#include "storage/posix_io.h"

namespace storage {

using namespace catalogue;

namespace {

constexpr char kJournalMagic[16] = {'\x1A', 'P', 'h', 'o', 'n', 'o', 'd', 'e',
                                    'x',    'J', 'o', 'u', 'r', 'n', 'a', 'l'};
// The trailer: its magic text, the content's offset and length, the content's checksum and
// the trailer's own checksum, as eight-byte little-endian words. Its magic tells the
// checksum: ContentHash for the trailers written now; the magic of the journal's start for
// those that earlier builds wrote with a 64-bit FNV-1a checksum, still read, so that a
// journal that such a build left at a crash is completed by this one.
constexpr char kTrailerMagic[16] = {'\x1A', 'P', 'h', 'o', 'n', 'o', 'd', 'e',
                                    'x',    'J', 'r', 'n', 'l', 'H', '6', '4'};
constexpr std::size_t kTrailerSize = 48;
constexpr std::size_t kTrailerChecked = kTrailerSize - 8;  // what its checksum covers
constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kGapUnit = 256 * 1024;  // room for a copy-on-write disk's own rounding

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

void PutWord(char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<char>(value >> (8 * i));
    }
}

std::uint64_t GetWord(const char* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(at[i]);
    }
    return value;
}

// The checksum of the trailers that earlier builds wrote: 64-bit FNV-1a. Raises nothing.
std::uint64_t EarlierChecksum(std::string_view bytes) noexcept {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

// The checksum that the trailer `magic` stands for, over `bytes` whole. Raises nothing.
using Checksum = std::uint64_t (*)(std::string_view bytes) noexcept;

struct JournalPlace {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t checksum;
    Checksum checksum_of;
};

// Where the journal lies when the file of `size` bytes ends in a valid trailer. Raises
// FileError when the file cannot be read there.
std::optional<JournalPlace> ValidTrailer(int fd, std::uint64_t size) {
    if (size < kTrailerSize) {
        return std::nullopt;
    }
    char trailer[kTrailerSize];
    if (!ReadExactlyAt(fd, trailer, sizeof trailer, size - kTrailerSize)) {
        return std::nullopt;
    }
    Checksum checksum_of = nullptr;
    if (std::memcmp(trailer, kTrailerMagic, sizeof kTrailerMagic) == 0) {
        checksum_of = HashOf;
    } else if (std::memcmp(trailer, kJournalMagic, sizeof kJournalMagic) == 0) {
        checksum_of = EarlierChecksum;
    }
    if (checksum_of == nullptr || GetWord(trailer + kTrailerChecked) !=
                                      checksum_of(std::string_view(trailer, kTrailerChecked))) {
        return std::nullopt;
    }
    const JournalPlace place{GetWord(trailer + 16), GetWord(trailer + 24), GetWord(trailer + 32),
                             checksum_of};
    // The content lies right before the trailer, and after its own place at the front.
    if (place.offset < 1 || place.length > place.offset || place.offset > size - kTrailerSize ||
        place.length != size - kTrailerSize - place.offset) {
        return std::nullopt;
    }
    return place;
}

// True when the file of `size` bytes ends in the journal's magic text as far as it reached
// the disk before a power cut: each of its last bytes is the magic's own or NUL (a size
// grown before the bytes that grew it reads as NUL). Raises FileError when the file cannot
// be read there.
bool EndsInUnflushedMagic(int fd, std::uint64_t size) {
    char tail[sizeof kJournalMagic];
    if (size < sizeof tail || !ReadExactlyAt(fd, tail, sizeof tail, size - sizeof tail)) {
        return false;
    }
    for (std::size_t i = 0; i < sizeof tail; ++i) {
        if (tail[i] != kJournalMagic[i] && tail[i] != '\0') {
            return false;
        }
    }
    return true;
}

// Reserves `length` bytes from `offset` on, so that later writes there cannot find the disk
// full; where the file system cannot reserve, checks that the free space holds them.
// Raises FileError 101 when they do not fit.
void ReserveSpace(int fd, std::uint64_t offset, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    if (::fallocate(fd, 0, static_cast<off_t>(offset), static_cast<off_t>(length)) == 0) {
        return;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        RaiseForErrno(true);
    }
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) {
        return;  // nothing to go by: the writes report a full disk themselves
    }
    const std::uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    const std::uint64_t free_bytes = blocks * fs.f_frsize;
    if (free_bytes < length + length / 64 + 64 * 1024) {  // with room for the map
        throw FileError(failure::kDiskFull);
    }
}

// True when some of the first `length` bytes of the file share their blocks with another
// file (a reflinked copy, a snapshot): rewriting them needs new blocks. Raises nothing; a
// file system that cannot tell shares nothing.
bool SharesBlocks(int fd, std::uint64_t length) {
    constexpr std::size_t kExtents = 32;
    std::vector<char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    std::uint64_t start = 0;
    while (start < length) {
        std::fill(buffer.begin(), buffer.end(), '\0');
        auto* map = reinterpret_cast<fiemap*>(buffer.data());
        map->fm_start = start;
        map->fm_length = length - start;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) {
            return false;
        }
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                return true;
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0 ||
                extent.fe_logical + extent.fe_length <= start) {
                return false;
            }
            start = extent.fe_logical + extent.fe_length;
        }
    }
    return false;
}

// True when the file system writes the rewritten blocks of the file's first `length` bytes
// elsewhere (copy on write), so that rewriting them needs as much free room as they take:
// btrfs but for a file marked to be rewritten in place, ZFS, bcachefs, and any file system
// where the blocks are shared with another file. Raises nothing.
bool RewriteNeedsNewBlocks(int fd, std::uint64_t length) {
    constexpr long kBtrfs = 0x9123683E;
    constexpr long kZfs = 0x2FC12FC1;
    constexpr long kBcachefs = 0xCA451A4E;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0) {
        const long type = static_cast<long>(fs.f_type);
        if (type == kZfs || type == kBcachefs) {
            return true;
        }
        int flags = 0;
        if (type == kBtrfs &&
            (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_NOCOW_FL) == 0)) {
            return true;
        }
    }
    return SharesBlocks(fd, length);
}

// Lets go of the reserved blocks from `offset` on, so that the rewrite of the front can
// have them; on a copy-on-write file system the freed blocks are free only once its
// transaction is committed, which syncfs does. Raises nothing: a rewrite that then finds
// the disk full reports it itself.
void ReleaseSpace(int fd, std::uint64_t offset, std::uint64_t length) {
    if (length > 0 && ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                  static_cast<off_t>(offset), static_cast<off_t>(length)) == 0) {
        ::syncfs(fd);
    }
}

// Puts `content` at the front of the file, a Ctrl-Z right after it, and cuts the file to
// it, each flushed before the next: what a rewrite whose journal is on the disk has left to
// do. The Ctrl-Z goes only after the content is on the disk, so that a plain reader never
// sees it after a mix of old and new lines; the size shrinks only after both.
void RewriteFront(int fd, const Content& content) {
    WriteContentAt(fd, content, 0);
    FlushToDisk(fd);
    WriteAllAt(fd, "\x1A", content.Size());
    FlushToDisk(fd);
    if (::ftruncate(fd, static_cast<off_t>(content.Size())) != 0) {
        RaiseForErrno(true);
    }
    FlushToDisk(fd);
}

// The trailer of a content of `length` bytes at `offset` whose ContentHash is `checksum`.
std::string TrailerOf(std::uint64_t checksum, std::uint64_t length, std::uint64_t offset) {
    std::string trailer(kTrailerSize, '\0');
    std::memcpy(trailer.data(), kTrailerMagic, sizeof kTrailerMagic);
    PutWord(trailer.data() + 16, offset);
    PutWord(trailer.data() + 24, length);
    PutWord(trailer.data() + 32, checksum);
    PutWord(trailer.data() + kTrailerChecked,
            HashOf(std::string_view(trailer.data(), kTrailerChecked)));
    return trailer;
}

// Where the journal's content starts: after the magic text at the old end and after the
// new content's own place and the Ctrl-Z that follows it.
std::uint64_t JournalOffset(std::uint64_t old_size, std::uint64_t new_size) noexcept {
    return std::max(old_size + sizeof kJournalMagic, new_size + 1);
}

// The content of the valid journal the file of `size` bytes ends in; false when it ends in
// none. Raises OutOfMemoryError, and FileError when it cannot be read.
bool ReadValidJournal(int fd, std::uint64_t size, ByteBlock& content) {
    const std::optional<JournalPlace> place = ValidTrailer(fd, size);
    if (!place) {
        return false;
    }
    ByteBlock bytes = Allocate(static_cast<std::size_t>(place->length) + 1);
    const std::size_t length = static_cast<std::size_t>(place->length);
    if (!ReadExactlyAt(fd, bytes.Data(), length, place->offset) ||
        place->checksum_of(std::string_view(bytes.Data(), length)) != place->checksum) {
        return false;
    }
    bytes.SetSize(length);
    content = std::move(bytes);
    return true;
}

}  // namespace

bool ReadJournal(int fd, std::uint64_t size, ByteBlock& content) {
    if (ReadValidJournal(fd, size, content)) {
        return true;
    }
    if (!EndsInUnflushedMagic(fd, size)) {
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(size - sizeof kJournalMagic);
    ByteBlock bytes = Allocate(length + 1);
    if (!ReadExactlyAt(fd, bytes.Data(), length, 0)) {
        return false;
    }
    bytes.SetSize(length);
    content = std::move(bytes);
    return true;
}

void RewriteInPlace(int fd, std::uint64_t size, const Content& content) {
    std::uint64_t old_size = size;
    {
        // A rewrite that was interrupted after its journal was written is completed first,
        // so that the file's front is its whole catalogue again before a new journal; one
        // cut before its magic text was on the disk loses what it had added.
        ByteBlock journal;
        if (ReadValidJournal(fd, old_size, journal)) {
            RewriteFront(fd, BytesContent(journal.View()));
            old_size = journal.Size();
        } else if (EndsInUnflushedMagic(fd, old_size)) {
            old_size -= sizeof kJournalMagic;
            if (::ftruncate(fd, static_cast<off_t>(old_size)) != 0) {
                RaiseForErrno(true);
            }
            FlushToDisk(fd);
        }
    }
    const std::uint64_t new_size = content.Size();
    // Where rewriting the front needs new blocks, as many as it rewrites are reserved too,
    // in a gap of their own before the journal's content, and given back just before.
    const std::uint64_t front_end = JournalOffset(old_size, new_size);
    const bool copy_on_write = RewriteNeedsNewBlocks(fd, std::min(old_size, new_size + 1));
    const std::uint64_t gap_at = copy_on_write ? RoundUp(front_end, kBlock) : front_end;
    const std::uint64_t gap = copy_on_write ? RoundUp(new_size + 1, kGapUnit) + kGapUnit : 0;
    const std::uint64_t offset = gap_at + gap;
    const std::uint64_t end = offset + new_size + kTrailerSize;
    CheckFileSizeLimit(end);

    // 1. The journal: its magic text, which starts with a Ctrl-Z, at the old end, flushed on
    //    its own, so that from then on the file reads as the old catalogue to every reader
    //    whatever else reaches the disk; then the space reserved, the new content and the
    //    trailer after it, flushed.
    try {
        WriteAllAt(fd, std::string_view(kJournalMagic, sizeof kJournalMagic), old_size);
        FlushToDisk(fd);
        ReserveSpace(fd, gap_at, gap);
        ReserveSpace(fd, old_size + sizeof kJournalMagic,
                     gap_at - (old_size + sizeof kJournalMagic));
        ReserveSpace(fd, offset, end - offset);
        ContentHash checksum;
        WriteContentAt(fd, content, offset,
                       [&checksum](std::string_view piece) { checksum.Update(piece); });
        WriteAllAt(fd, TrailerOf(checksum.Value(), new_size, offset), offset + new_size);
        FlushToDisk(fd);
    } catch (...) {
        if (::ftruncate(fd, static_cast<off_t>(old_size)) == 0) {
            ::fsync(fd);
        }
        throw;
    }
    // 2. The new content at the front, and a Ctrl-Z right after it once it is on the disk:
    //    from the journal on, the file reads as the new catalogue to Phonodex, and from the
    //    Ctrl-Z on to any reader of the format. 3. The journal cut off.
    ReleaseSpace(fd, gap_at, gap);
    try {
        RewriteFront(fd, content);
    } catch (const FileError& e) {
        // A copy-on-write disk frees the blocks a first try replaced only once it commits.
        if (e.Code() != failure::kDiskFull || !copy_on_write) {
            throw;
        }
        ::syncfs(fd);
        RewriteFront(fd, content);
    }
}

bool IsJournalStart(std::string_view bytes) noexcept {
    return bytes.substr(0, sizeof kJournalMagic) ==
           std::string_view(kJournalMagic, sizeof kJournalMagic);
}

}  // namespace storage
