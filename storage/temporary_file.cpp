/*
 * Creates a file under a random temporary name, then fills, flushes and renames it. name_ records
 * what is still to be removed: the destructor unlinks it while it is set, and a successful rename
 * clears it. Fill must come before RenameOver or NameAs, as both close the descriptor. NameAs may
 * be called again with another name after false, so TakeFirstFreeName can drive it.
 */
#include "storage/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "catalogue/errors.h"

namespace storage {

namespace {

// Six letters or digits that differ from call to call.
std::string RandomSuffix() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t counter = 0;
    // The process number separates processes and the counter separates calls within one clock
    // tick; the steps below spread these differences over all the bits.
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

}  // namespace

bool IsTemporaryName(std::string_view name, std::string_view base) {
    const std::size_t prefix = base.size() + kTemporaryInfix.size();
    // The length is compared first, so both substr calls stay in range. For the base
    // "liste_cd.txt" a match has 12 + 10 + 6 = 28 characters.
    if (name.size() != prefix + 6 || name.substr(0, base.size()) != base ||
        name.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::optional<std::string> TakeFirstFreeName(
    const NameForTry& name, const std::function<NameTry(const std::string&)>& try_name) {
    for (int n = 1; n <= 10'000; ++n) {
        std::string candidate = name(n);
        switch (try_name(candidate)) {
            case NameTry::kTaken:
                return candidate;
            case NameTry::kInUse:
                continue;
            case NameTry::kNoWayHere:
                return std::nullopt;
        }
    }
    RaiseForErrno(EEXIST, true);
}

TemporaryFile::TemporaryFile(int dir, const std::string& base) : dir_(dir) {
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = base + std::string(kTemporaryInfix) + RandomSuffix();
        const int fd =
            ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = FileDescriptor(fd);
            name_ = std::move(name);
            return;
        }
        // Only a name collision is worth another suffix; other errors would come back on each try.
        if (errno != EEXIST) {
            RaiseForErrnoAt(errno, true, dir, std::string(), true);
        }
    }
    RaiseForErrno(EEXIST, true);
}

TemporaryFile::~TemporaryFile() {
    // After NameAs has used a hard link, name_ is still set: this drops the extra name and the
    // file lives on under its final one.
    if (!name_.empty()) {
        ::unlinkat(dir_, name_.c_str(), 0);
    }
}

void TemporaryFile::Fill(const Content& content) {
    WriteContentAt(fd_.get(), content, 0);
}

void TemporaryFile::Flush() {
    FlushToDisk(fd_.get());
    flushed_ = true;
}

void TemporaryFile::RenameOver(const std::string& name) {
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!flushed_) {
        FlushToDisk(fd_.get());
    }
    fd_.Close(true);
    if (::renameat(dir_, name_.c_str(), dir_, name.c_str()) != 0) {
        RaiseForErrnoAt(errno, true, dir_, name);
    }
    name_.clear();
}

bool TemporaryFile::NameAs(int dir, const std::string& name) {
    // Only the first candidate finds the file open; later tries go straight to the naming.
    if (fd_.get() >= 0) {
        FlushToDisk(fd_.get());
        fd_.Close(true);
    }
    if (::renameat2(dir_, name_.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
        name_.clear();
        return true;
    }
    // The kernel or the file system lacks the no-replace rename. A hard link also refuses an
    // existing name, with EEXIST.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::linkat(dir_, name_.c_str(), dir, name.c_str(), 0) == 0) {
            return true;  // the temporary name goes with the object
        }
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
            return RenameOverPlaceholder(dir, name);
        }
    }
    // errno comes from the last call tried, the rename or the link.
    if (errno == EEXIST) {
        return false;
    }
    RaiseForErrnoAt(errno, true, dir, std::string());
}

bool TemporaryFile::RenameOverPlaceholder(int dir, const std::string& name) {
    // O_EXCL claims the name, so the plain rename below replaces just this empty file.
    const FileDescriptor placeholder(
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (placeholder.get() < 0) {
        if (errno == EEXIST) {
            return false;
        }
        RaiseForErrnoAt(errno, true, dir, std::string(), true);
    }
    if (::renameat(dir_, name_.c_str(), dir, name.c_str()) != 0) {
        // Kept because unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(dir, name.c_str(), 0);
        RaiseForErrnoAt(error, true, dir, std::string());
    }
    name_.clear();
    return true;
}

}  // namespace storage
