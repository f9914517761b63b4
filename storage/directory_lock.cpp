#include "storage/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace catalogue {

namespace {

// Closes `fd` when it is open and sets it to -1.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::string DirectoryLock::AbstractName(int directory) {
    struct stat st {};
    if (directory < 0 || ::fstat(directory, &st) != 0) {
        return {};
    }
    char name[64];
    std::snprintf(name, sizeof name, "phonodex-catalogue-lock/%llx/%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

DirectoryLock::DirectoryLock(int directory) {
    const std::string name = AbstractName(directory);
    if (name.empty()) {
        error_ = directory < 0 ? EBADF : errno;
        return;
    }
    // The socket first: it needs no permission on the directory at all.
    socket_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_fd_ >= 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] stays NUL
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(socket_fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            const int bind_error = errno;
            CloseFd(socket_fd_);
            if (bind_error == EADDRINUSE) {
                state_ = State::kBusy;
                return;
            }
        }
    }
    // A descriptor of its own, so that the flock is this lock's alone.
    do {
        dir_fd_ = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (dir_fd_ < 0 && errno == EINTR);
    if (dir_fd_ >= 0) {
        int locked;
        do {
            locked = ::flock(dir_fd_, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int lock_error = errno;
            CloseFd(dir_fd_);
            if (lock_error == EWOULDBLOCK) {
                CloseFd(socket_fd_);
                state_ = State::kBusy;
                return;
            }
            error_ = lock_error;  // a file system without locks, for instance
        }
    } else {
        error_ = errno;  // a directory that may not be listed: the socket alone holds it
    }
    if (dir_fd_ >= 0 || socket_fd_ >= 0) {
        state_ = State::kHeld;
        error_ = 0;
    }
}

DirectoryLock::~DirectoryLock() {
    CloseFd(socket_fd_);
    CloseFd(dir_fd_);  // releases the flock with the last descriptor of its open file
}

}  // namespace catalogue
