#include "storage/catalogue_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>

#include "catalogue/errors.h"
#include "catalogue/windows1252.h"
#include "storage/content.h"

namespace storage {

using namespace catalogue;

namespace {

// The pieces one after the other.
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

// The names of a file beside the file named `name` (FileLocation::Name) for one kind of
// file: the name without its extension, "-", `kind`, "-", the local time as
// AAAAMMJJ-HHMMSS, then "-2", "-3", ... from the second try on, then the extension.
NameForTry BesideNames(const std::string& name, const char* kind) {
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string prefix = Joined({stem, "-", kind, "-", stamp});
    return [prefix, extension](int n) {
        const std::string number = n > 1 ? std::to_string(n) : "";
        return Joined({prefix, number.empty() ? "" : "-", number, extension});
    };
}

// The failure code of a raised error: its own for a file error, else that of memory.
int FailureOf(const CatalogueError& error) {
    const auto* file_error = dynamic_cast<const FileError*>(&error);
    return file_error != nullptr ? file_error->Code() : failure::kOutOfMemory;
}

// A content whose hash is taken as it is written, each time anew; a list's own block is
// hashed only when the hash is asked for (LoadedFile::Hash).
class HashedContent : public Content {
public:
    explicit HashedContent(const ListContent& content) noexcept : content_(content) {}
    std::uint64_t Size() const noexcept override { return content_.Size(); }
    void WriteTo(const ContentSink& sink) const override {
        if (content_.FileBytes()) {
            content_.WriteTo(sink);
            return;
        }
        hash_ = ContentHash();
        content_.WriteTo([&](std::string_view piece) {
            hash_.Update(piece);
            sink(piece);
        });
    }
    std::uint64_t Hash() const noexcept { return hash_.Value(); }

private:
    const ListContent& content_;
    mutable ContentHash hash_;
};

// Whether the file still holds the bytes that the load read, the same file with the same
// size and time: an edit that put the time back, or one within the clock's step of a file
// system such as FAT. The file is read again and hashed on a thread of its own while the
// save writes the new file, so that the exit does not wait for it; Edited waits for it, or
// reads it itself when no thread could be had.
class BytesCheck {
public:
    BytesCheck(const FileLocation& location, const LoadedFile& loaded)
        : location_(location), loaded_(loaded) {
        try {
            thread_ = std::thread([this] { Compare(); });
        } catch (const std::system_error&) {
            // Edited compares.
        }
    }
    ~BytesCheck() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    BytesCheck(const BytesCheck&) = delete;
    BytesCheck& operator=(const BytesCheck&) = delete;

    // True when the file holds other bytes than the load read. Raises the FileError of a
    // file that can no longer be read: whether another program changed it cannot then be
    // told, and it is never taken for unchanged; std::bad_alloc.
    bool Edited() {
        if (thread_.joinable()) {
            thread_.join();
        } else if (!compared_) {
            Compare();
        }
        if (raised_) {
            std::rethrow_exception(raised_);
        }
        return edited_;
    }

private:
    void Compare() noexcept {
        compared_ = true;
        try {
            struct stat now {};
            const FileDescriptor fd = location_.Open(O_RDONLY, now, false);
            const std::optional<std::uint64_t> hash =
                HashOfFile(fd.get(), static_cast<std::uint64_t>(now.st_size));
            edited_ = !hash || *hash != loaded_.Hash();  // shortened meanwhile: edited
        } catch (...) {
            raised_ = std::current_exception();
        }
    }

