#include "storage/file_location.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/errors.h"
#include "storage/file_journal.h"
#include "storage/foreign_link.h"
#include "storage/temporary_file.h"

namespace storage {

using namespace catalogue;

namespace {

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// `name` in the directory of `path`, written the way `path` is (no "./" for a bare name).
std::string Beside(const std::string& path, const std::string& name) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The directory `path` relative to `at`, open for its entries, or only as a place to name
// files in when it may be entered but not read. -1 with errno set when it cannot be opened.
int OpenDirectory(int at, const std::string& path) {
    int fd;
    do {
        fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EACCES) {
        fd = ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return fd;
}

// The names of the extended attributes of the file behind `fd` (the ACL among them);
// false when they cannot be listed. A file system without them has none.
bool AttributeNames(int fd, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP || errno == ENOSYS;
        }
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) {
            continue;  // the list grew meanwhile
        }
        if (got < 0) {
            return false;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(list.data() + at);
            at += names.back().size() + 1;
        }
        return true;
    }
}

// The value of the attribute `name` of the file behind `fd`; false when it has none or it
// cannot be read.
bool AttributeValue(int fd, const std::string& name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

// Gives the file behind `to` the extended attributes of the file behind `from`, exactly:
// the same names (those it got on creation, such as a directory's default ACL, removed)
// with the same values. Only what differs is set or removed: a file system that refuses to
// set what is already so is no failure. False when one cannot be read or set.
bool CarryAttributes(int from, int to) {
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) {
        return false;
    }
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    std::vector<char> value;
    std::vector<char> present_value;
    for (const std::string& name : wanted) {
        if (!AttributeValue(from, name, value)) {
            return false;
        }
        const bool there = std::find(present.begin(), present.end(), name) != present.end();
        if (there && AttributeValue(to, name, present_value) && present_value == value) {
            continue;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

// Gives the file behind `fd` the permission bits `mode` unless it has them already (a file
// system without modes, as a FUSE FAT, may refuse even that). Returns 0, or the system's
// error number of the refusal, for the caller to raise or to take as an answer at once.
int ModeRefusal(int fd, mode_t mode) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) == (mode & 07777)) {
        return 0;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// Gives the new file behind `to` the owner, group, mode and attributes of the old one behind
// `from`, whose status is `st`. False when they cannot all be carried. The mode goes after
// the owner (a change of owner clears the set-id bits) and before the ACL (which sets the
// mode's group bits to its mask).
bool CarryOwnership(int from, const struct stat& st, int to) {
    struct stat now {};
    if (::fstat(to, &now) != 0) {
        return false;
    }
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        ::fchown(to, st.st_uid, st.st_gid) != 0) {
        return false;
    }
    return ModeRefusal(to, st.st_mode & 07777) == 0 && CarryAttributes(from, to);
}

// The failure code of a folder whose attributes let no name be made or replaced in it
// (chattr +i, chattr +a), else 0. Raises nothing.
int FolderProtection(int dir) {
    const FailureContext where = ContextOfName(dir, std::string(), false);
    if (where.immutable_folder) {
        return failure::kImmutableFolder;
    }
    return where.append_only_folder ? failure::kAppendOnlyFolder : 0;
}
bool FolderIsProtected(int dir) {
    return FolderProtection(dir) != 0;
}

// True when the failure to create a file says that the folder takes no new file, while a
// file in it may still be written: no permission, a protected folder, no file left to make
// on the disk, a quota of files reached.
bool TakesNoNewFile(int code) {
    return code == failure::kAccessDenied || code == failure::kImmutableFolder ||
           code == failure::kAppendOnlyFolder || code == failure::kNoFileLeft ||
           code == failure::kQuotaReached;
}

// True when every byte of the file behind `fd`, of `size` bytes, stands at the start of
// the file `name` in the directory behind `dir`: the catalogue holds all that it holds (a
// copy, a save cut short, an empty file). Raises nothing: false when either cannot be read,
// so that a leftover that cannot be compared is kept.
bool HeldByFile(int fd, std::uint64_t size, int dir, const std::string& name) noexcept {
    if (size == 0) {
        return true;
    }
    const FileDescriptor file(
        ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < size) {
        return false;
    }
    try {
        constexpr std::size_t kPiece = 256 * 1024;
        std::vector<char> a(kPiece);
        std::vector<char> b(kPiece);
        for (std::uint64_t at = 0; at < size;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
            if (!ReadExactlyAt(fd, a.data(), n, at) ||
                !ReadExactlyAt(file.get(), b.data(), n, at) ||
                std::memcmp(a.data(), b.data(), n) != 0) {
                return false;
            }
            at += n;
        }
        return true;
    } catch (...) {
        return false;  // a read that failed, or no memory to compare
    }
}

// What the leftover scan needs: the catalogue file to compare with, and where and under
// which names a leftover that holds more is kept.
struct LeftoverScan {
    int file_dir;
    const std::string& file_name;
    int keep_dir;
    const std::string& path;
    const NameForTry& keep_as;
    std::vector<std::string>& kept;
};

// Removes the temporary files of the file `name` in the directory behind `dir` that hold
// nothing the catalogue lacks; a temporary file that holds something else (a save that
// could not get its name, a session's list) is kept under the first free name of
// `scan.keep_as` beside the name, or left where it is when it cannot be moved.
void RemoveTemporariesOf(int dir, const std::string& name, const LeftoverScan& scan) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), ::closedir);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries.get())) {
        if (IsTemporaryName(entry->d_name, name)) {
            names.emplace_back(entry->d_name);
        }
    }
    for (const std::string& temporary : names) {
        const FileDescriptor fd(::openat(
            dir, temporary.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        if (HeldByFile(fd.get(), static_cast<std::uint64_t>(st.st_size), scan.file_dir,
                       scan.file_name)) {
            ::unlinkat(dir, temporary.c_str(), 0);
            continue;
        }
        // Where it cannot be moved (every name in use, another failure), it stays under its
        // temporary name, never removed.
        try {
            const std::optional<std::string> kept_as =
                TakeFirstFreeName(scan.keep_as, [&](const std::string& candidate) {
                    if (::renameat2(dir, temporary.c_str(), scan.keep_dir, candidate.c_str(),
                                    RENAME_NOREPLACE) == 0) {
                        return NameTry::kTaken;
                    }
                    return errno == EEXIST ? NameTry::kInUse : NameTry::kNoWayHere;
                });
            if (kept_as) {
                FlushDirectory(scan.keep_dir);
                scan.kept.push_back(Beside(scan.path, *kept_as));
            }
        } catch (const FileError&) {
        }
    }
}

}  // namespace

