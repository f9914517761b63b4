#include "storage/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace storage {

namespace {

// Closes `fd` when it is open and sets it to -1.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The rounds of a bind and a connect before a name that is bound but never listens is
// passed over, and the pause between them: a copy binds and listens at once.
constexpr int kConnectRounds = 50;
constexpr long kRoundPauseNs = 10'000'000;

void PauseOneRound() {
    const timespec pause{0, kRoundPauseNs};
    ::nanosleep(&pause, nullptr);
}

// Whom a holder acts as on files: its user, its group and its other groups.
struct Credentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// True when the object open as `fd` (an O_PATH descriptor will do) carries an access ACL.
bool HasAcl(int fd) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::getxattr(path, "system.posix_acl_access", nullptr, 0) > 0;
}

// True when the modes of `st` give `who` each of the `other_bits` (S_IWOTH, S_IXOTH). With
// an ACL, a named user or group may be given up to the group bits (the ACL's mask), so those
// count for anyone.
bool Grants(const struct stat& st, bool acl, const Credentials& who, mode_t other_bits) {
    if (who.uid == 0) {
        return true;
    }
    const mode_t owner = (st.st_mode >> 6) & other_bits;
    const mode_t group = (st.st_mode >> 3) & other_bits;
    const mode_t other = st.st_mode & other_bits;
    if (st.st_uid == who.uid) {
        return owner == other_bits;
    }
    if (acl) {
        return (group | other) == other_bits;
    }
    const bool member = who.gid == st.st_gid || std::find(who.groups.begin(), who.groups.end(),
                                                          st.st_gid) != who.groups.end();
    return (member ? group : other) == other_bits;
}

// True when `who` could write the catalogue `file_name` in `directory`: every directory
// from it up to the root lets `who` pass, and `who` may write the file or make files in
// the directory (in a sticky one, as its owner or the file's). What cannot be looked at
// counts as allowed.
bool CouldWrite(const Credentials& who, int directory, const std::string& file_name) {
    int current = ::openat(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (current < 0 || ::fstat(current, &st) != 0) {
        CloseFd(current);
        return true;
    }
    const struct stat dir_st = st;
    const bool dir_acl = HasAcl(current);
    bool reaches = true;
    for (int depth = 0; depth < 4096; ++depth) {
        if (!Grants(st, HasAcl(current), who, S_IXOTH)) {
            reaches = false;
            break;
        }
        int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat parent_st {};
        if (parent < 0 || ::fstat(parent, &parent_st) != 0) {
            CloseFd(parent);
            break;
        }
        CloseFd(current);
        current = parent;
        if (parent_st.st_dev == st.st_dev && parent_st.st_ino == st.st_ino) {
            break;  // the root is its own parent
        }
        st = parent_st;
    }
    CloseFd(current);
    if (!reaches) {
        return false;
    }
    int file = ::openat(directory, file_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat file_st {};
    const bool has_file = file >= 0 && ::fstat(file, &file_st) == 0;
    const bool writes_file = has_file && Grants(file_st, HasAcl(file), who, S_IWOTH);
    CloseFd(file);
    if (writes_file) {
        return true;
    }
    if (!Grants(dir_st, dir_acl, who, S_IWOTH)) {
        return false;
    }
    if ((dir_st.st_mode & S_ISVTX) && has_file) {
        return who.uid == 0 || who.uid == dir_st.st_uid || who.uid == file_st.st_uid;
    }
    return true;
}

// The other groups of the peer of the connected socket `fd`.
std::vector<gid_t> PeerGroups(int fd) {
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 3; ++tries) {
        auto length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
            groups.resize(length / sizeof(gid_t));
            return groups;
        }
        if (errno != ERANGE) {
            break;
        }
        groups.resize(length / sizeof(gid_t) + 1);
    }
    return {};
}

// The process that holds a flock on the file `st`, from the system's table of locks; 0
// when the table names none.
pid_t FlockHolder(const struct stat& st) {
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) {
        return 0;
    }
    pid_t holder = 0;
    char line[512];
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        if (std::strstr(line, "->")) {
            continue;  // a process waiting for the lock
        }
        char kind[16];
        long pid = 0;
        unsigned major_number = 0;
        unsigned minor_number = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &major_number,
                        &minor_number, &inode) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && inode == st.st_ino &&
            ::makedev(major_number, minor_number) == st.st_dev && pid > 0) {
            holder = static_cast<pid_t>(pid);
        }
    }
    std::fclose(locks);
    return holder;
}

