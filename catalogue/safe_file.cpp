#include "catalogue/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue/errors.h"

namespace catalogue {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const noexcept { return fd_; }
    // Closes the descriptor; raises FileError when the close reports a failure.
    void Close(bool writing) {
        const int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            throw FileError(FailureCodeForErrno(errno, writing));
        }
    }

private:
    int fd_;
};

[[noreturn]] void RaiseForErrno(int error, bool writing) {
    throw FileError(FailureCodeForErrno(error, writing));
}
[[noreturn]] void RaiseForErrno(bool writing) {
    RaiseForErrno(errno, writing);
}

std::string BaseName(const std::string& path) {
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

// Opens `path` with `flags` (which hold O_NONBLOCK, so that neither a FIFO nor a device can
// block the open) and accepts only a regular file, whose status goes to `st`.
FileDescriptor OpenRegular(const std::string& path, int flags, struct stat& st, bool writing) {
    FileDescriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        // A device that may not be opened here is still named for what it is.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw NotRegularFileError(path);
        }
        RaiseForErrno(error, writing);
    }
    if (::fstat(fd.get(), &st) != 0) {
        RaiseForErrno(writing);
    }
    if (!S_ISREG(st.st_mode)) {
        throw NotRegularFileError(path);
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Memory of its own for `size` bytes, not cleared. Raises OutOfMemoryError when it cannot
// be had, and for more than the machine's memory and swap hold, which an overcommitting
// system would grant only to take it back by ending the process.
ByteBlock Allocate(std::size_t size) {
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        const unsigned long long total =
            (static_cast<unsigned long long>(info.totalram) + info.totalswap) * info.mem_unit;
        if (size > total) {
            throw OutOfMemoryError();
        }
    }
    try {
        return ByteBlock(size);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

// Reads exactly `size` bytes at `offset`; false when the file has fewer or a read fails.
bool ReadExactlyAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Writes all of `bytes` at `offset`. Raises FileError, 101 for a disk that takes no more.
void WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseForErrno(true);
        }
        if (wrote == 0) {
            throw FileError(failure::kDiskFull);
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void FlushToDisk(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        RaiseForErrno(true);
    }
}

// Makes the names created or replaced in the directory durable.
void FlushDirectory(const std::string& dir) {
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

// Raises "Disque plein" when a file of `size` bytes would cross the process's file-size
// limit, before a byte is written (a write across it would fail, or end the process).
void CheckFileSizeLimit(std::uint64_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur) {
        throw FileError(failure::kDiskFull);
    }
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ---- Journal ---------------------------------------------------------------------------

constexpr char kJournalMagic[16] = {'\x1A', 'P', 'h', 'o', 'n', 'o', 'd', 'e',
                                    'x',    'J', 'o', 'u', 'r', 'n', 'a', 'l'};
constexpr std::size_t kTrailerChecked = kJournalTrailerSize - 8;  // what its checksum covers

void PutWord(char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<char>(value >> (8 * i));
    }
}

std::uint64_t GetWord(const char* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(at[i]);
    }
    return value;
}

struct JournalPlace {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t checksum;
};

// Where the journal lies when the file of `size` bytes ends in a valid trailer.
std::optional<JournalPlace> ValidTrailer(int fd, std::uint64_t size) {
    if (size < kJournalTrailerSize) {
        return std::nullopt;
    }
    char trailer[kJournalTrailerSize];
    if (!ReadExactlyAt(fd, trailer, sizeof trailer, size - kJournalTrailerSize) ||
        std::memcmp(trailer, kJournalMagic, sizeof kJournalMagic) != 0 ||
        GetWord(trailer + kTrailerChecked) !=
            Checksum64(std::string_view(trailer, kTrailerChecked))) {
        return std::nullopt;
    }
    const JournalPlace place{GetWord(trailer + 16), GetWord(trailer + 24), GetWord(trailer + 32)};
    // The content lies right before the trailer, and after its own place at the front.
    if (place.offset < 1 || place.length > place.offset ||
        place.offset > size - kJournalTrailerSize ||
        place.length != size - kJournalTrailerSize - place.offset) {
        return std::nullopt;
    }
    return place;
}

// Reads into `out` the content of the journal that the file of `size` bytes ends in; false
// when it ends in none, or in one whose content does not match its checksum.
bool ReadJournal(int fd, std::uint64_t size, FileBytes& out) {
    const std::optional<JournalPlace> place = ValidTrailer(fd, size);
    if (!place) {
        return false;
    }
    ByteBlock content = Allocate(static_cast<std::size_t>(place->length) + 1);
    const std::size_t length = static_cast<std::size_t>(place->length);
    if (!ReadExactlyAt(fd, content.Data(), length, place->offset) ||
        Checksum64(std::string_view(content.Data(), length)) != place->checksum) {
        return false;
    }
    content.SetSize(length);
    out.bytes = std::move(content);
    out.from_journal = true;
    return true;
}

