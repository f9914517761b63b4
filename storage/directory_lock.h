// The lock that keeps two copies of Phonodex off one catalogue. Each copy loads
// liste_cd.txt at start and rewrites it at exit, so two copies on the same directory would
// silently drop the work of the one that ends first. The lock is taken on the directory
// that holds the catalogue file itself (flock on a read-only descriptor of the directory;
// for a liste_cd.txt that is a link, the directory of the file it leads to, so that copies
// started beside the link and beside the file find each other),
// so it creates no file, needs no write permission, and goes with the process however it
// ends: the system releases it when the process's descriptors close.
#pragma once

#include <string>

namespace catalogue {

class DirectoryLock {
public:
    enum class State {
        kHeld,         // this object holds the lock
        kBusy,         // another holder (another copy of the program) has it
        kUnavailable,  // the directory cannot be opened or locked at all (no lock taken)
    };

    // Tries once, without waiting, to lock the directory that holds the file `file_path`
    // leads to through its links ("." for a bare file name that is no link). Raises
    // nothing: the outcome is State().
    explicit DirectoryLock(const std::string& file_path);
    // Releases the lock, if held.
    ~DirectoryLock();

    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    State state() const noexcept { return state_; }
    // The system error number of a kUnavailable outcome, else 0.
    int error() const noexcept { return error_; }

private:
    int fd_ = -1;
    State state_ = State::kUnavailable;
    int error_ = 0;
};

}  // namespace catalogue
