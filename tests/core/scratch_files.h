// Scratch files for the core's tests: a fresh directory per test under the system's
// temporary directory, byte-exact reading and writing of files, and the immutable
// attribute (chattr +i), the one way of making a file or directory read-only that stops
// root as well. A scratch directory is always removed, immutable entries included.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_list.h"

namespace catalogue_test {

class ScratchDir {
public:
    // Creates a new empty directory; raises std::runtime_error when it cannot.
    ScratchDir();
    // Clears the immutable attribute of the directory and of everything in it, then
    // removes it all.
    ~ScratchDir();

    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` inside the directory.
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Writes exactly `bytes` to a new or emptied file; raises std::runtime_error on failure.
void WriteBytes(const std::string& path, std::string_view bytes);

// Every byte of the file; raises std::runtime_error when it cannot be read.
std::string ReadBytes(const std::string& path);

// The names in the directory, sorted, without "." and "..".
std::vector<std::string> DirectoryEntries(const std::string& dir);

// Sets or clears the immutable attribute of a file or directory. Returns 0, or the errno
// of the failure (EPERM without the capability, ENOTTY where the file system has none).
int SetImmutable(const std::string& path, bool on);

// A line of `length` bytes cycling through a..z, for long-line cases.
std::string Letters(std::size_t length);

// The file of a catalogue of `lines` distinct entry lines as the program builds them, in
// the order a load sorts them into, so that loading and saving it gives the same bytes.
// `salt` makes the albums differ from one catalogue to another.
std::string SortedCatalogueBytes(std::size_t lines, int salt = 0);

// Runs `body` in a forked child process, which ends with _exit(body()), or _exit(99) when
// body raises; returns the exit status, or 128 + the number of the signal that ended it.
int RunInChild(const std::function<int()>& body);

// The unprivileged user that a child becomes when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// Makes the calling process the user nobody when it is root; false when that fails.
bool DropToNobody();

// Makes a directory take no new file while the files in it stay writable: the immutable
// attribute as root (whom permission bits do not stop), mode 0555 otherwise; and back.
// Return 0, or the errno of the failure.
int DenyNewFiles(const std::string& dir);
int AllowNewFiles(const std::string& dir);

// The bytes that a save writes for the list, taken from what the save itself writes
// (ListContent) as one text, for comparisons. Raises std::bad_alloc.
std::string SavedBytes(const catalogue::CatalogueList& list);

}  // namespace catalogue_test
