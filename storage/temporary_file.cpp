/*
 * Writes a new file out of sight and then gives it its final name in one step, so that a reader of
 * that name never meets half a file. Open must return 0 before anything else is called, since the
 * other steps use its descriptor; Fill comes next, then Name, which refuses a taken name, or
 * RenameOver, which replaces the file there. A non-empty temporary_name_ marks a name that the
 * destructor still has to remove.
 */
#include "storage/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace catalogue {

namespace {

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
    // Takes base-62 digits, lowest first: a final x of 63 would give "BBAAAA".
    for (char& c : suffix) {
        c = kAlphabet[x % 62];
        x /= 62;
    }
    return suffix;
}

}  // namespace

bool IsTemporaryName(std::string_view name, std::string_view base) {
    const std::size_t prefix = base.size() + kTemporaryInfix.size();
    // For the base "liste_cd.txt" the prefix is 12 + 10 = 22, so only names of 28 characters pass.
    // Testing the length first also keeps both substr calls within range.
    if (name.size() != prefix + 6 || name.substr(0, base.size()) != base ||
        name.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

TemporaryFile::~TemporaryFile() {
    if (!temporary_name_.empty()) {
        ::unlink(temporary_name_.c_str());
    }
}

int TemporaryFile::Open(const std::string& dir, const std::string& base, bool unnamed) {
    if (unnamed) {
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = std::make_unique<FileDescriptor>(fd);
            unnamed_ = true;
            return 0;
        }
        // These errors mean that unnamed files are not supported here, so a named one is tried;
        // others, such as EACCES, go back to the caller.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno;
        }
    }
    std::string pattern = dir + "/" + base + std::string(kTemporaryInfix) + "XXXXXX";
    // Replaces the six X in place, so pattern then holds the real name.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    fd_ = std::make_unique<FileDescriptor>(fd);
    temporary_name_ = pattern;
    return 0;
}

void TemporaryFile::Fill(std::string_view bytes, mode_t mode, const struct stat* owner) {
    // The owner is changed before the mode, because a change of owner can clear the set-user-ID
    // and set-group-ID bits.
    if (owner != nullptr && ::fchown(fd_->get(), owner->st_uid, owner->st_gid) != 0) {
        // Only the owner's own files can be handed back; the mode still is.
    }
    ::fchmod(fd_->get(), mode);
    WriteAllAt(fd_->get(), bytes, 0);
    FlushToDisk(fd_->get());
}

TemporaryFile::Naming TemporaryFile::Name(const std::string& path) {
    if (unnamed_) {
        if (::linkat(fd_->get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
            return Naming::kNamed;
        }
        if (errno == ENOENT) {  // no right to link by descriptor: through /proc
            const std::string self = "/proc/self/fd/" + std::to_string(fd_->get());
            // AT_SYMLINK_FOLLOW links the open file itself, not the symbolic link in /proc.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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
    // Reads the errno of the last failed call above, so no other call may come in between.
    if (errno == EEXIST) {
        return Naming::kTaken;
    }
    RaiseForErrno(true);
}

TemporaryFile::Naming TemporaryFile::RenameOver(const std::string& path, const std::string& dir,
                                                const std::string& base) {
    if (unnamed_) {
        // A link cannot replace an existing file, so the unnamed file first gets a temporary name;
        // a taken one leads to another try.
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
    // A failure reported by the close raises here, while the old file is still in place.
    fd_->Close(true);
    if (::rename(temporary_name_.c_str(), path.c_str()) != 0) {
        RaiseForErrno(true);
    }
    temporary_name_.clear();
    return Naming::kNamed;
}

}  // namespace catalogue
