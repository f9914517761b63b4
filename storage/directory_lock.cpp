#include "storage/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "storage/safe_file.h"

namespace catalogue {

namespace {

// The file that `file_path` stands for, where its chain of links leads; `file_path` itself
// for a chain that loops.
std::string CatalogueFile(const std::string& file_path) {
    try {
        return ResolveTarget(file_path);
    } catch (...) {
        return file_path;
    }
}

}  // namespace

DirectoryLock::DirectoryLock(const std::string& file_path) {
    const std::string dir = DirectoryOf(CatalogueFile(file_path));
    do {
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    int locked;
    do {
        locked = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        state_ = State::kHeld;
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = State::kBusy;
    } else {
        error_ = errno;  // a file system without locks, for instance
    }
    ::close(fd_);
    fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock with the last descriptor of its open file
    }
}

}  // namespace catalogue
