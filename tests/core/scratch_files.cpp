#include "tests/core/scratch_files.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "catalogue/text.h"
#include "storage/content.h"
#include "tests/support/private_state_folder.h"

namespace catalogue_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "phonodex-core-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the buffer, so the path is copied only
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The root goes first because the walk below starts with its entries. Errors are dropped, as a
    // destructor must not throw.
    SetImmutable(path_, false);
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec)) {
            SetImmutable(it->path().string(), false);
        }
    }
    fs::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed flush of the last buffer show in the stream state.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns 0 or an errno value, for instance when the file system has no such flags. The flags are
// read first so that the others survive the change, and O_NONBLOCK keeps the open from waiting on
// a FIFO.
int SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int result = 0;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        result = errno;
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
            result = errno;
        }
    }
    ::close(fd);
    return result;
}

std::string Letters(std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

std::string SortedCatalogueBytes(std::size_t lines, int salt) {
    std::string bytes;
    bytes.reserve(lines * 60);
    char artist[32];
    char album[32];
    for (std::size_t i = 0; i < lines; ++i) {
        std::snprintf(artist, sizeof artist, "ARTISTE %06zu", i / 8);
        std::snprintf(album, sizeof album, "ALBUM %07zu-%d", i, salt);
        bytes += catalogue::BuildEntryLine(artist, album, std::to_string(1950 + i % 70),
                                           static_cast<int>(i % 6) - 1);
        bytes += "\r\n";
    }
    return bytes;
}

// Returns the body's own status, 99 if it threw, or 128 plus the signal number if a signal killed
// the child.
int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing may leave the child but its exit: the test run goes on in the parent.
        int status = 99;
        try {
            status = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Groups and gid go before the uid, since setuid takes away the right to change them. Without root
// nothing changes and the result is true.
bool DropToNobody() {
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

int DenyNewFiles(const std::string& dir) {
    // Root passes over permission bits, so a mode of 0555 would not stop it.
    if (::geteuid() == 0) {
        return SetImmutable(dir, true);
    }
    return ::chmod(dir.c_str(), 0555) == 0 ? 0 : errno;
}

int AllowNewFiles(const std::string& dir) {
    if (::geteuid() == 0) {
        return SetImmutable(dir, false);
    }
    return ::chmod(dir.c_str(), 0700) == 0 ? 0 : errno;
}

std::string SavedBytes(const catalogue::CatalogueList& list) {
    std::string text;
    storage::ListContent(list).WriteTo([&text](std::string_view piece) { text.append(piece); });
    return text;
}

}  // namespace catalogue_test
