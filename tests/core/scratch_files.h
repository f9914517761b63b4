// Scratch files for the core's tests: a fresh directory per test under the system's
// temporary directory, byte-exact reading and writing of files, and the immutable
// attribute (chattr +i), the one way of making a file or directory read-only that stops
// root as well. A scratch directory is always removed, immutable entries included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace catalogue_test
