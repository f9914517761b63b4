#include "storage/file_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "catalogue/errors.h"
#include "storage/posix_io.h"

namespace catalogue {

namespace {

constexpr char kJournalMagic[16] = {'\x1A', 'P', 'h', 'o', 'n', 'o', 'd', 'e',
                                    'x',    'J', 'o', 'u', 'r', 'n', 'a', 'l'};
constexpr std::size_t kTrailerChecked = kJournalTrailerSize - 8;  // what its checksum covers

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

struct JournalPlace {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t checksum;
};

// Where the journal lies when the file of `size` bytes ends in a valid trailer.
std::optional<JournalPlace> ValidTrailer(int fd, std::uint64_t size) {
    if (size < kJournalTrailerSize) {
        return std::nullopt;
    }
    char trailer[kJournalTrailerSize];
    if (!ReadExactlyAt(fd, trailer, sizeof trailer, size - kJournalTrailerSize) ||
        std::memcmp(trailer, kJournalMagic, sizeof kJournalMagic) != 0 ||
        GetWord(trailer + kTrailerChecked) !=
            Checksum64(std::string_view(trailer, kTrailerChecked))) {
        return std::nullopt;
    }
    const JournalPlace place{GetWord(trailer + 16), GetWord(trailer + 24), GetWord(trailer + 32)};
    // The content lies right before the trailer, and after its own place at the front.
    if (place.offset < 1 || place.length > place.offset ||
        place.offset > size - kJournalTrailerSize ||
        place.length != size - kJournalTrailerSize - place.offset) {
        return std::nullopt;
    }
    return place;
}

// Reserves the bytes from `offset` on, so that later writes there cannot find the disk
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
    const std::uint64_t needed = length + length / 64 + 64 * 1024;  // with room for the map
    if (free_bytes < needed) {
        throw FileError(failure::kDiskFull);
    }
}

// Moves the journal's content to the front and cuts the file to it: what an interrupted
// rewrite had still to do.
void CompleteJournal(int fd, const ByteBlock& journal) {
    WriteAllAt(fd, journal.View(), 0);
    FlushToDisk(fd);
    if (::ftruncate(fd, static_cast<off_t>(journal.Size())) != 0) {
        RaiseForErrno(true);
    }
    FlushToDisk(fd);
}

std::string TrailerOf(std::uint64_t checksum, std::uint64_t length, std::uint64_t offset) {
    std::string trailer(kJournalTrailerSize, '\0');
    std::memcpy(trailer.data(), kJournalMagic, sizeof kJournalMagic);
    PutWord(trailer.data() + 16, offset);
    PutWord(trailer.data() + 24, length);
    PutWord(trailer.data() + 32, checksum);
    PutWord(trailer.data() + kTrailerChecked,
            Checksum64(std::string_view(trailer.data(), kTrailerChecked)));
    return trailer;
}

JournalStepHook g_step_hook = nullptr;

void Step(int step) {
    if (g_step_hook != nullptr) {
        g_step_hook(step);
    }
}

}  // namespace

bool ReadJournal(int fd, std::uint64_t size, ByteBlock& content) {
    const std::optional<JournalPlace> place = ValidTrailer(fd, size);
    if (!place) {
        return false;
    }
    ByteBlock bytes = Allocate(static_cast<std::size_t>(place->length) + 1);
    const std::size_t length = static_cast<std::size_t>(place->length);
    if (!ReadExactlyAt(fd, bytes.Data(), length, place->offset) ||
        Checksum64(std::string_view(bytes.Data(), length)) != place->checksum) {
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
        // so that the file's front is its whole catalogue again before a new journal.
        ByteBlock journal;
        if (ReadJournal(fd, old_size, journal)) {
            CompleteJournal(fd, journal);
            old_size = journal.Size();
        }
    }
    const std::uint64_t new_size = content.Size();
    const std::uint64_t offset = JournalOffset(old_size, new_size);
    const std::uint64_t end = offset + new_size + kJournalTrailerSize;
    CheckFileSizeLimit(end);

    // 1. The journal: its magic text, which starts with a Ctrl-Z, at the old end, so that
    //    the file still reads as the old catalogue and what follows is known for the
    //    program's own, the space reserved, then the new content and the trailer after it.
    try {
        WriteAllAt(fd, std::string_view(kJournalMagic, sizeof kJournalMagic), old_size);
        ReserveSpace(fd, old_size + sizeof kJournalMagic, end - (old_size + sizeof kJournalMagic));
        std::uint64_t checksum = kChecksumStart;
        WriteContentAt(fd, content, offset, [&checksum](std::string_view piece) {
            checksum = Checksum64(piece, checksum);
        });
        WriteAllAt(fd, TrailerOf(checksum, new_size, offset), offset + new_size);
        FlushToDisk(fd);
    } catch (...) {
        if (::ftruncate(fd, static_cast<off_t>(old_size)) == 0) {
            ::fsync(fd);
        }
        throw;
    }
    Step(1);
    // 2. The new content at the front, and a Ctrl-Z right after it, before the journal's
    //    place: from here on the file reads as the new catalogue, to Phonodex through the
    //    journal and to any reader of the format up to the Ctrl-Z.
    WriteContentAt(fd, content, 0);
    WriteAllAt(fd, "\x1A", new_size);
    FlushToDisk(fd);
    Step(2);
    // 3. The journal cut off.
    if (::ftruncate(fd, static_cast<off_t>(new_size)) != 0) {
        RaiseForErrno(true);
    }
    FlushToDisk(fd);
}

std::uint64_t JournalOffset(std::uint64_t old_size, std::uint64_t new_size) noexcept {
    return std::max(old_size + sizeof kJournalMagic, new_size + 1);
}

bool IsJournalStart(std::string_view bytes) noexcept {
    return bytes.substr(0, sizeof kJournalMagic) ==
           std::string_view(kJournalMagic, sizeof kJournalMagic);
}

std::string JournalTrailer(std::string_view content, std::uint64_t offset) {
    return TrailerOf(Checksum64(content), content.size(), offset);
}

std::uint64_t Checksum64(std::string_view bytes, std::uint64_t hash) noexcept {
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

void SetJournalStepHook(JournalStepHook hook) noexcept {
    g_step_hook = hook;
}

}  // namespace catalogue
