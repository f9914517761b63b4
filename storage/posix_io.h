// The system calls under the catalogue's files, each failure raised as the program's own
// error: a descriptor that closes itself, opening a regular file in a directory without
// blocking, memory for a file's bytes, whole reads and writes at an offset, flushes to the
// disk, and the file-size limit checked before a write.
// Inside the storage layer and its tests only; the program reaches storage through its
// door, storage.h.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/errors.h"
#include "catalogue/large_array.h"
#include "storage/content.h"

namespace storage {

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const noexcept { return fd_; }
    // Closes the descriptor; raises FileError when the close reports a failure.
    void Close(bool writing);

private:
    int fd_;
};

// Closes the descriptor on a thread of its own, so that the caller does not wait for what
// the close sets off (the blocks of a file replaced since it was opened, let go). Closes it
// at once when no thread can be had. Raises nothing.
void CloseAside(FileDescriptor fd) noexcept;

// Raise the FileError of the system's error number (by default errno), read as a failure
// to write when `writing`.
[[noreturn]] void RaiseForErrno(int error, bool writing);
[[noreturn]] void RaiseForErrno(bool writing);

// What the open file behind `fd` tells about a failure on it: its immutable and append-only
// attributes and whether its file system is a network or FUSE one. Raises nothing.
catalogue::FailureContext ContextOfFile(int fd) noexcept;
// The same for the file `name` in the directory `dir` (empty `name`: the directory alone),
// with the attributes of the directory too; `creating` for the creation of a new file.
// Raises nothing.
catalogue::FailureContext ContextOfName(int dir, const std::string& name, bool creating) noexcept;

// Raise the FileError of `error` met on the file behind `fd`, or on `name` in `dir`, told in
// the words its context gives (an immutable file, a lost connection, no file left to make).
[[noreturn]] void RaiseForErrnoOnFile(int error, bool writing, int fd);
[[noreturn]] void RaiseForErrnoAt(int error, bool writing, int dir, const std::string& name,
                                  bool creating = false);

// Opens `name` in the directory `dir` with `flags`, O_NONBLOCK (so that neither a FIFO nor
// a device can block the open) and O_NOFOLLOW, and accepts only a regular file, whose
// status goes to `st`; the descriptor is blocking again when returned. `path` names the
// file in errors. Raises NotRegularFileError for anything else than a regular file,
// FileError when it cannot be opened (3 for a link in its place).
FileDescriptor OpenRegularAt(int dir, const std::string& name, int flags, struct stat& st,
                             bool writing, const std::string& path);

// Memory of its own for `size` bytes, not cleared. Raises OutOfMemoryError when it cannot
// be had, and for more than the machine's memory and swap hold, which an overcommitting
// system would grant only to take it back by ending the process. The memory is faulted in at
// once, or as it is written when not `fault_in`.
catalogue::ByteBlock Allocate(std::size_t size, bool fault_in = true);

// Reads exactly `size` bytes at `offset`; false when the file ends before them. Raises
// FileError when a read fails.
bool ReadExactlyAt(int fd, char* data, std::size_t size, std::uint64_t offset);

// Writes all of `bytes` at `offset`. Raises FileError, 101 for a disk that takes no more.
void WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset);

// Flushes the file's bytes to the disk. Raises FileError when the flush fails (a file
// system that cannot flush is not a failure).
void FlushToDisk(int fd);

// Makes the names created or replaced in the directory behind `dir` durable. Raises
// nothing.
void FlushDirectory(int dir) noexcept;

// Raises "Disque plein" when a file of `size` bytes would cross the process's file-size
// limit, before a byte is written (a write across it would fail, or end the process).
void CheckFileSizeLimit(std::uint64_t size);

// Writes `content` at `offset` on, piece by piece, each piece also handed to `also` when
// given. Raises FileError, 101 for a disk that takes no more, and what the content raises.
void WriteContentAt(int fd, const Content& content, std::uint64_t offset,
                    const ContentSink& also = nullptr);

}  // namespace storage
