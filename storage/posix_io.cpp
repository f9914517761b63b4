#include "storage/posix_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <thread>

#include "catalogue/errors.h"

namespace storage {

using namespace catalogue;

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
    if (fd < 0) {
        return;
    }
    // A close that flushes to a network file system fails when its connection is gone:
    // that is told before the descriptor goes.
    const FailureContext where = writing ? ContextOfFile(fd) : FailureContext{};
    if (::close(fd) != 0 && errno != EINTR) {
        throw FileError(FailureCodeFor(errno, writing, where));
    }
}

[[noreturn]] void RaiseForErrno(int error, bool writing) {
    throw FileError(FailureCodeForErrno(error, writing));
}
[[noreturn]] void RaiseForErrno(bool writing) {
    RaiseForErrno(errno, writing);
}

namespace {

// File systems reached through a connection: FUSE (sshfs and the like), NFS, SMB and CIFS,
// 9P, Ceph, AFS, Coda.
bool IsRemoteFileSystem(long type) {
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
        case 0x65735546ul:  // FUSE
        case 0x6969ul:      // NFS
        case 0x517Bul:      // SMB
        case 0xFF534D42ul:  // CIFS
        case 0xFE534D42ul:  // SMB2
        case 0x01021997ul:  // 9P
        case 0x00C36400ul:  // Ceph
        case 0x5346414Ful:  // AFS
        case 0x73757245ul:  // Coda
            return true;
        default:
            return false;
    }
}

// The attribute flags of the file behind `fd` (chattr), 0 when it has none or tells none.
int AttributeFlags(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// True when the file system of `fd` is remote, or its status fails as a lost one does.
bool OnRemote(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        return errno != EBADF;
    }
    return IsRemoteFileSystem(fs.f_type);
}

}  // namespace

FailureContext ContextOfFile(int fd) noexcept {
    FailureContext where;
    const int flags = AttributeFlags(fd);
    where.immutable_file = (flags & FS_IMMUTABLE_FL) != 0;
    where.append_only_file = (flags & FS_APPEND_FL) != 0;
    where.remote = OnRemote(fd);
    return where;
}

FailureContext ContextOfName(int dir, const std::string& name, bool creating) noexcept {
    FailureContext where;
    where.creating = creating;
    // Only a regular file is opened to be asked (a device is never opened by accident).
    struct stat st {};
    if (!name.empty() && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        const int fd =
            ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            where = ContextOfFile(fd);
            where.creating = creating;
            ::close(fd);
        }
    }
    // A directory open only as a place (O_PATH) is opened again to be asked.
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int flags = AttributeFlags(listing >= 0 ? listing : dir);
    where.immutable_folder = (flags & FS_IMMUTABLE_FL) != 0;
    where.append_only_folder = (flags & FS_APPEND_FL) != 0;
    where.remote = where.remote || OnRemote(dir);
    if (listing >= 0) {
        ::close(listing);
    }
    return where;
}

[[noreturn]] void RaiseForErrnoOnFile(int error, bool writing, int fd) {
    throw FileError(FailureCodeFor(error, writing, ContextOfFile(fd)));
}

[[noreturn]] void RaiseForErrnoAt(int error, bool writing, int dir, const std::string& name,
                                  bool creating) {
    throw FileError(FailureCodeFor(error, writing, ContextOfName(dir, name, creating)));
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
        RaiseForErrnoAt(error, writing, dir, name);
    }
    if (::fstat(fd.get(), &st) != 0) {
        RaiseForErrnoOnFile(errno, writing, fd.get());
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
        } else if (got == 0) {
            return false;
        } else if (errno != EINTR) {
            RaiseForErrnoOnFile(errno, false, fd);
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
            RaiseForErrnoOnFile(errno, true, fd);
        }
        if (wrote == 0) {
            throw FileError(failure::kDiskFull);
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void FlushToDisk(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        RaiseForErrnoOnFile(errno, true, fd);
    }
}

void FlushDirectory(int dir) noexcept {
    ::fsync(dir);
}

void CheckFileSizeLimit(std::uint64_t size) {
    rlimit limit{};
    // A size equal to the limit passes; without a readable limit nothing is checked.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur) {
        throw FileError(failure::kDiskFull);
    }
}

void WriteContentAt(int fd, const Content& content, std::uint64_t offset, const ContentSink& also) {
    content.WriteTo([&](std::string_view piece) {
        WriteAllAt(fd, piece, offset);
        // Pieces of 4096 and 100 bytes from offset 0 land at 0 and 4096.
        offset += piece.size();
        if (also) {
            also(piece);
        }
    });
}

}  // namespace storage