// Everything the file holds from its start; `size` is the expected number of bytes. A read
// that fails ends the reading with `failure` set.
void ReadWhole(int fd, std::size_t size, FileBytes& out) {
    // One byte more than expected, so that the read that finds the end has room.
    ByteBlock& bytes = out.bytes;
    bytes = Allocate(size > 0 ? size + 1 : 64 * 1024);
    for (;;) {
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
    if (size >= SIZE_MAX / 2) {
        throw OutOfMemoryError();
    }
    if (!follow_journal || !ReadJournal(fd.get(), size, file)) {
        ReadWhole(fd.get(), static_cast<std::size_t>(size), file);
    }
    if (!file.failure) {
        fd.Close(false);
    }
    return file;
}

// ---- Temporary files -------------------------------------------------------------------

// Six letters or digits that differ from call to call.
std::string RandomSuffix() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t counter = 0;
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter << 48);
    x += 0x9E3779B97F4A7C15ull;  // splitmix64
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = kAlphabet[x % 62];
        x /= 62;
    }
    return suffix;
}

bool IsTemporaryName(std::string_view name, std::string_view base) {
    const std::size_t prefix = base.size() + kTemporaryInfix.size();
    if (name.size() != prefix + 6 || name.substr(0, base.size()) != base ||
        name.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// A new file that has no name, or only a temporary one, until it is written whole. A named
// temporary file is removed again unless it got its final name.
class TemporaryFile {
public:
    enum class Naming { kNamed, kTaken, kImpossible };

    TemporaryFile() = default;
    ~TemporaryFile() {
        if (!temporary_name_.empty()) {
            ::unlink(temporary_name_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file in `dir`: unnamed where the file system allows it and `unnamed`,
    // else named `base` + kTemporaryInfix + six characters. Returns 0, or the errno of
    // the failure.
    int Open(const std::string& dir, const std::string& base, bool unnamed) {
        if (unnamed) {
            const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                fd_ = std::make_unique<FileDescriptor>(fd);
                unnamed_ = true;
                return 0;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                return errno;
            }
        }
        std::string pattern = dir + "/" + base + std::string(kTemporaryInfix) + "XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        fd_ = std::make_unique<FileDescriptor>(fd);
        temporary_name_ = pattern;
        return 0;
    }

    // Writes the content whole with `mode` and, when given, the owner of `owner`, and
    // flushes it to the disk. Raises FileError.
    void Fill(std::string_view bytes, mode_t mode, const struct stat* owner) {
        if (owner != nullptr && ::fchown(fd_->get(), owner->st_uid, owner->st_gid) != 0) {
            // Only the owner's own files can be handed back; the mode still is.
        }
        ::fchmod(fd_->get(), mode);
        WriteAllAt(fd_->get(), bytes, 0);
        FlushToDisk(fd_->get());
    }

    // Gives the file the name `path` when no file has it yet. kImpossible when an unnamed
    // file cannot be linked in here. Raises FileError for other failures.
    Naming Name(const std::string& path) {
        if (unnamed_) {
            if (::linkat(fd_->get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
                return Naming::kNamed;
            }
            if (errno == ENOENT) {  // no right to link by descriptor: through /proc
                const std::string self = "/proc/self/fd/" + std::to_string(fd_->get());
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) ==
                    0) {
                    return Naming::kNamed;
                }
                if (errno == ENOENT) {
                    return Naming::kImpossible;
                }
            }
        } else {
            if (::renameat2(AT_FDCWD, temporary_name_.c_str(), AT_FDCWD, path.c_str(),
                            RENAME_NOREPLACE) == 0) {
                temporary_name_.clear();
                return Naming::kNamed;
            }
            if (errno == EINVAL || errno == ENOSYS) {  // no such rename here: a link instead
                if (::link(temporary_name_.c_str(), path.c_str()) == 0) {
                    return Naming::kNamed;  // the temporary name goes with the object
                }
            }
        }
        if (errno == EEXIST) {
            return Naming::kTaken;
        }
        RaiseForErrno(true);
    }

    // Puts the file at `path`, in the place of the file there, and closes it. kImpossible
    // when an unnamed file cannot be linked in here. Raises FileError.
    Naming RenameOver(const std::string& path, const std::string& base) {
        if (unnamed_) {
            const std::string dir = DirectoryOf(path);
            for (;;) {
                const std::string name =
                    dir + "/" + base + std::string(kTemporaryInfix) + RandomSuffix();
                const Naming naming = Name(name);
                if (naming == Naming::kImpossible) {
                    return naming;
                }
                if (naming == Naming::kNamed) {
                    temporary_name_ = name;
                    break;
                }
            }
        }
        fd_->Close(true);
        if (::rename(temporary_name_.c_str(), path.c_str()) != 0) {
            RaiseForErrno(true);
        }
        temporary_name_.clear();
        return Naming::kNamed;
    }

    // Closes the file; raises FileError when the close reports a failure.
    void Close() { fd_->Close(true); }

private:
    std::unique_ptr<FileDescriptor> fd_;
    bool unnamed_ = false;
    std::string temporary_name_;  // to remove unless it was given its final name
};

// ---- Rewrite in place -----------------------------------------------------------------

// Reserves the bytes from `offset` on, so that later writes there cannot find the disk
// full; where the file system cannot reserve, checks that the free space holds them.
// Raises FileError 101 when they do not fit.
void ReserveSpace(int fd, std::uint64_t offset, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    if (::fallocate(fd, 0, static_cast<off_t>(offset), static_cast<off_t>(length)) == 0) {
        return;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        RaiseForErrno(true);
    }
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) {
        return;  // nothing to go by: the writes report a full disk themselves
    }
    const std::uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    const std::uint64_t free_bytes = blocks * fs.f_frsize;
    const std::uint64_t needed = length + length / 64 + 64 * 1024;  // with room for the map
    if (free_bytes < needed) {
        throw FileError(failure::kDiskFull);
    }
}

// Moves the journal's content to the front and cuts the file to it: what an interrupted
// rewrite had still to do.
void CompleteJournal(int fd, const FileBytes& journal) {
    WriteAllAt(fd, journal.Bytes(), 0);
    FlushToDisk(fd);
    if (::ftruncate(fd, static_cast<off_t>(journal.Bytes().size())) != 0) {
        RaiseForErrno(true);
    }
    FlushToDisk(fd);
}

// Rewrites the regular file `target` in place through the journal; `path` names it in
// errors.
void RewriteInPlace(const std::string& target, const std::string& path, std::string_view bytes) {
    struct stat st {};
    FileDescriptor fd;
    try {
        fd = OpenRegular(target, O_RDWR, st, true);
    } catch (const NotRegularFileError&) {
        throw NotRegularFileError(path);
    }
    std::uint64_t old_size = static_cast<std::uint64_t>(st.st_size);
    {
        // A rewrite that was interrupted after its journal was written is completed first,
        // so that the file's front is its whole catalogue again before a new journal.
        FileBytes journal;
        if (ReadJournal(fd.get(), old_size, journal)) {
            CompleteJournal(fd.get(), journal);
            old_size = journal.Bytes().size();
        }
    }
    const std::uint64_t new_size = bytes.size();
    const std::uint64_t offset = JournalOffset(old_size, new_size);
    const std::uint64_t end = offset + new_size + kJournalTrailerSize;
    CheckFileSizeLimit(end);

    // 1. The journal: a Ctrl-Z at the old end, so that the file still reads as the old
    //    catalogue, the space reserved, then the new content and the trailer after it.
    try {
        WriteAllAt(fd.get(), "\x1A", old_size);
        ReserveSpace(fd.get(), old_size + 1, end - (old_size + 1));
        WriteAllAt(fd.get(), bytes, offset);
        WriteAllAt(fd.get(), JournalTrailer(bytes, offset), offset + new_size);
        FlushToDisk(fd.get());
    } catch (...) {
        if (::ftruncate(fd.get(), static_cast<off_t>(old_size)) == 0) {
            ::fsync(fd.get());
        }
        throw;
    }
    // 2. The new content at the front; from here on the file reads as the new catalogue.
    WriteAllAt(fd.get(), bytes, 0);
    FlushToDisk(fd.get());
    // 3. The journal cut off.
    if (::ftruncate(fd.get(), static_cast<off_t>(new_size)) != 0) {
        RaiseForErrno(true);
    }
    FlushToDisk(fd.get());
    fd.Close(true);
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
    if (errno == ENOENT) {
        return {};
    }
    RaiseForErrno(false);
}

FileBytes ReadFileBytes(const std::string& path, FileIdentity* identity) {
    return ReadRegularFile(path, identity, true);
}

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
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
            return target;
        }
        const std::string next(link.data(), static_cast<std::size_t>(n));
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
            if (exists && may_rewrite_in_place &&
                (error == EACCES || error == EPERM || error == EROFS)) {
                RewriteInPlace(target, path, bytes);
                return;
            }
            RaiseForErrno(error, true);
        }
        temp.Fill(bytes, mode, exists ? &existing : nullptr);
        if (temp.RenameOver(target, base) == TemporaryFile::Naming::kNamed) {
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
        for (int n = 1; n <= 10'000; ++n) {
            const std::string candidate = Beside(path, name(n));
            const TemporaryFile::Naming naming = temp.Name(candidate);
            if (naming == TemporaryFile::Naming::kImpossible) {
                break;
            }
            if (naming == TemporaryFile::Naming::kNamed) {
                try {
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
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsTemporaryName(entry->d_name, base)) {
            names.emplace_back(entry->d_name);
        }
    }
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

std::uint64_t JournalOffset(std::uint64_t old_size, std::uint64_t new_size) noexcept {
    return std::max(old_size + 1, new_size);
}

std::string JournalTrailer(std::string_view content, std::uint64_t offset) {
    std::string trailer(kJournalTrailerSize, '\0');
    std::memcpy(trailer.data(), kJournalMagic, sizeof kJournalMagic);
    PutWord(trailer.data() + 16, offset);
    PutWord(trailer.data() + 24, content.size());
    PutWord(trailer.data() + 32, Checksum64(content));
    PutWord(trailer.data() + kTrailerChecked,
            Checksum64(std::string_view(trailer.data(), kTrailerChecked)));
    return trailer;
}

std::uint64_t Checksum64(std::string_view bytes) noexcept {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

}  // namespace catalogue
