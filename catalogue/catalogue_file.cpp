#include "catalogue_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "errors.h"
#include "line_reader.h"
#include "line_sort.h"

namespace catalogue {

namespace {

// Drops from `lines` every line whose entry key equals that of an earlier line, keeping
// the order of the others. The keys go into an open-addressing table of indices, sized
// once for all the lines, each slot holding 32 bits of its key's hash as well, so a probe
// reads a line only when the hash bits match. The slot of a line some places ahead is
// fetched into the cache while the current one is probed: in a table of megabytes, the
// wait for memory is most of the cost of a probe.
void DropRepeatedKeys(std::vector<std::string_view>& lines) {
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t index = kEmpty;  // where the line stands once the repeats are gone
        std::uint32_t hash = 0;
    };
    const std::size_t n = lines.size();
    std::size_t size = 1024;
    while (size < n * 2) {
        size *= 2;
    }
    std::vector<Slot> slots(size);
    const std::size_t mask = size - 1;
    const auto hash_of = [&lines](std::size_t i) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(EntryKey(lines[i])));
    };

    constexpr std::size_t kAhead = 8;
    std::array<std::uint32_t, kAhead> ahead{};  // the hashes of lines i to i + kAhead - 1
    for (std::size_t i = 0; i < n && i < kAhead; ++i) {
        ahead[i] = hash_of(i);
        __builtin_prefetch(&slots[ahead[i] & mask]);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t hash = ahead[i % kAhead];
        if (i + kAhead < n) {
            ahead[i % kAhead] = hash_of(i + kAhead);
            __builtin_prefetch(&slots[ahead[i % kAhead] & mask]);
        }
        const std::string_view key = EntryKey(lines[i]);
        std::size_t at = hash & mask;
        bool repeated = false;
        for (; slots[at].index != kEmpty; at = (at + 1) & mask) {
            if (slots[at].hash == hash && EntryKey(lines[slots[at].index]) == key) {
                repeated = true;
                break;
            }
        }
        if (!repeated) {
            slots[at] = {static_cast<std::uint32_t>(kept), hash};
            lines[kept++] = lines[i];
        }
    }
    lines.resize(kept);
}

// Reads every line, drops those whose entry key came before, and adds the others to the
// list in one sorted batch. When reading fails, the lines read so far go in the same way
// before the error goes on. `size` is the number of bytes to read, when known.
//
// The lines are gathered in one block of bytes and sorted there; only then is each one
// made a text of its own, in list order, so that the texts lie in memory in the order of
// the list and every later scan of the list reads the memory straight through.
void ReadDistinctLines(LineReader& reader, CatalogueList& list, std::size_t size) {
    std::string block;
    block.reserve(size);
    std::vector<std::pair<std::size_t, std::size_t>> places;  // offset and length in block
    places.reserve(size / (kEntryLineLength + 2) + 1);
    std::exception_ptr failure;
    try {
        while (reader.HasMore()) {
            const std::size_t offset = block.size();
            places.emplace_back(offset, reader.AppendLine(block));
        }
    } catch (...) {
        failure = std::current_exception();
    }

    std::vector<Text> texts;
    {
        std::vector<std::string_view> lines;
        lines.reserve(places.size());
        for (const auto& [offset, length] : places) {
            lines.emplace_back(block.data() + offset, length);
        }
        places = {};
        DropRepeatedKeys(lines);
        const std::vector<std::uint32_t> order = SortedOrder(lines);
        // The lines are read from the block in a scattered order: each is fetched into the
        // cache some places ahead of its copy.
        constexpr std::size_t kAhead = 8;
        texts.reserve(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + kAhead < order.size()) {
                const std::string_view next = lines[order[i + kAhead]];
                if (!next.empty()) {
                    __builtin_prefetch(next.data());
                    __builtin_prefetch(next.data() + next.size() - 1);
                }
            }
            texts.emplace_back(lines[order[i]]);
        }
    }
    block = {};
    list.AddBatch(std::move(texts));  // already in order: nothing is moved
    if (failure) {
        std::rethrow_exception(failure);
    }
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
    struct stat st {};
    const std::size_t size = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)
                                 ? static_cast<std::size_t>(st.st_size)
                                 : 0;
    LineReader reader(fd.get());
    ReadDistinctLines(reader, list, size);
    fd.Close(false);
}

void LoadCatalogueFromBytes(CatalogueList& list, std::string_view bytes) {
    list.Clear();
    LineReader reader(bytes);
    ReadDistinctLines(reader, list, bytes.size());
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
