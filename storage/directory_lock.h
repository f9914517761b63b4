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
//  - a Unix socket bound to an abstract name made of the directory's device and inode
//    numbers. A directory that may be entered and written but not listed (mode 0311) cannot
//    be opened at all, so no descriptor of it can carry a lock (flock and fcntl locks need
//    an open file, an O_PATH descriptor takes none, and a directory opens only for
//    reading); its numbers are known to anyone who may enter it, and the system keeps one
//    socket per abstract name, held until its descriptor closes. The name is seen only
//    inside one network namespace, hence the flock as well wherever the directory opens.
//    A local user can take such a name first and so keep Phonodex off that directory; the
//    copy then says that the catalogue is open elsewhere and leaves the file alone, which
//    loses nothing (the flock had the same exposure already).
#pragma once

#include <string>

namespace catalogue {

class DirectoryLock {
public:
    enum class State {
        kHeld,         // this object holds the lock
        kBusy,         // another holder (another copy of the program) has it
        kUnavailable,  // the directory cannot be looked at or locked at all (no lock taken)
    };

    // Tries once, without waiting, to lock the directory open as `directory` (a descriptor
    // for reading or an O_PATH one; -1 takes no lock). Raises nothing: the outcome is
    // State().
    explicit DirectoryLock(int directory);
    // Releases the lock, if held.
    ~DirectoryLock();

    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    State state() const noexcept { return state_; }
    // The system error number of a kUnavailable outcome, else 0.
    int error() const noexcept { return error_; }

    // The abstract socket name (without its leading NUL) that stands for the directory
    // open as `directory`; empty when it cannot be looked at.
    static std::string AbstractName(int directory);

private:
    int dir_fd_ = -1;     // the directory, flocked; -1 where it cannot be opened
    int socket_fd_ = -1;  // bound to the directory's abstract name
    State state_ = State::kUnavailable;
    int error_ = 0;
};

}  // namespace catalogue