    const FileLocation& location_;
    const LoadedFile& loaded_;
    std::thread thread_;
    bool compared_ = false;
    bool edited_ = false;
    std::exception_ptr raised_;
};

}  // namespace

CatalogueSession::CatalogueSession(std::string path)
    : location_(std::move(path)),
      lock_(location_.ForeignLink() ? -1 : location_.FileDirectory(), location_.FileName()) {
    if (location_.FileDirectory() < 0 || location_.ForeignLink()) {
        return;  // the name's own failure is raised by Load
    }
    switch (lock_.state()) {
        case DirectoryLock::State::kHeld:
            lock_state_ = LockState::kHeld;
            break;
        case DirectoryLock::State::kBusy:
            lock_state_ = LockState::kBusy;
            break;
        case DirectoryLock::State::kUnavailable:
            break;  // a directory that cannot be looked at
    }
}

void CatalogueSession::CheckLocation() const {
    if (location_.ForeignLink()) {
        throw ForeignLinkError(location_.Path());
    }
}

void CatalogueSession::Load(CatalogueList& list) {
    const std::lock_guard<std::mutex> turn(turn_);
    // Marks the load as under way on this thread for as long as it runs.
    struct Loading {
        std::atomic<std::thread::id>& thread;
        explicit Loading(std::atomic<std::thread::id>& t) : thread(t) {
            thread = std::this_thread::get_id();
        }
        ~Loading() { thread = std::thread::id(); }
    } const loading(loading_thread_);
    kept_leftovers_ = location_.KeepLeftoverTemporaries(BesideNames(location_.Name(), "session"));
    state_ = State::kUnfinished;
    loaded_ = {};
    std::exception_ptr raised;
    try {
        LoadCatalogueAt(location_, list, &loaded_);
        state_ = State::kWhole;
    } catch (const FileError& e) {
        if (e.Code() == failure::kFileNotFound) {
            state_ = State::kNoFile;
            loaded_ = {};
        }
        raised = std::current_exception();
    } catch (...) {
        raised = std::current_exception();
    }
    // What the load put in, whole or not, is what the session starts from.
    loaded_revision_ = list.Revision();
    if (raised) {
        std::rethrow_exception(raised);
    }
}

bool CatalogueSession::StillTheLoadedFile() const {
    struct stat now {};
    return !location_.Status(now) || IdentityFrom(now) == loaded_.identity;
}

std::string CatalogueSession::KeepElsewhere(const char* kind, const Content& content,
                                            bool& in_state_folder) const {
    in_state_folder = false;
    try {
        return location_.CreateBeside(BesideNames(location_.Name(), kind), content);
    } catch (const CatalogueError&) {
        // The folder takes no new file, or the disk no more bytes: the user's own folder.
    }
    in_state_folder = true;
    return CreateInStateFolder(BesideNames(location_.Name(), kind), content);
}

std::string CatalogueSession::KeepSessionOrRaise(const Content& content,
                                                 const CatalogueError& cause) const {
    const int code = FailureOf(cause);
    bool in_state_folder = false;
    try {
        return KeepElsewhere("session", content, in_state_folder);
    } catch (const CatalogueError& why) {
        throw SessionLostError(code, cause.what(), Path(), StateFolderPath(), why.what());
    }
}

FileDescriptor CatalogueSession::OpenToLetGo() const noexcept {
    try {
        struct stat now {};
        return location_.Open(O_RDONLY, now, false);
    } catch (...) {
        return FileDescriptor();  // not readable: the save lets it go itself
    }
}

ExitSave CatalogueSession::SaveAtExit(const CatalogueList& list) {
    if (loading_thread_.load() == std::this_thread::get_id()) {
        // Stopped inside its own load, which holds the turn: the file is not read whole.
        ExitSave unread;
        unread.outcome = ExitSave::Outcome::kLeftUnread;
        return unread;
    }
    const std::lock_guard<std::mutex> turn(turn_);
    const bool changed = list.Revision() != loaded_revision_;
    ExitSave save;
    const ListContent lines(list);
    if (state_ == State::kUnfinished) {
        // The file holds more than the list, or something the list never saw: it stays.
        if (!changed) {
            save.outcome = ExitSave::Outcome::kLeftUnread;
            return save;
        }
        try {
            save.beside_path = KeepElsewhere("session", lines, save.in_state_folder);
        } catch (const CatalogueError& e) {
            throw SessionLostError(
                FailureOf(e), "Le catalogue n'avait pas pu être lu en entier au démarrage"_cp1252,
                Path(), StateFolderPath(), e.what());
        }
        save.outcome = ExitSave::Outcome::kSavedBeside;
        loaded_revision_ = list.Revision();
        return save;
    }
    struct stat st {};
    bool exists = false;
    try {
        exists = location_.Status(st);
        if (exists && !S_ISREG(st.st_mode)) {
            throw NotRegularFileError(Path());
        }
    } catch (const CatalogueError& e) {
        if (!changed) {
            throw;
        }
        throw SessionKeptError(FailureOf(e), e.what(), Path(), KeepSessionOrRaise(lines, e));
    }
    const HashedContent content(lines);
    // The kept file is a hard link to the old one where the file is renamed over, a copy
    // where it is rewritten in place; where no file can be made beside, a copy in the user's
    // own folder. An original that can be kept nowhere does not stop the session's save:
    // the box says so.
    bool kept_in_state_folder = false;
    const auto keep_beside = [&](const char* kind, std::string& kept, bool may_lose) {
        return [&, kind, may_lose](FileLocation::Road road) {
            try {
                kept = location_.KeepBeside(BesideNames(location_.Name(), kind),
                                            road == FileLocation::Road::kRenamed);
                return;
            } catch (const CatalogueError&) {
            }
            try {
                struct stat now {};
                const FileDescriptor fd = location_.Open(O_RDONLY, now, false);
                kept = CreateInStateFolder(
                    BesideNames(location_.Name(), kind),
                    FileContent(fd.get(), static_cast<std::uint64_t>(now.st_size)));
                kept_in_state_folder = true;
            } catch (const CatalogueError& e) {
                if (!may_lose) {
                    throw;
                }
                save.original_not_kept = e.what();
            }
        };
    };
    std::string* kept = nullptr;
    // The replaced file goes with its last descriptor: this one, closed aside after the save.
    FileDescriptor replaced = exists ? OpenToLetGo() : FileDescriptor();
    // Raised before the new file takes the name when another program changed the file's
    // bytes and the session changed nothing: the file stays as that program left it.
    struct LeaveOtherVersion {};
    try {
        if (exists && (state_ == State::kNoFile || IdentityFrom(st) != loaded_.identity)) {
            if (!changed) {
                save.outcome = ExitSave::Outcome::kLeftOtherVersion;
                return save;
            }
            kept = &save.beside_path;
            location_.Replace(content, keep_beside("autre-version", save.beside_path, false));
            save.outcome = ExitSave::Outcome::kKeptOtherVersion;
        } else if (exists) {
            // The same file, size and time: whether its bytes are still those of the load is
            // told while the new file is written, and decided with its identity looked at
            // again once the new file is ready, before it takes the name.
            BytesCheck bytes(location_, loaded_);
            location_.Replace(content, [&](FileLocation::Road road) {
                if (bytes.Edited() || !StillTheLoadedFile()) {
                    if (!changed) {
                        throw LeaveOtherVersion{};
                    }
                    kept = &save.beside_path;
                    keep_beside("autre-version", save.beside_path, false)(road);
                    save.outcome = ExitSave::Outcome::kKeptOtherVersion;
                } else if (loaded_.dropped_bytes) {
                    kept = &save.original_path;
                    keep_beside("original", save.original_path, true)(road);
                }
            });
        } else {
            location_.Replace(content);
        }
    } catch (const LeaveOtherVersion&) {
        save.outcome = ExitSave::Outcome::kLeftOtherVersion;
        return save;
    } catch (const CatalogueError& e) {
        if (kept != nullptr && !kept->empty()) {
            // liste_cd.txt still holds that version.
            if (kept_in_state_folder) {
                ::unlink(kept->c_str());
            } else {
                location_.RemoveBeside(*kept);
            }
        }
        // A session that changed nothing loses nothing: the file holds it still.
        if (!changed) {
            throw;
        }
        throw SessionKeptError(FailureOf(e), e.what(), Path(), KeepSessionOrRaise(lines, e));
    }
    save.in_state_folder = kept_in_state_folder;
    CloseAside(std::move(replaced));
    state_ = State::kWhole;
    loaded_ = {};
    if (location_.Status(st)) {
        loaded_.identity = IdentityFrom(st);
    }
    if (lines.FileBytes()) {
        loaded_.bytes = list.Storage();
    } else {
        loaded_.hash = content.Hash();
    }
    loaded_revision_ = list.Revision();
    return save;
}

std::string ExitSaveMessage(const ExitSave& save) {
    const std::string_view file = kCatalogueFileName;
    switch (save.outcome) {
        case ExitSave::Outcome::kSavedBeside:
            return Joined({"Le catalogue n'avait pas pu être lu en entier au démarrage : "_cp1252,
                           file, " n'a pas été modifié.\rLes modifications de cette "_cp1252,
                           "session sont enregistrées dans "_cp1252, save.beside_path, "."});
        case ExitSave::Outcome::kKeptOtherVersion:
            return Joined({file, " a été modifié par un autre programme depuis le "_cp1252,
                           "démarrage : cette autre version est conservée dans "_cp1252,
                           save.beside_path, ".\rLe catalogue de cette session est ",
                           "enregistré dans "_cp1252, file, "."});
        case ExitSave::Outcome::kLeftOtherVersion:
            return Joined({file, " a été modifié par un autre programme depuis le "_cp1252,
                           "démarrage. Le catalogue n'ayant pas changé pendant cette "_cp1252,
                           "session, cette version est laissée telle quelle."_cp1252});
        case ExitSave::Outcome::kSaved:
            if (!save.original_not_kept.empty()) {
                return Joined({file, " contenait des données que le catalogue ne garde "_cp1252,
                               "pas (après une fin de fichier, au-delà de 255 caractères, "_cp1252,
                               "après un caractère nul ou en double), et le fichier tel "_cp1252,
                               "qu'il était n'a pu être conservé ni à côté de lui ni dans "_cp1252,
                               StateFolderPath(), " (", save.original_not_kept,
                               ").\rLe catalogue de cette session est enregistré dans "_cp1252,
                               file, "."});
            }
            if (!save.original_path.empty()) {
                return Joined({file, " contenait des données que le catalogue ne garde "_cp1252,
                               "pas (après une fin de fichier, au-delà de 255 caractères, "_cp1252,
                               "après un caractère nul ou en double) : le fichier "_cp1252,
                               "tel qu'il était est conservé dans "_cp1252, save.original_path,
                               ".\rLe catalogue de cette session est enregistré dans "_cp1252, file,
                               "."});
            }
            break;
        case ExitSave::Outcome::kLeftUnread:
            break;
    }
    return {};
}

std::string KeptLeftoversMessage(const std::vector<std::string>& kept) {
    if (kept.empty()) {
        return {};
    }
    std::string names;
    for (const std::string& path : kept) {
        names += (names.empty() ? "" : ", ") + path;
    }
    return Joined(
        {"Un enregistrement précédent du catalogue n'avait pas pu se terminer : ce "_cp1252,
         "qu'il avait écrit et que "_cp1252, kCatalogueFileName,
         " ne contient pas est conservé dans "_cp1252, names, "."});
}

}  // namespace storage