// What the process `pid` acts as on files, from its status; false when it cannot be read.
bool ProcessCredentials(pid_t pid, Credentials& who) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%ld/status", static_cast<long>(pid));
    std::FILE* status = std::fopen(path, "re");
    if (!status) {
        return false;
    }
    bool have_uid = false;
    bool have_gid = false;
    char line[4096];
    while (std::fgets(line, sizeof line, status)) {
        unsigned long ids[4];
        if (std::sscanf(line, "Uid: %lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) == 4) {
            who.uid = static_cast<uid_t>(ids[3]);  // the file system's user
            have_uid = true;
        } else if (std::sscanf(line, "Gid: %lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) ==
                   4) {
            who.gid = static_cast<gid_t>(ids[3]);
            have_gid = true;
        } else if (std::strncmp(line, "Groups:", 7) == 0) {
            const char* p = line + 7;
            char* end = nullptr;
            for (unsigned long id = std::strtoul(p, &end, 10); end != p;
                 id = std::strtoul(p, &end, 10)) {
                who.groups.push_back(static_cast<gid_t>(id));
                p = end;
            }
        }
    }
    std::fclose(status);
    return have_uid && have_gid;
}

// The address of the abstract name `name` and its length.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] stays NUL
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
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

DirectoryLock::Holder DirectoryLock::SocketHolder(const std::string& name, int directory,
                                                  const std::string& file_name) {
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (peer < 0) {
        return Holder::kCounts;  // cannot ask who holds it
    }
    if (::connect(peer, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(peer);
        return Holder::kNoAnswer;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        ::close(peer);
        return Holder::kCounts;
    }
    if (credentials.uid == ::geteuid()) {
        holder_user_ = credentials.uid;
        holder_connection_ = peer;
        return Holder::kCounts;
    }
    const Credentials who{credentials.uid, credentials.gid, PeerGroups(peer)};
    ::close(peer);
    if (!CouldWrite(who, directory, file_name)) {
        return Holder::kPassedOver;
    }
    holder_user_ = credentials.uid;
    return Holder::kCounts;
}

bool DirectoryLock::FlockHolderCounts(const struct stat& st, int directory,
                                      const std::string& file_name) {
    const pid_t pid = FlockHolder(st);
    Credentials who;
    if (pid <= 0 || !ProcessCredentials(pid, who)) {
        return true;  // not named: it may be a copy
    }
    if (who.uid == ::geteuid() || CouldWrite(who, directory, file_name)) {
        holder_user_ = who.uid;
        return true;
    }
    return false;
}

DirectoryLock::DirectoryLock(int directory, const std::string& file_name) {
    const std::string name = AbstractName(directory);
    if (name.empty()) {
        return;
    }
    // The socket first: it needs no permission on the directory at all. A name that is
    // bound but refuses connections is a copy between its bind and its listen, a holder
    // that has just gone, or not a copy at all: a few rounds tell.
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    for (int round = 0; round < kConnectRounds; ++round) {
        socket_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket_fd_ < 0) {
            break;
        }
        if (::bind(socket_fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            if (::listen(socket_fd_, 64) != 0) {
                CloseFd(socket_fd_);  // a name nobody could ask would not count
            }
            break;
        }
        const int bind_error = errno;
        CloseFd(socket_fd_);
        if (bind_error != EADDRINUSE) {
            break;
        }
        const Holder holder = SocketHolder(name, directory, file_name);
        if (holder == Holder::kCounts) {
            state_ = State::kBusy;
            return;
        }
        if (holder == Holder::kPassedOver || round + 1 == kConnectRounds) {
            break;  // held by someone who could not write the catalogue: passed over
        }
        PauseOneRound();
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
            struct stat st {};
            const bool looked = ::fstat(dir_fd_, &st) == 0;
            CloseFd(dir_fd_);
            if (lock_error == EWOULDBLOCK &&
                (!looked || FlockHolderCounts(st, directory, file_name))) {
                CloseFd(socket_fd_);
                state_ = State::kBusy;
                return;
            }
            // A holder passed over, or any other failure: a file system without locks.
        }
    }
    // A directory that may not be listed opens not at all: the socket alone holds it. Both
    // ways taken by others (passed over) take no lock, and keep nobody out.
    if (dir_fd_ >= 0 || socket_fd_ >= 0) {
        state_ = State::kHeld;
    }
}

DirectoryLock::~DirectoryLock() {
    CloseFd(holder_connection_);
    CloseFd(socket_fd_);
    CloseFd(dir_fd_);  // releases the flock with the last descriptor of its open file
}

}  // namespace storage
