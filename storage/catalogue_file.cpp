#include "storage/catalogue_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "catalogue/errors.h"
#include "storage/content.h"
#include "storage/file_journal.h"
#include "storage/posix_io.h"

namespace storage {

using namespace catalogue;

namespace {

// Reads everything the file holds from its start into `bytes`; `size` is the expected
// number of bytes. Raises FileError for a read that fails, with what was read before it in
// `bytes`, and OutOfMemoryError.
void ReadWhole(int fd, std::size_t size, ByteBlock& bytes) {
    // One byte more than expected, so that the read that finds the end has room.
    bytes = Allocate(size > 0 ? size + 1 : 64 * 1024);
    for (;;) {
        if (bytes.Size() == bytes.Capacity()) {
            ByteBlock more = Allocate(2 * bytes.Capacity());
            std::memcpy(more.Data(), bytes.Data(), bytes.Size());
            more.SetSize(bytes.Size());
            bytes = std::move(more);
        }
        const ssize_t got =
            ::read(fd, bytes.Data() + bytes.Size(), bytes.Capacity() - bytes.Size());
        if (got > 0) {
            bytes.SetSize(bytes.Size() + static_cast<std::size_t>(got));
        } else if (got == 0) {
            return;
        } else if (errno != EINTR) {
            RaiseForErrno(false);
        }
    }
}

// From this size on, a file is read a piece at a time and its start given to the load as
// soon as it holds twice as many line breaks as the list takes lines (so that it holds at
// least as many lines), then twice as many again, and so on: a file of far more lines than
// the list can take is refused once the lines it takes are read, not after the whole file.
constexpr std::size_t kReadInPieces = std::size_t{256} << 20;
constexpr std::size_t kPiece = std::size_t{64} << 20;

// ReadWhole for a large file; raises ListInsertError (with the list holding what the load
// takes) once the start read holds more lines than the list takes.
void ReadInPieces(int fd, std::size_t size, ByteBlock& bytes, CatalogueList& list) {
    // The memory is faulted in as it is read into: only the start may ever be.
    bytes = Allocate(size + 1, false);
    std::size_t breaks = 0;
    std::size_t wanted = 2 * std::min<std::size_t>(list.Capacity(), SIZE_MAX / 8);
    for (;;) {
        if (bytes.Size() == bytes.Capacity()) {
            // The file grew while it was read: it is read to its end all the same.
            ByteBlock more = Allocate(2 * bytes.Capacity(), false);
            std::memcpy(more.Data(), bytes.Data(), bytes.Size());
            more.SetSize(bytes.Size());
            bytes = std::move(more);
        }
        const std::size_t room = std::min(kPiece, bytes.Capacity() - bytes.Size());
        char* const at = bytes.Data() + bytes.Size();
        const ssize_t got = ::read(fd, at, room);
        if (got == 0) {
            return;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseForErrno(false);
        }
        bytes.SetSize(bytes.Size() + static_cast<std::size_t>(got));
        for (const char c : std::string_view(at, static_cast<std::size_t>(got))) {
            breaks += c == '\n' || c == '\r';
        }
        if (breaks > wanted) {
            // The lines of the start are those of the file: a line that goes on past it
            // (or a LF after its last CR) is not one of them.
            LoadCatalogueWhenTheStartIsTooLong(list, bytes, bytes.View().find_last_of("\r\n") + 1);
            wanted = 2 * std::min(wanted, SIZE_MAX / 4);
        }
    }
}

}  // namespace

std::optional<std::uint64_t> HashOfFile(int fd, std::uint64_t size) {
    ContentHash hash;
    if (!FileContent(fd, size).WriteWholeTo([&hash](std::string_view p) { hash.Update(p); })) {
        return std::nullopt;
    }
    return hash.Value();
}

void LoadCatalogueAt(const FileLocation& location, CatalogueList& list, LoadedFile* loaded) {
    list.Clear();
    try {
        struct stat st {};
        const FileDescriptor fd = location.Open(O_RDONLY, st, false);
        LoadedFile found;
        found.identity = IdentityFrom(st);
        if (loaded != nullptr) {
            *loaded = found;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size >= SIZE_MAX / 2) {
            throw OutOfMemoryError();
        }
        ByteBlock bytes;
        const bool from_journal = ReadJournal(fd.get(), size, bytes);
        if (from_journal) {
            const std::optional<std::uint64_t> hash = HashOfFile(fd.get(), size);
            if (!hash) {
                throw FileError(failure::kReadFault);  // shortened while it was read
            }
            found.hash = *hash;
        } else {
            try {
                if (size >= kReadInPieces) {
                    ReadInPieces(fd.get(), static_cast<std::size_t>(size), bytes, list);
                } else {
                    ReadWhole(fd.get(), static_cast<std::size_t>(size), bytes);
                }
            } catch (const FileError&) {
                // Only the lines whose break was read before the failure go in.
                const std::size_t last_break = bytes.View().find_last_of("\r\n\x1A");
                bytes.SetSize(last_break == std::string_view::npos ? 0 : last_break + 1);
                LoadCatalogueFromBytes(list, std::move(bytes));
                throw;
            }
        }
        const LoadReport report = LoadCatalogueFromBytes(list, std::move(bytes));
        // Bytes after the end are dropped unless they are the program's own journal.
        const std::shared_ptr<const LineStorage> kept = list.Storage();
        if (!from_journal) {
            found.bytes = kept;
            found.hash = kept == nullptr ? HashOf({}) : 0;
        }
        found.dropped_bytes =
            report.dropped_from_lines ||
            (report.end_mark != std::string_view::npos &&
             (kept == nullptr || !IsJournalStart(kept->Block().substr(report.end_mark))));
        if (loaded != nullptr) {
            *loaded = found;
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

}  // namespace storage
