/*
 * Reads a file whole, replaces its content, and makes new files beside it. A replacement first
 * follows links to the real target, checks it and the size limit, then fills a temporary file and
 * renames it over the target; only when no temporary file may be made there can it fall back to
 * rewriting in place. New files are likewise filled before they get a name. Both try an unnamed
 * temporary file first and a named one second, and flush the directory once the name stands.
 */
#include "storage/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "catalogue/errors.h"
#include "storage/file_journal.h"
#include "storage/posix_io.h"
#include "storage/temporary_file.h"

namespace catalogue {

namespace {

std::string BaseName(const std::string& path) {
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
    return path.substr(path.rfind('/') + 1);
}

// `name` in the directory of `path`, written the way `path` is (no "./" for a bare name).
std::string Beside(const std::string& path, const std::string& name) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileIdentity IdentityFrom(const struct stat& st) {
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), Nanoseconds(st.st_mtim)};
}

mode_t NewFileMode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Everything the file holds from its start; `size` is the expected number of bytes. A read
// that fails ends the reading with `failure` set.
void ReadWhole(int fd, std::size_t size, FileBytes& out) {
    // One byte more than expected, so that the read that finds the end has room.
    ByteBlock& bytes = out.bytes;
    // A size of 0 may be a file that does not tell its length, hence a starting block of 64 KiB
    // rather than a single byte.
    bytes = Allocate(size > 0 ? size + 1 : 64 * 1024);
    for (;;) {
        // A full block has no room for the read that would find the end, so it doubles here; this
        // happens when the file grew after its size was taken.
        if (bytes.Size() == bytes.Capacity()) {
            ByteBlock more = Allocate(2 * bytes.Capacity());
            std::memcpy(more.Data(), bytes.Data(), bytes.Size());
            more.SetSize(bytes.Size());
            bytes = std::move(more);
        }
        const ssize_t got =
            ::read(fd, bytes.Data() + bytes.Size(), bytes.Capacity() - bytes.Size());
        if (got > 0) {
            bytes.SetSize(bytes.Size() + static_cast<std::size_t>(got));
        } else if (got == 0) {
            return;
        } else if (errno != EINTR) {
            // The bytes read before the failure stay in `out`, and the caller decides whether they
            // are of use.
            out.failure = std::make_exception_ptr(FileError(FailureCodeForErrno(errno, false)));
            return;
        }
    }
}

FileBytes ReadRegularFile(const std::string& path, FileIdentity* identity, bool follow_journal) {
    struct stat st {};
    FileDescriptor fd = OpenRegular(path, O_RDONLY, st, false);
    if (identity != nullptr) {
        *identity = IdentityFrom(st);
    }
    FileBytes file;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Below this bound neither `size + 1` nor the doubling in ReadWhole can wrap around.
    if (size >= SIZE_MAX / 2) {
        throw OutOfMemoryError();
    }
    if (follow_journal && ReadJournal(fd.get(), size, file.bytes)) {
        file.from_journal = true;
    } else {
        ReadWhole(fd.get(), static_cast<std::size_t>(size), file);
    }
    // Close may raise, which would lose the partial bytes and their failure; after a failed read
    // the destructor closes the descriptor instead.
    if (!file.failure) {
        fd.Close(false);
    }
    return file;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return IdentityFrom(st);
    }
    // Only a missing name, or a link leading to one, counts as no file. Other errors are raised,
    // so that an unreachable file is not taken for an absent one.
    if (errno == ENOENT) {
        return {};
    }
    RaiseForErrno(false);
}

FileBytes ReadFileBytes(const std::string& path, FileIdentity* identity) {
    return ReadRegularFile(path, identity, true);
}

// Follows the links one by one, since the end of the chain may be a name that does not exist yet.
// After 40 links followed, one more raises ELOOP.
std::string ResolveTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return target;
        }
        if (hops == 40) {
            RaiseForErrno(ELOOP, true);
        }
        std::vector<char> link(PATH_MAX);
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        // readlink cuts a long target silently, so a result that fills the buffer may be
        // incomplete and is not followed.
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
            return target;
        }
        const std::string next(link.data(), static_cast<std::size_t>(n));
        // A relative link counts from the directory that holds the link: "/a/l" pointing to "b"
        // leads to "/a/b".
        target = next.front() == '/' ? next : DirectoryOf(target) + "/" + next;
    }
}