FileIdentity IdentityFrom(const struct stat& st) noexcept {
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), Nanoseconds(st.st_mtim)};
}

FileLocation::FileLocation(std::string path) : path_(std::move(path)) {
    name_ = BaseName(path_);
    name_dir_ = FileDescriptor(OpenDirectory(AT_FDCWD, DirectoryOf(path_)));
    if (name_dir_.get() < 0) {
        error_ = errno;
        return;
    }
    file_dir_ = FileDescriptor(::fcntl(name_dir_.get(), F_DUPFD_CLOEXEC, 0));
    file_name_ = name_;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::fstatat(file_dir_.get(), file_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            return;
        }
        if (IsForeignLink(file_dir_.get(), st)) {
            foreign_link_ = true;
            return;
        }
        std::vector<char> link(PATH_MAX);
        const ssize_t n =
            ::readlinkat(file_dir_.get(), file_name_.c_str(), link.data(), link.size());
        if (hops == 40 || n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
            error_ = ELOOP;
            return;
        }
        const std::string next(link.data(), static_cast<std::size_t>(n));
        FileDescriptor next_dir(
            OpenDirectory(next.front() == '/' ? AT_FDCWD : file_dir_.get(), DirectoryOf(next)));
        if (next_dir.get() < 0) {
            error_ = errno;
            return;
        }
        file_dir_ = std::move(next_dir);
        file_name_ = BaseName(next);
    }
}

