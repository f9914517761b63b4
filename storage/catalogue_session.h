// The catalogue file as one run of the program keeps it, from start to exit. The session
// follows the file's name once (FileLocation), holds the lock that keeps a second copy of
// the program off the same catalogue, and remembers which file the load read and a hash of
// its bytes; the save at exit decides from that what may be written, so that no road
// destroys a catalogue:
//  - only a missing file or a file read whole is ever replaced by the list;
//  - after a load that did not finish, liste_cd.txt is left exactly as it is; the list goes
//    to a new file beside it, and only when it was changed in the session;
//  - a file replaced or changed by another program since the load (another file, another
//    size or modification time, or other bytes) is kept beside under a name of its own
//    before the list is saved; when the session changed nothing, it is simply left in place;
//  - a file whose load left bytes out (catalogue_load.h) is kept beside as it was before
//    the save replaces it; a file the program wrote never has such bytes.
// The files beside liste_cd.txt are new files, never replacing one:
// liste_cd-session-AAAAMMJJ-HHMMSS.txt for the list of a session whose load did not finish,
// liste_cd-autre-version-AAAAMMJJ-HHMMSS.txt for the version another program left,
// liste_cd-original-AAAAMMJJ-HHMMSS.txt for a file that held bytes the list leaves out,
// with -2, -3, ... after the time when the name is taken. Where the folder takes no new file
// (or the disk no more bytes), these files go to the user's own state folder instead
// (~/.local/state/phonodex), and a session's list is never lost to a save that failed. Nothing here
// needs Qt or lets an error escape other than as the functions say, so the save at exit can also
// run from a process exit hook or another thread: Load and SaveAtExit take turns.
// Part of the storage layer's door: the program includes it through storage.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "storage/catalogue_file.h"
#include "storage/directory_lock.h"
#include "storage/file_location.h"
#include "storage/posix_io.h"

namespace storage {

// What the save at exit did.
struct ExitSave {
    enum class Outcome {
        kSaved,             // liste_cd.txt holds the list
        kLeftUnread,        // the load had not finished and the list was not changed:
                            // liste_cd.txt was not touched
        kSavedBeside,       // the load had not finished: the list went to `beside_path`,
                            // liste_cd.txt was not touched
        kKeptOtherVersion,  // another program had changed liste_cd.txt: its version was kept
                            // as `beside_path`, then the list was saved
        kLeftOtherVersion,  // another program had changed liste_cd.txt and the session
                            // changed nothing: its version was left in place
    };
    Outcome outcome = Outcome::kSaved;
    std::string beside_path;        // the file written beside liste_cd.txt (or in the
                                    // state folder: in_state_folder), when there is one
    std::string original_path;      // kSaved: the file as it was, kept beside, when it held
                                    // bytes the list leaves out
    bool in_state_folder = false;   // the kept file is in the user's own state folder, as
                                    // no file could be made beside liste_cd.txt
    std::string original_not_kept;  // kSaved: why the file as it was, which held bytes the
                                    // list leaves out, could be kept nowhere
};

class CatalogueSession {
public:
    enum class LockState {
        kHeld,         // this session holds the lock
        kBusy,         // another holder (another copy of the program) has it
        kUnavailable,  // the directory cannot be opened or locked at all (no lock taken)
    };

    // Follows `path` to the file it stands for and tries once, without waiting, to lock the
    // directory that holds that file (DirectoryLock: no file is made, no write permission
    // needed, also a directory that may not be listed, and the system releases it however
    // the process ends). Raises nothing: a name that cannot be followed raises from Load.
    explicit CatalogueSession(std::string path = kCatalogueFileName);
    CatalogueSession(const CatalogueSession&) = delete;
    CatalogueSession& operator=(const CatalogueSession&) = delete;

    // Raises ForeignLinkError when the name is a link that another user placed in a shared
    // directory: the session then holds no lock and reads and writes nothing.
    void CheckLocation() const;

    LockState Lock() const noexcept { return lock_state_; }
    // The lock itself: who holds it when busy, and the ways to the running copy.
    const DirectoryLock& DirectoryLockTaken() const noexcept { return lock_; }

    // Removes the temporary files that an interrupted save left beside the file, then
    // clears the list and loads the file into it (LoadCatalogueAt), recording what was
    // found. Raises whatever the load raised, after recording it: FileError (2 when there
    // is no file: the only failure after which liste_cd.txt may be written),
    // NotRegularFileError, OutOfMemoryError, ListInsertError.
    void Load(catalogue::CatalogueList& list);

    // The save at exit, by the rules above, and returns what it did. Called on the thread
    // that is in the middle of Load (an abort in the load runs the save of last resort), it
    // writes nothing and returns kLeftUnread: the file is not read whole, and the list holds
    // only what the load has put in so far. When liste_cd.txt
    // cannot be written, or read again to tell whether another program changed it (every
    // file is then as it was), a session that changed the list
    // keeps it in a new file beside liste_cd.txt, else in the user's state folder
    // (StateFolderPath), and raises SessionKeptError naming it, or SessionLostError when
    // it could be kept nowhere; a session that changed nothing raises the failure itself:
    // NotRegularFileError when liste_cd.txt stands for no regular file, FileError. An
    // original that cannot be kept beside is kept in the state folder; where it can be
    // kept nowhere the list is saved all the same and the outcome says why. After a save
    // the session counts the list and the file as loaded.
    ExitSave SaveAtExit(const catalogue::CatalogueList& list);

    // The temporary files of an interrupted or refused save that the last Load found
    // holding what the file does not, and kept under a name of their own.
    const std::vector<std::string>& KeptLeftovers() const noexcept { return kept_leftovers_; }

    const std::string& Path() const noexcept { return location_.Path(); }

private:
    enum class State { kWhole, kNoFile, kUnfinished };

    // True when the name leads to no file, or to the one loaded or last saved with the same
    // size and time. Raises the FileError of a name that can no longer be looked at: it is
    // never taken for unchanged.
    bool StillTheLoadedFile() const;
    // Creates a new file of `kind` holding `content` beside liste_cd.txt, else in the
    // state folder (`in_state_folder` then set); returns its path. Raises FileError.
    std::string KeepElsewhere(const char* kind, const Content& content,
                              bool& in_state_folder) const;
    // The session's list kept by KeepElsewhere after `cause`; returns its path. Raises
    // SessionLostError when it can be kept nowhere.
    std::string KeepSessionOrRaise(const Content& content,
                                   const catalogue::CatalogueError& cause) const;
    // A descriptor of the file as it is, so that a save that replaces it lets it go when
    // that is closed (CloseAside); none when it cannot be opened. Raises nothing.
    FileDescriptor OpenToLetGo() const noexcept;

    FileLocation location_;
    DirectoryLock lock_;
    LockState lock_state_ = LockState::kUnavailable;
    std::mutex turn_;
    // The thread in the middle of Load, else none.
    std::atomic<std::thread::id> loading_thread_{};
    State state_ = State::kNoFile;
    LoadedFile loaded_;
    std::uint64_t loaded_revision_ = 0;
    std::vector<std::string> kept_leftovers_;
};

// The French text that tells the user what the save at exit did, in Windows-1252, naming
// the files written beside liste_cd.txt; empty for kSaved and kLeftUnread when nothing was
// kept beside.
std::string ExitSaveMessage(const ExitSave& save);

// The French text that tells the user which files the start kept from an interrupted or
// refused save (CatalogueSession::KeptLeftovers), in Windows-1252; empty when there are
// none. Raises std::bad_alloc.
std::string KeptLeftoversMessage(const std::vector<std::string>& kept);

}  // namespace storage
