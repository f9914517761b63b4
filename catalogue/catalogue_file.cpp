#include "catalogue_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "collation.h"
#include "errors.h"
#include "line_reader.h"
#include "line_sort.h"
#include "scratch_memory.h"

namespace catalogue {

namespace {

// True when the line's entry key ranks equal to that of the line before it in the sorted
// order, given how many words of the sort the two lines share. Equal entry keys rank
// equal, so lines with the same entry key stand together among such neighbours.
bool KeyRanksEqualToPrevious(std::uint32_t shared_words, std::string_view previous,
                             std::string_view line) {
    constexpr std::size_t kWordBytes = LineSort::kWordBytes;
    if (shared_words >= (kEntryKeyLength + kWordBytes - 1) / kWordBytes) {
        return true;  // they share every byte of the key, or are equal
    }
    if ((shared_words + 1) * kWordBytes <= kEntryKeyLength) {
        return false;  // they differ within the key
    }
    return CompareText(EntryKey(previous), EntryKey(line)) == 0;
}

// Appends to `texts` the lines of the run, sorted neighbours whose entry keys rank equal,
// that came first of those with their entry key, in the run's order.
void AppendFirstOfEachKey(const LineSort& sort, std::span<const LineSort::Item> run,
                          std::vector<Text>& texts) {
    const auto key = [&sort, run](std::size_t i) { return EntryKey(sort.Line(run[i].position)); };
    std::vector<std::uint32_t> by_key(run.size());
    for (std::uint32_t i = 0; i < by_key.size(); ++i) {
        by_key[i] = i;
    }
    std::sort(by_key.begin(), by_key.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = key(a).compare(key(b));
        return c != 0 ? c < 0 : run[a].position < run[b].position;
    });
    std::vector<bool> first(run.size(), false);
    for (std::size_t i = 0; i < by_key.size(); ++i) {
        first[by_key[i]] = i == 0 || key(by_key[i]) != key(by_key[i - 1]);
    }
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (first[i]) {
            texts.emplace_back(sort.Line(run[i].position));
        }
    }
}

// The sorted lines as texts of their own, in their order, without those whose entry key
// came before. A line whose entry key came before stands among the neighbours whose keys
// rank equal to its own, and is dropped there.
//
// The texts are made in list order, so that they lie in memory in the order of the list
// and every later scan of the list reads the memory straight through.
std::vector<Text> FirstOfEachKey(const LineSort& sort, std::span<const LineSort::Item> sorted) {
    const auto line = [&sort, sorted](std::size_t i) -> const std::string_view& {
        return sort.Line(sorted[i].position);
    };
    std::vector<Text> texts;
    texts.reserve(sorted.size());
    std::size_t run = 0;  // where the run of keys that rank equal began
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The lines are read in a scattered order: each is fetched into the cache some places
        // ahead of its use, and where it stands some places before that. (Kept in the loop:
        // the compiler drops a helper that holds only prefetches, as having no effect.)
        constexpr std::size_t kAhead = 8;
        if (i + 2 * kAhead < sorted.size()) {
            __builtin_prefetch(&line(i + 2 * kAhead));
        }
        if (i + kAhead < sorted.size()) {
            const std::string_view& ahead = line(i + kAhead);
            __builtin_prefetch(ahead.data());
            __builtin_prefetch(ahead.data() + ahead.size());
        }
        if (i + 1 < sorted.size() &&
            KeyRanksEqualToPrevious(sorted[i + 1].shared_words, line(i), line(i + 1))) {
            continue;
        }
        if (i == run) {
            texts.emplace_back(line(i));
        } else {
            AppendFirstOfEachKey(sort, sorted.subspan(run, i + 1 - run), texts);
        }
        run = i + 1;
    }
    return texts;
}

// Adds to the empty list every line of the bytes whose entry key did not come before, in
// one sorted batch.
void AddDistinctLines(CatalogueList& list, std::string_view bytes) {
    std::vector<Text> texts;
    {
        LineSort sort(bytes.size() / kEntryLineLength + 16);
        for (LineReader reader(bytes); reader.HasMore();) {
            sort.Add(reader.NextLine());
        }
        texts = FirstOfEachKey(sort, sort.Sort());
    }
    list.AddBatch(std::move(texts));  // already in order: nothing is moved
}

// Everything that the file holds from where it stands, read in as few reads as possible
// into memory of its own; `size` is the expected number of bytes, 0 when not known. A read
// that fails ends the reading with `failure` set.
struct FileBytes {
    ScratchArray<char> buffer;
    std::size_t count = 0;
    std::exception_ptr failure;

    std::string_view Bytes() const { return {buffer.data(), count}; }
};

FileBytes ReadWholeFile(int fd, std::size_t size) {
    // One byte more than expected, so that the read that finds the end has room.
    FileBytes file{ScratchArray<char>(size > 0 ? size + 1 : 64 * 1024), 0, nullptr};
    for (;;) {
        if (file.count == file.buffer.size()) {
            ScratchArray<char> more(2 * file.buffer.size());
            std::memcpy(more.data(), file.buffer.data(), file.count);
            file.buffer = std::move(more);
        }
        const ssize_t got =
            ::read(fd, file.buffer.data() + file.count, file.buffer.size() - file.count);
        if (got > 0) {
            file.count += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return file;
        } else if (errno != EINTR) {
            file.failure = std::make_exception_ptr(FileError(FailureCodeForErrno(errno, false)));
            return file;
        }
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
    const FileBytes file = ReadWholeFile(fd.get(), size);
    std::string_view bytes = file.Bytes();
    if (file.failure) {
        // Only the lines whose break was read before the failure go in.
        const std::size_t last_break = bytes.find_last_of("\r\n\x1A");
        bytes = last_break == std::string_view::npos ? std::string_view()
                                                     : bytes.substr(0, last_break + 1);
    }
    AddDistinctLines(list, bytes);
    if (file.failure) {
        std::rethrow_exception(file.failure);
    }
    fd.Close(false);
}

void LoadCatalogueFromBytes(CatalogueList& list, std::string_view bytes) {
    list.Clear();
    AddDistinctLines(list, bytes);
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