void FileLocation::CheckResolved() const {
    if (foreign_link_) {
        throw ForeignLinkError(path_);
    }
    if (error_ != 0) {
        RaiseForErrno(error_, false);
    }
}

FileDescriptor FileLocation::Open(int flags, struct stat& st, bool writing) const {
    CheckResolved();
    return OpenRegularAt(file_dir_.get(), file_name_, flags, st, writing, path_);
}

bool FileLocation::Status(struct stat& st) const {
    CheckResolved();
    if (::fstatat(file_dir_.get(), file_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    RaiseForErrno(false);
}

FileLocation::Road FileLocation::Replace(const Content& content,
                                         const std::function<void(Road)>& before_commit) const {
    CheckResolved();
    // A file that may not be written is refused before anything is touched.
    struct stat st {};
    FileDescriptor old;
    try {
        old = Open(O_WRONLY, st, true);
    } catch (const FileError& e) {
        if (e.Code() != failure::kFileNotFound) {
            throw;
        }
    }
    const bool exists = old.get() >= 0;
    CheckFileSizeLimit(content.Size());
    // A file with other names would lose them to a new file, and a folder protected by its
    // attributes takes no new name: the file is rewritten in place.
    bool in_place = exists && (st.st_nlink > 1 || FolderIsProtected(file_dir_.get()));
    if (!in_place) {
        std::unique_ptr<TemporaryFile> temporary;
        try {
            temporary = std::make_unique<TemporaryFile>(file_dir_.get(), file_name_);
        } catch (const FileError& e) {
            if (!exists || !TakesNoNewFile(e.Code())) {
                throw;
            }
            in_place = true;  // the directory takes no new file, the file itself may be written
        }
        if (temporary) {
            temporary->Fill(content);
            if (!exists) {
                if (const int refusal = ModeRefusal(temporary->fd(), NewFileMode())) {
                    RaiseForErrnoOnFile(refusal, true, temporary->fd());
                }
            } else if (!CarryOwnership(old.get(), st, temporary->fd())) {
                in_place = true;  // a new file would not be what the old one was
            }
            if (!in_place) {
                // The new content is on the disk before the last look at the old file, so
                // that the look comes as near the rename as it can.
                temporary->Flush();
                if (before_commit) {
                    before_commit(Road::kRenamed);
                }
                temporary->RenameOver(file_name_);
                FlushDirectory(file_dir_.get());
                return Road::kRenamed;
            }
        }
    }
    FileDescriptor file = Open(O_RDWR, st, true);
    if (before_commit) {
        before_commit(Road::kInPlace);
    }
    RewriteInPlace(file.get(), static_cast<std::uint64_t>(st.st_size), content);
    file.Close(true);
    return Road::kInPlace;
}

std::string FileLocation::CreateBeside(const NameForTry& name, const Content& content) const {
    CheckResolved();
    CheckFileSizeLimit(content.Size());
    // A folder in which nothing may be renamed would keep the temporary file under its
    // temporary name: nothing is made there.
    if (const int protection = FolderProtection(name_dir_.get())) {
        throw FileError(protection);
    }
    TemporaryFile temporary(name_dir_.get(), name_);
    temporary.Fill(content);
    struct stat st {};
    FileDescriptor file;
    try {
        file = Open(O_RDONLY, st, false);
    } catch (const CatalogueError&) {
        // No file, or none that can be read: the umask's mode, or the owner's alone.
    }
    // The owner may always read and write it, also when the file is unreadable; the others
    // get what the file gives them only when its ACL goes along, else nothing.
    if (file.get() >= 0) {
        if (::fchmod(temporary.fd(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0 ||
            !CarryAttributes(file.get(), temporary.fd())) {
            ::fchmod(temporary.fd(), S_IRUSR | S_IWUSR);
        }
    } else if (const int refusal =
                   ModeRefusal(temporary.fd(), Status(st) ? S_IRUSR | S_IWUSR : NewFileMode())) {
        RaiseForErrnoOnFile(refusal, true, temporary.fd());
    }
    const std::string taken = *TakeFirstFreeName(name, [&](const std::string& candidate) {
        return temporary.NameAs(name_dir_.get(), candidate) ? NameTry::kTaken : NameTry::kInUse;
    });
    FlushDirectory(name_dir_.get());
    return Beside(path_, taken);
}

std::string FileLocation::KeepBeside(const NameForTry& name, bool may_link) const {
    struct stat st {};
    FileDescriptor file = Open(O_RDONLY, st, false);
    if (may_link) {
        const std::optional<std::string> linked =
            TakeFirstFreeName(name, [&](const std::string& candidate) {
                if (::linkat(file_dir_.get(), file_name_.c_str(), name_dir_.get(),
                             candidate.c_str(), 0) == 0) {
                    return NameTry::kTaken;
                }
                if (errno == EEXIST) {
                    return NameTry::kInUse;
                }
                if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP) {
                    return NameTry::kNoWayHere;  // no hard link here: a copy
                }
                RaiseForErrno(true);
            });
        if (linked) {
            FlushDirectory(name_dir_.get());
            return Beside(path_, *linked);
        }
    }
    return CreateBeside(name, FileContent(file.get(), static_cast<std::uint64_t>(st.st_size)));
}

void FileLocation::RemoveBeside(const std::string& path) const noexcept {
    if (name_dir_.get() >= 0) {
        ::unlinkat(name_dir_.get(), BaseName(path).c_str(), 0);
    }
}

std::string StateFolderPath() {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* user = ::getpwuid(::geteuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') {
            return {};
        }
        base = std::string(home) + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/phonodex";
}

std::string CreateInStateFolder(const NameForTry& name, const Content& content) {
    const std::string folder = StateFolderPath();
    if (folder.empty()) {
        throw FileError(failure::kPathNotFound);
    }
    CheckFileSizeLimit(content.Size());
    // Each missing folder on the way is made readable by this user only.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            RaiseForErrno(true);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    const FileDescriptor dir(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) {
        RaiseForErrno(true);
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 0022) != 0) {
        throw FileError(failure::kAccessDenied);  // another user could read or replace it
    }
    TemporaryFile temporary(dir.get(), "liste_cd.txt");
    temporary.Fill(content);
    const std::string taken = *TakeFirstFreeName(name, [&](const std::string& candidate) {
        return temporary.NameAs(dir.get(), candidate) ? NameTry::kTaken : NameTry::kInUse;
    });
    FlushDirectory(dir.get());
    return folder + "/" + taken;
}

std::vector<std::string> FileLocation::KeepLeftoverTemporaries(
    const NameForTry& keep_as) const noexcept {
    std::vector<std::string> kept;
    if (error_ != 0 || foreign_link_) {
        return kept;
    }
    try {
        const LeftoverScan scan{file_dir_.get(), file_name_, name_dir_.get(), path_, keep_as, kept};
        // A save over the file names its temporary file after the file; a new file beside a
        // link (CreateBeside), after the link.
        RemoveTemporariesOf(file_dir_.get(), file_name_, scan);
        struct stat a {};
        struct stat b {};
        if (::fstat(file_dir_.get(), &a) != 0 || ::fstat(name_dir_.get(), &b) != 0 ||
            a.st_dev != b.st_dev || a.st_ino != b.st_ino || file_name_ != name_) {
            RemoveTemporariesOf(name_dir_.get(), name_, scan);
        }
    } catch (...) {
        // No memory for the names: what is left stays.
    }
    return kept;
}

}  // namespace storage
