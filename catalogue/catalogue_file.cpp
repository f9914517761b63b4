#include "catalogue_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "errors.h"
#include "line_reader.h"

namespace catalogue {

namespace {

// The set of entry keys read so far: an open-addressing table of indices into the lines,
// so a key costs four bytes and no copy.
class KeySet {
public:
    explicit KeySet(const std::vector<Text>& lines) : lines_(lines) { slots_.assign(1024, kEmpty); }

    // True when the key of lines[index] was not in the set; it is then added.
    bool Insert(std::uint32_t index) {
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        const std::string_view key = EntryKey(lines_[index]);
        std::size_t slot = Hash(key) & (slots_.size() - 1);
        while (slots_[slot] != kEmpty) {
            if (EntryKey(lines_[slots_[slot]]) == key) {
                return false;
            }
            slot = (slot + 1) & (slots_.size() - 1);
        }
        slots_[slot] = index;
        ++count_;
        return true;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    void Grow() {
        std::vector<std::uint32_t> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, kEmpty);
        for (std::uint32_t index : old) {
            if (index != kEmpty) {
                std::size_t slot = Hash(EntryKey(lines_[index])) & (slots_.size() - 1);
                while (slots_[slot] != kEmpty) {
                    slot = (slot + 1) & (slots_.size() - 1);
                }
                slots_[slot] = index;
            }
        }
    }

    const std::vector<Text>& lines_;
    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
};

// Reads every line, keeping the first of each entry key, and adds them to the list in one
// sorted batch. When reading fails, the lines kept so far go in before the error goes on.
void ReadDistinctLines(LineReader& reader, CatalogueList& list) {
    std::vector<Text> lines;
    KeySet keys(lines);
    try {
        while (reader.HasMore()) {
            lines.push_back(reader.ReadLine());
            if (!keys.Insert(static_cast<std::uint32_t>(lines.size() - 1))) {
                lines.pop_back();
            }
        }
    } catch (...) {
        list.AddBatch(std::move(lines));
        throw;
    }
    list.AddBatch(std::move(lines));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes the descriptor; raises FileError when the close reports a failure.
    void Close(bool writing) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            throw FileError(FailureCodeForErrno(errno, writing));
        }
    }

private:
    int fd_;
};

[[noreturn]] void RaiseForErrno(bool writing) { throw FileError(FailureCodeForErrno(errno, writing)); }

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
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

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path that a save must update: the file itself, or where a chain of symbolic links
// leads, also when the file at its end does not exist yet (the save creates it there and
// the link stays a link). Raises FileError 3 for a chain that loops, as an open would.
std::string ResolveTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return target;
        }
        if (hops == 40) {
            errno = ELOOP;
            RaiseForErrno(true);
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

// Rewrites the file where it stands: used only where its directory takes no new file.
void SaveInPlace(const std::string& target, const std::string& bytes) {
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        RaiseForErrno(true);
    }
    WriteAll(fd.get(), bytes);
    FlushToDisk(fd.get());
    fd.Close(true);
}

}  // namespace

void LoadCatalogue(CatalogueList& list, const std::string& path) {
    list.Clear();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        RaiseForErrno(false);
    }
    LineReader reader(fd.get());
    ReadDistinctLines(reader, list);
    fd.Close(false);
}

void LoadCatalogueFromBytes(CatalogueList& list, std::string_view bytes) {
    list.Clear();
    LineReader reader(bytes);
    ReadDistinctLines(reader, list);
}

std::string SerializeCatalogue(const CatalogueList& list) {
    std::size_t size = 0;
    for (const Text& line : list.Lines()) {
        size += line.size() + 2;
    }
    std::string bytes;
    bytes.reserve(size);
    for (const Text& line : list.Lines()) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

void SaveCatalogue(const CatalogueList& list, const std::string& path) {
    const std::string target = ResolveTarget(path);
    const std::string bytes = SerializeCatalogue(list);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        // A file that may not be written is refused before anything is touched.
        FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (probe.get() < 0) {
            RaiseForErrno(true);
        }
    }

    std::string temp = target + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int temp_fd = ::mkstemp(name.data());
    if (temp_fd < 0) {
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            SaveInPlace(target, bytes);
            return;
        }
        RaiseForErrno(true);
    }
    temp.assign(name.data());
    FileDescriptor fd(temp_fd);
    try {
        mode_t mode = 0666;
        if (exists) {
            mode = existing.st_mode & 07777;
            if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) {
                // Only the owner's own files can be handed back; the mode still is.
            }
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode &= ~mask;
        }
        ::fchmod(fd.get(), mode);
        WriteAll(fd.get(), bytes);
        FlushToDisk(fd.get());
        fd.Close(true);
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            RaiseForErrno(true);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Make the rename itself durable.
    FileDescriptor dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

}  // namespace catalogue