void ReplaceFileContent(const std::string& path, std::string_view bytes,
                        bool may_rewrite_in_place) {
    const std::string target = ResolveTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        RaiseForErrno(true);
    }
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            throw NotRegularFileError(path);
        }
        // A file that may not be written is refused before anything is touched.
        try {
            // The descriptor is dropped at once: the open only proves that the file can be
            // written, and without O_TRUNC it changes nothing. The error is raised again below
            // with the caller's `path` instead of the resolved target.
            OpenRegular(target, O_WRONLY, existing, true);
        } catch (const NotRegularFileError&) {
            throw NotRegularFileError(path);
        }
    }
    CheckFileSizeLimit(bytes.size());
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode();
    const std::string dir = DirectoryOf(target);
    const std::string base = BaseName(target);
    for (const bool unnamed : {true, false}) {
        TemporaryFile temp;
        if (const int error = temp.Open(dir, base, unnamed); error != 0) {
            // Only a refusal of permission or a read-only answer leads to the rewrite in place; a
            // full disk, for one, is raised as it is.
            if (exists && may_rewrite_in_place &&
                (error == EACCES || error == EPERM || error == EROFS)) {
                RewriteInPlace(target, path, bytes);
                return;
            }
            RaiseForErrno(error, true);
        }
        temp.Fill(bytes, mode, exists ? &existing : nullptr);
        // Any result but kNamed goes round again with a named temporary file; when that fails too,
        // EOPNOTSUPP is raised after the loop.
        if (temp.RenameOver(target, dir, base) == TemporaryFile::Naming::kNamed) {
            FlushDirectory(dir);
            return;
        }
    }
    RaiseForErrno(EOPNOTSUPP, true);
}

std::string CreateFileBeside(const std::string& path, const NameForTry& name,
                             std::string_view bytes) {
    const std::string dir = DirectoryOf(path);
    struct stat st {};
    // The owner may always read and write it, also when `path` is unreadable.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                            ? (st.st_mode & 0777) | S_IRUSR | S_IWUSR
                            : NewFileMode();
    CheckFileSizeLimit(bytes.size());
    for (const bool unnamed : {true, false}) {
        TemporaryFile temp;
        if (const int error = temp.Open(dir, BaseName(path), unnamed); error != 0) {
            RaiseForErrno(error, true);
        }
        temp.Fill(bytes, mode, nullptr);
        // A name already taken moves on to the next n. kImpossible ends the tries for this
        // temporary file, as another name would not help, and the outer loop turns to a named one.
        for (int n = 1; n <= 10'000; ++n) {
            const std::string candidate = Beside(path, name(n));
            const TemporaryFile::Naming naming = temp.Name(candidate);
            if (naming == TemporaryFile::Naming::kImpossible) {
                break;
            }
            if (naming == TemporaryFile::Naming::kNamed) {
                try {
                    // The new path is returned only after a close without error; otherwise the
                    // name just given is removed, so no doubtful file stays behind.
                    temp.Close();
                } catch (...) {
                    ::unlink(candidate.c_str());
                    throw;
                }
                FlushDirectory(dir);
                return candidate;
            }
        }
        if (!unnamed) {
            break;
        }
    }
    RaiseForErrno(EEXIST, true);
}

std::string KeepFileBeside(const std::string& path, const NameForTry& name) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        RaiseForErrno(false);
    }
    if (!S_ISREG(st.st_mode)) {
        throw NotRegularFileError(path);
    }
    for (int n = 1; n <= 10'000; ++n) {
        const std::string candidate = Beside(path, name(n));
        // AT_SYMLINK_FOLLOW links the file itself; without it the new name could be a second name
        // for the symbolic link.
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            FlushDirectory(DirectoryOf(candidate));
            return candidate;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP) {
            break;  // no hard link here: a copy
        }
        RaiseForErrno(true);
    }
    // The journal is not followed here, so the copy holds the same raw bytes a hard link would
    // show, including any journal at the end. A partial read is raised before a file is created.
    const FileBytes copy = ReadRegularFile(path, nullptr, false);
    if (copy.failure) {
        std::rethrow_exception(copy.failure);
    }
    return CreateFileBeside(path, name, copy.Bytes());
}

namespace {

// Removes the temporary files of the file `path` names, in its own directory.
void RemoveTemporariesOf(const std::string& path) {
    const std::string base = BaseName(path);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(DirectoryOf(path).c_str()), ::closedir);
    if (dir == nullptr) {
        return;
    }
    // Names are gathered first and removed afterwards, so that the directory does not change while
    // readdir walks it.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsTemporaryName(entry->d_name, base)) {
            names.emplace_back(entry->d_name);
        }
    }
    // This descriptor belongs to `dir` and is closed with it, so it must not be closed separately.
    const int dir_fd = ::dirfd(dir.get());
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid()) {
            ::unlinkat(dir_fd, name.c_str(), 0);
        }
    }
}

}  // namespace

void RemoveLeftoverTemporaries(const std::string& path) {
    try {
        // A save over the file names its temporary file after the file; a new file beside
        // a link (CreateFileBeside), after the link.
        const std::string target = ResolveTarget(path);
        RemoveTemporariesOf(target);
        if (target != path) {
            RemoveTemporariesOf(path);
        }
    } catch (...) {
        // Housekeeping only: what cannot be looked at stays.
    }
}

}  // namespace catalogue
