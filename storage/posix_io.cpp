#include "storage/posix_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <thread>

#include "catalogue/errors.h"

namespace catalogue {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void CloseAside(FileDescriptor fd) noexcept {
    try {
        std::thread([closing = std::move(fd)] {}).detach();
    } catch (...) {
        // The descriptor went with the thread that could not start: it is closed already.
    }
}

void FileDescriptor::Close(bool writing) {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
        throw FileError(FailureCodeForErrno(errno, writing));
    }
}

[[noreturn]] void RaiseForErrno(int error, bool writing) {
    throw FileError(FailureCodeForErrno(error, writing));
}
[[noreturn]] void RaiseForErrno(bool writing) {
    RaiseForErrno(errno, writing);
}

FileDescriptor OpenRegularAt(int dir, const std::string& name, int flags, struct stat& st,
                             bool writing, const std::string& path) {
    FileDescriptor fd(
        ::openat(dir, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        const int error = errno;
        // A device that may not be opened here is still named for what it is.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
            !S_ISLNK(st.st_mode)) {
            throw NotRegularFileError(path);
        }
        RaiseForErrno(error, writing);
    }
    if (::fstat(fd.get(), &st) != 0) {
        RaiseForErrno(writing);
    }
    if (!S_ISREG(st.st_mode)) {
        throw NotRegularFileError(path);
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

ByteBlock Allocate(std::size_t size, bool fault_in) {
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        const unsigned long long total =
            (static_cast<unsigned long long>(info.totalram) + info.totalswap) * info.mem_unit;
        if (size > total) {
            throw OutOfMemoryError();
        }
    }
    try {
        return ByteBlock(size, fault_in);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

bool ReadExactlyAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

void WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseForErrno(true);
        }
        if (wrote == 0) {
            throw FileError(failure::kDiskFull);
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void FlushToDisk(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        RaiseForErrno(true);
    }
}

void FlushDirectory(int dir) noexcept {
    ::fsync(dir);
}

void CheckFileSizeLimit(std::uint64_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur) {
        throw FileError(failure::kDiskFull);
    }
}

void WriteContentAt(int fd, const Content& content, std::uint64_t offset, const ContentSink& also) {
    content.WriteTo([&](std::string_view piece) {
        WriteAllAt(fd, piece, offset);
        offset += piece.size();
        if (also) {
            also(piece);
        }
    });
}

}  // namespace catalogue
