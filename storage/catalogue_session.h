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
// with -2, -3, ... after the time when the name is taken. Nothing here needs Qt or lets an
// error escape other than as the functions say, so the save at exit can also run from a
// process exit hook or another thread: Load and SaveAtExit take turns.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "catalogue/catalogue_list.h"
#include "storage/catalogue_file.h"
#include "storage/directory_lock.h"
#include "storage/posix_io.h"
#include "storage/safe_file.h"

namespace catalogue {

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
    std::string beside_path;    // the file written beside liste_cd.txt, when there is one
    std::string original_path;  // kSaved: the file as it was, kept beside, when it held
                                // bytes the list leaves out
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
    // The system error number of a kUnavailable lock, else 0.
    int LockError() const noexcept { return lock_error_; }

    // Removes the temporary files that an interrupted save left beside the file, then
    // clears the list and loads the file into it (LoadCatalogueAt), recording what was
    // found. Raises whatever the load raised, after recording it: FileError (2 when there
    // is no file: the only failure after which liste_cd.txt may be written),
    // NotRegularFileError, OutOfMemoryError, ListInsertError.
    void Load(CatalogueList& list);

    // True when the last Load read the whole file or found none.
    bool LoadedWhole() const noexcept { return state_ != State::kUnfinished; }

    // The save at exit, by the rules above, and returns what it did. Raises
    // NotRegularFileError when liste_cd.txt stands for no regular file, FileError when a
    // file cannot be written; every file is then as it was. After a save the session
    // counts the list and the file as loaded.
    ExitSave SaveAtExit(const CatalogueList& list);

    const std::string& Path() const noexcept { return location_.Path(); }

private:
    enum class State { kWhole, kNoFile, kUnfinished };

    // True when the file is no longer the one loaded or last saved, or holds other bytes.
    bool ChangedByOthers(const struct stat& st) const;
    // A descriptor of the file as it is, so that a save that replaces it lets it go when
    // that is closed (CloseAside); none when it cannot be opened. Raises nothing.
    FileDescriptor OpenToLetGo() const noexcept;

    FileLocation location_;
    DirectoryLock lock_;
    LockState lock_state_ = LockState::kUnavailable;
    int lock_error_ = 0;
    std::mutex turn_;
    State state_ = State::kNoFile;
    LoadedFile loaded_;
    std::uint64_t loaded_revision_ = 0;
};

// The French text that tells the user what the save at exit did, in Windows-1252, naming
// the files written beside liste_cd.txt; empty for kSaved and kLeftUnread when nothing was
// kept beside.
std::string ExitSaveMessage(const ExitSave& save);

}  // namespace catalogue
