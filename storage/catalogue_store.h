// The catalogue file as one run of the program keeps it. The load at start records what it
// found (the whole file, no file at all, or a load that did not finish) and which file it
// read; the save at exit decides from that what may be written, so that no road destroys a
// catalogue:
//  - only a missing file or a file read whole is ever replaced by the list;
//  - after a load that did not finish, liste_cd.txt is left exactly as it is; the list goes
//    to a new file beside it, and only when it was changed in the session;
//  - a file replaced or changed by another program since the load is kept beside under a
//    name of its own before the list is saved; when the session changed nothing, that
//    other version is simply left in place.
// Every file the store writes is written as SaveCatalogue writes: never half. The files
// beside liste_cd.txt are new files, never replacing one: liste_cd-session-AAAAMMJJ-HHMMSS.txt
// for the list of a session whose load did not finish, liste_cd-autre-version-AAAAMMJJ-HHMMSS.txt
// for the version another program left, with -2, -3, ... after the time when the name is
// taken. Nothing here needs Qt or lets an error escape other than as the functions say, so
// the save at exit can also run from a process exit hook.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue_list.h"
#include "storage/catalogue_file.h"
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
    std::string beside_path;  // the file written beside liste_cd.txt, when there is one
};

class CatalogueStore {
public:
    explicit CatalogueStore(std::string path = kCatalogueFileName);

    // Removes the temporary files that an interrupted save left beside the file, then
    // clears the list and loads the file into it (LoadCatalogue), recording what was found
    // and which file it was. Raises whatever the load raised, after recording it: FileError
    // (2 when there is no file: the only failure after which liste_cd.txt may be written),
    // NotRegularFileError, OutOfMemoryError, ListInsertError.
    void Load(CatalogueList& list);

    // True when the last Load read the whole file or found none.
    bool LoadedWhole() const noexcept { return state_ != State::kUnfinished; }

    // The save at exit, by the rules above, and returns what it did. Raises
    // NotRegularFileError when liste_cd.txt stands for no regular file, FileError when a
    // file cannot be written; every file is then as it was. After a save the store counts
    // the list and the file as loaded, so a second call saves again only what changed since.
    ExitSave SaveAtExit(const CatalogueList& list);

    const std::string& Path() const noexcept { return path_; }

    // The file the last Load read (exists is false when there was none), or the last save
    // at exit wrote.
    const FileIdentity& LoadedFile() const noexcept { return identity_; }

private:
    enum class State { kWhole, kNoFile, kUnfinished };

    std::string path_;
    State state_ = State::kNoFile;
    FileIdentity identity_;
    std::uint64_t loaded_revision_ = 0;
};

// The French text that tells the user what the save at exit did, in Windows-1252, naming
// the file written beside liste_cd.txt; empty for kSaved and kLeftUnread.
std::string ExitSaveMessage(const ExitSave& save);

}  // namespace catalogue
