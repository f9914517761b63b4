/*
 * Decides at exit where the list may be written, from what Load left behind: how the load ended,
 * the identity of the file it read and the list's revision at that point. SaveAtExit compares the
 * identity and the revision with their present values, then writes to the path, to a new file
 * beside it, or nowhere. Load has to run first; a save that writes updates these records for the
 * next call.
 */
#include "storage/catalogue_store.h"

#include <unistd.h>

#include <ctime>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "catalogue/errors.h"

namespace catalogue {

namespace {

// The pieces one after the other.
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

// The names of a file beside `path` for one kind of file: the file's name without its
// extension, "-", `kind`, "-", the local time as AAAAMMJJ-HHMMSS, then "-2", "-3", ... from
// the second try on, then the extension.
NameForTry BesideNames(const std::string& path, const char* kind) {
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // A name with no dot, or whose last dot comes first, is all stem; liste_cd.txt splits into
    // liste_cd and .txt.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string prefix = Joined({stem, "-", kind, "-", stamp});
    // The prefix is captured by value, so all tries share one time stamp and differ only in the
    // number: none for n = 1, -2 for n = 2.
    return [prefix, extension](int n) {
        const std::string number = n > 1 ? std::to_string(n) : "";
        return Joined({prefix, number.empty() ? "" : "-", number, extension});
    };
}

}  // namespace

CatalogueStore::CatalogueStore(std::string path) : path_(std::move(path)) {}

void CatalogueStore::Load(CatalogueList& list) {
    RemoveLeftoverTemporaries(path_);
    // Set before reading, so that an exception other than a missing file leaves the strictest
    // state behind.
    state_ = State::kUnfinished;
    identity_ = {};
    std::exception_ptr raised;
    try {
        LoadCatalogue(list, path_, &identity_);
        state_ = State::kWhole;
    } catch (const FileError& e) {
        if (e.Code() == failure::kFileNotFound) {
            // Exit may then create the file; one that has appeared by that time differs from the
            // empty identity and is kept beside.
            state_ = State::kNoFile;
            identity_ = {};
        }
        raised = std::current_exception();
    } catch (...) {
        raised = std::current_exception();
    }
    // What the load put in, whole or not, is what the session starts from.
    loaded_revision_ = list.Revision();
    // Raised last, so that the revision is recorded after a failed load too.
    if (raised) {
        std::rethrow_exception(raised);
    }
}

ExitSave CatalogueStore::SaveAtExit(const CatalogueList& list) {
    const bool changed = list.Revision() != loaded_revision_;
    ExitSave save;
    if (state_ == State::kUnfinished) {
        // The file holds more than the list, or something the list never saw: it stays.
        if (!changed) {
            save.outcome = ExitSave::Outcome::kLeftUnread;
            return save;
        }
        // state_ stays kUnfinished: a later call writes another file beside if the list changed
        // again, and otherwise gives kLeftUnread.
        save.beside_path =
            CreateFileBeside(path_, BesideNames(path_, "session"), CatalogueBytes(list).View());
        save.outcome = ExitSave::Outcome::kSavedBeside;
        loaded_revision_ = list.Revision();
        return save;
    }
    // A file deleted since the load is no other version: the list is saved again, even unchanged.
    const FileIdentity now = IdentityOf(path_);
    if (now.exists && now != identity_) {
        if (!changed) {
            save.outcome = ExitSave::Outcome::kLeftOtherVersion;
            return save;
        }
        save.beside_path = KeepFileBeside(path_, BesideNames(path_, "autre-version"));
        try {
            // Never in place: the kept version may be the very file.
            ReplaceFileContent(path_, CatalogueBytes(list).View(), false);
        } catch (...) {
            ::unlink(save.beside_path.c_str());  // liste_cd.txt still holds that version
            throw;
        }
        save.outcome = ExitSave::Outcome::kKeptOtherVersion;
    } else {
        SaveCatalogue(list, path_);
    }
    state_ = State::kWhole;
    // Read again after the write; with the old identity, a second call would take this save for
    // another program's version.
    identity_ = IdentityOf(path_);
    loaded_revision_ = list.Revision();
    return save;
}

std::string ExitSaveMessage(const ExitSave& save) {
    const std::string_view file = kCatalogueFileName;
    switch (save.outcome) {
        case ExitSave::Outcome::kSavedBeside:
            // A \x escape takes in every hex digit after it, so the literals break between \xE9
            // and a following "e"; joined in one literal, the two would form a single escape.
            return Joined({"Le catalogue n'avait pas pu \xEAtre lu en entier au d\xE9marrage : ",
                           file, " n'a pas \xE9t\xE9 modifi\xE9.\rLes modifications de cette ",
                           "session sont enregistr\xE9", "es dans ", save.beside_path, "."});
        case ExitSave::Outcome::kKeptOtherVersion:
            return Joined({file, " a \xE9t\xE9 modifi\xE9 par un autre programme depuis le ",
                           "d\xE9marrage : cette autre version est conserv\xE9", "e dans ",
                           save.beside_path, ".\rLe catalogue de cette session est ",
                           "enregistr\xE9 dans ", file, "."});
        case ExitSave::Outcome::kLeftOtherVersion:
            return Joined({file, " a \xE9t\xE9 modifi\xE9 par un autre programme depuis le ",
                           "d\xE9marrage. Le catalogue n'ayant pas chang\xE9 pendant cette ",
                           "session, cette version est laiss\xE9", "e telle quelle."});
        case ExitSave::Outcome::kSaved:
        case ExitSave::Outcome::kLeftUnread:
            break;
    }
    return {};
}

}  // namespace catalogue
