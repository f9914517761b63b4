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
// Every file the store writes is written as SaveCatalogue writes: never half.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue_file.h"
#include "catalogue_list.h"

namespace catalogue {

// What the save at exit did.
struct ExitSave {
    enum class Outcome {
        kSaved,              // liste_cd.txt holds the list
        kLeftUnread,         // the load had not finished and the list was not changed:
                             // liste_cd.txt was not touched
        kSavedBeside,        // the load had not finished: the list went to `beside_path`,
                             // liste_cd.txt was not touched
        kKeptOtherVersion,   // another program had changed liste_cd.txt: its version was kept
                             // as `beside_path`, then the list was saved
        kLeftOtherVersion,   // another program had changed liste_cd.txt and the session
                             // changed nothing: its version was left in place
    };
    Outcome outcome = Outcome::kSaved;
    std::string beside_path;  // the file written beside liste_cd.txt, when there is one
};

class CatalogueStore {
public:
    explicit CatalogueStore(std::string path = kCatalogueFileName);

    // Clears the list and loads the file into it (LoadCatalogue), recording what was found.
    // Raises whatever the load raised, after recording it: FileError (2 when there is no
    // file), and the other catalogue errors of a load that did not finish.
    void Load(CatalogueList& list);

    // True when the last Load read the whole file or found none.
    bool LoadedWhole() const noexcept { return loaded_whole_; }

    // The save at exit, by the rules above. Raises FileError when a file cannot be written;
    // every file is then as it was.
    ExitSave SaveAtExit(const CatalogueList& list);

    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
    bool loaded_whole_ = true;
    std::uint64_t loaded_revision_ = 0;
};

// The French text that tells the user what the save at exit did, in Windows-1252; empty for
// kSaved and kLeftUnread.
std::string ExitSaveMessage(const ExitSave& save);

}  // namespace catalogue
