// The lock that keeps two copies of Phonodex off one catalogue. Each copy loads
// liste_cd.txt at start and rewrites it at exit, so two copies on the same directory would
// silently drop the work of the one that ends first. The lock belongs to the directory that
// holds the catalogue file itself, as the session's FileLocation found it (for a
// liste_cd.txt that is a link, the directory of the file it leads to, so that copies started
// beside the link and beside the file find each other). It creates no file, needs no write
// permission, and goes with the process however it ends: the system releases both of its
// holds when the process's descriptors close.
//
// It is held in two ways at once, and another copy holding either one makes it busy:
//  - flock on a read-only descriptor of the directory, which every process of the machine
//    sees (and, where the file system passes locks on, other machines too);
//  - a listening Unix socket bound to an abstract name made of the directory's device and
//    inode numbers. A directory that may be entered and written but not listed (mode 0311)
//    cannot be opened at all, so no descriptor of it can carry a lock (flock and fcntl
//    locks need an open file, an O_PATH descriptor takes none, and a directory opens only
//    for reading); its numbers are known to anyone who may enter it, and the system keeps
//    one socket per abstract name, held until its descriptor closes. The name is seen only
//    inside one network namespace, hence the flock as well wherever the directory opens.
//    The socket is also the way a later copy of the same user reaches the running one
//    (running_copy.h).
//
// Neither hold needs any permission on the catalogue: anyone may bind an abstract name, and
// anyone who may list the directory may flock it. So a hold counts only when its holder
// could write the catalogue itself (the same user, root, or a user whom the modes let reach
// the directory and write the file or the directory); the holder is known for the socket
// from the credentials the system attaches to a connection (SO_PEERCRED), and for the flock
// from the system's table of locks (/proc/locks) and the holder's process status. A hold
// by anyone else is passed over: that hold is then not this lock's, and the lock holds by
// the other way alone (or not at all, where both are taken so). A holder the system does
// not name (its process hidden) counts, so that two copies never run on one catalogue.
// Part of the storage layer's door: the program includes it through storage.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace storage {

class DirectoryLock {
public:
    enum class State {
        kHeld,         // this object holds the lock
        kBusy,         // another holder (another copy of the program) has it
        kUnavailable,  // the directory cannot be looked at or locked at all (no lock taken)
    };

    // Tries once, without waiting (but for a holder that is just starting to listen), to
    // lock the directory open as `directory` (a descriptor for reading or an O_PATH one; -1
    // takes no lock) that holds the catalogue named `file_name`. Raises nothing: the
    // outcome is State().
    DirectoryLock(int directory, const std::string& file_name);
    // Releases the lock, if held.
    ~DirectoryLock();

    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    State state() const noexcept { return state_; }

    // kBusy: the user id of the holder, when the system named it.
    std::optional<uid_t> HolderUser() const noexcept { return holder_user_; }
    // kBusy by a copy of this same user reached through the socket: the connection to it,
    // which this object owns (running_copy.h talks over it); else -1.
    int HolderConnection() const noexcept { return holder_connection_; }
    // kHeld with the socket: its listening descriptor, on which later copies connect (the
    // caller accepts them; this object owns it); else -1.
    int ListeningSocket() const noexcept { return socket_fd_; }

    // The abstract socket name (without its leading NUL) that stands for the directory
    // open as `directory`; empty when it cannot be looked at.
    static std::string AbstractName(int directory);

private:
    enum class Holder {
        kCounts,      // a holder that could write the catalogue, or one that cannot be asked
        kPassedOver,  // a holder that could not write the catalogue
        kNoAnswer,    // no connection: nobody listens on the name (yet, or any more)
    };
    // Connects to the holder of the abstract name `name` and tells which it is; for one
    // that counts, sets holder_user_ (and holder_connection_ for this same user).
    Holder SocketHolder(const std::string& name, int directory, const std::string& file_name);
    // True when the holder of the flock on the directory `st` could write the catalogue,
    // or is not named; sets holder_user_ when it is.
    bool FlockHolderCounts(const struct stat& st, int directory, const std::string& file_name);

    int dir_fd_ = -1;     // the directory, flocked; -1 where it cannot be opened
    int socket_fd_ = -1;  // bound to the directory's abstract name, listening
    int holder_connection_ = -1;
    std::optional<uid_t> holder_user_;
    State state_ = State::kUnavailable;
};

}  // namespace storage
