// The one road by which the storage layer makes a new file: a named temporary file beside
// its final name, created with O_EXCL, written whole, flushed to the disk and only then
// renamed to that name. An unnamed file would be no safer, as the rename needs a name
// anyway, and a kill can leave that name behind, so the leftover scan at start is needed
// whatever the road. It promises:
//  - a temporary file is created readable and writable by its owner only, never over a file
//    that exists, and under a name of one pattern: the final name's base, kTemporaryInfix
//    and six letters or digits (IsTemporaryName tells them);
//  - it is removed again when it goes without its final name;
//  - it gets its final name only once it is whole on the disk, and, through NameAs, never
//    takes a name that a file has.
// The calling sequence:
//     TemporaryFile temporary(dir, base);   // base.phonodex-XXXXXX in the directory `dir`
//     temporary.Fill(content);              // the content, whole
//     ... temporary.fd() ...                // its mode, owner and attributes, as wanted
//     temporary.RenameOver(name);           // replaces `name`; or, for a new file:
//     TakeFirstFreeName(names, [&](const std::string& candidate) {
//         return temporary.NameAs(dir, candidate) ? NameTry::kTaken : NameTry::kInUse;
//     });
// A temporary file that goes out of scope before either is removed.
// Inside the storage layer and its tests only; the program reaches storage through its
// door, storage.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/content.h"
#include "storage/posix_io.h"

namespace storage {

// A temporary name is the final name's base, this infix and six letters or digits.
inline constexpr std::string_view kTemporaryInfix = ".phonodex-";

// True when `name` is a temporary name of a file whose base name is `base`. Raises nothing.
bool IsTemporaryName(std::string_view name, std::string_view base);

// The name of a new file for try n = 1, 2, ...; the caller makes the names differ.
using NameForTry = std::function<std::string(int n)>;

// What one try at a name found.
enum class NameTry {
    kTaken,      // the name is now the file's
    kInUse,      // another file has the name: the next one is tried
    kNoWayHere,  // the names cannot be had this way at all
};

// The one loop over free names: tries `name(1)`, `name(2)`, ... with `try_name` until one is
// taken, at most 10,000 of them. Returns the name taken, or none when `try_name` found no
// way. Raises what `try_name` raises, and FileError (a file exists) when every name is in use.
std::optional<std::string> TakeFirstFreeName(
    const NameForTry& name, const std::function<NameTry(const std::string&)>& try_name);

// A new file under a temporary name in a directory, removed again unless it got its final
// name.
class TemporaryFile {
public:
    // Creates it in the directory open as `dir`, which must outlive it, under a temporary
    // name of `base`, readable and writable by this user only. Raises FileError.
    TemporaryFile(int dir, const std::string& base);
    // A file that cannot be removed (a folder in which nothing may be removed) stays; it
    // holds what a save wrote, and the leftover scan at the next start keeps what it holds
    // unless the catalogue holds it too.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The open file, until it is named; -1 after. Raises nothing.
    int fd() const noexcept { return fd_.get(); }

    // Writes the content whole. Raises FileError.
    void Fill(const Content& content);

    // Flushes the file to the disk. Raises FileError.
    void Flush();

    // Flushes (unless Flush did) and closes the file, then renames it over `name`. Raises
    // FileError.
    void RenameOver(const std::string& name);

    // Flushes and closes the file, then gives it the name `name` in `dir` when no file has
    // it yet (renameat2 with RENAME_NOREPLACE, or a hard link where the file system has no
    // such rename, or, where it has neither, as a FUSE FAT, a rename over an empty file of
    // its own that first takes the name). False when the name is taken. Raises FileError.
    bool NameAs(int dir, const std::string& name);

private:
    // Takes `name` with a new empty file (O_EXCL: never one that exists) and renames the
    // file over it. A kill in between leaves that empty file under the name.
    bool RenameOverPlaceholder(int dir, const std::string& name);

    int dir_;
    FileDescriptor fd_;
    bool flushed_ = false;
    std::string name_;
};

}  // namespace storage
