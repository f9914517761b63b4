// New files that get their name only once they are written whole: unnamed (O_TMPFILE)
// where the file system allows it, else under a temporary name of one pattern, which
// IsTemporaryName tells, so that the leftovers of a killed process can be found and no
// other file is ever taken for one.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "storage/posix_io.h"

namespace catalogue {

// A temporary name is the final name's base, this infix and six letters or digits.
inline constexpr std::string_view kTemporaryInfix = ".phonodex-";

// True when `name` is a temporary name of a file whose base name is `base`. Raises nothing.
bool IsTemporaryName(std::string_view name, std::string_view base);

// A new file that has no name, or only a temporary one, until it is written whole. A named
// temporary file is removed again unless it got its final name.
class TemporaryFile {
public:
    enum class Naming { kNamed, kTaken, kImpossible };

    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file in `dir`: unnamed where the file system allows it and `unnamed`,
    // else named `base` + kTemporaryInfix + six characters. Returns 0, or the errno of
    // the failure.
    int Open(const std::string& dir, const std::string& base, bool unnamed);

    // Writes the content whole with `mode` and, when given, the owner of `owner`, and
    // flushes it to the disk. Raises FileError.
    void Fill(std::string_view bytes, mode_t mode, const struct stat* owner);

    // Gives the file the name `path` when no file has it yet. kImpossible when an unnamed
    // file cannot be linked in here. Raises FileError for other failures.
    Naming Name(const std::string& path);

    // Puts the file at `path` (in `dir`, its base name `base`), in the place of the file
    // there, and closes it. kImpossible when an unnamed file cannot be linked in here.
    // Raises FileError.
    Naming RenameOver(const std::string& path, const std::string& dir, const std::string& base);

    // Closes the file; raises FileError when the close reports a failure.
    void Close() { fd_->Close(true); }

private:
    std::unique_ptr<FileDescriptor> fd_;
    bool unnamed_ = false;
    std::string temporary_name_;  // to remove unless it was given its final name
};

}  // namespace catalogue
