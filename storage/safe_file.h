// The catalogue file on the disk, below the rules of what its lines mean: opening it for
// reading and writing, reading it whole into memory, and the writes that never leave half a
// file. It promises:
//  - only a regular file (also at the end of a chain of links) is ever read or written; a
//    directory, FIFO, socket or device in its place raises NotRegularFileError before any
//    byte moves, and an open never blocks;
//  - a new content replaces the file by an unnamed temporary file that is flushed to the
//    disk and renamed over it, so the file is the old or the new content at every moment;
//  - where the directory takes no new file but the file is writable, the file is rewritten
//    in place through a journal kept inside the file itself (file_journal.h), so that an
//    interrupted rewrite reads as the old or the new content, never less; a file that
//    still ends in a valid journal is read as the journal's content;
//  - the space and the file-size limit are checked before the file is touched: a full disk
//    leaves the old file whole and raises "Disque plein";
//  - the temporary files that a killed save may leave beside the file follow one name
//    pattern (temporary_file.h), and RemoveLeftoverTemporaries removes exactly those.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/large_array.h"
#include "storage/temporary_file.h"

namespace catalogue {

// Which file a name stood for, and in which state: two identities are equal only when the
// name still leads to the same file with the same size and modification time to the
// nanosecond. The status change time is left out: a change of mode, owner or attributes
// (a file made read-only) alters no content.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file that `path` leads to after following links; exists is false
// when there is none. Raises FileError when the name cannot be looked up otherwise.
FileIdentity IdentityOf(const std::string& path);

// The bytes of a file read into memory of their own.
struct FileBytes {
    ByteBlock bytes;
    // A read that failed part-way, with the bytes read before it in `buffer`.
    std::exception_ptr failure;
    // The file ended in the journal of an interrupted rewrite in place: the bytes are the
    // journal's content, the catalogue that rewrite was writing.
    bool from_journal = false;

    std::string_view Bytes() const noexcept { return bytes.View(); }
};

// Opens the file without blocking, checks that it is a regular file, sets `*identity`
// (when given) to the file opened, and reads it whole, or the content of the journal it
// ends in. Raises FileError when it cannot be opened (2 when there is none),
// NotRegularFileError for anything else than a regular file, OutOfMemoryError when its
// bytes do not fit in memory. A read that fails part-way is returned in `failure`.
FileBytes ReadFileBytes(const std::string& path, FileIdentity* identity = nullptr);

// The path that a write to `path` must update: `path` itself or where its chain of links
// leads, also to a file that does not exist yet. Raises FileError 3 for a chain that loops.
std::string ResolveTarget(const std::string& path);

// The directory that holds `path`: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);

// Makes `bytes` the content of the file at `path` (through its links), by the roads above:
// the temporary file renamed over the file, or, where the directory takes no new file and
// `may_rewrite_in_place`, the journalled rewrite in place. The file keeps its mode, owner
// and links. Raises NotRegularFileError before anything else for no regular file,
// FileError 5 when the file or its directory may not be written, 101 when the content
// does not fit on the disk or under the file-size limit; the file is then as it was.
void ReplaceFileContent(const std::string& path, std::string_view bytes,
                        bool may_rewrite_in_place = true);

// The name of a new file for try n = 1, 2, ...; the caller makes the names differ.
using NameForTry = std::function<std::string(int n)>;

// Creates a new file holding `bytes` under the first of the names `name(1)`, `name(2)`,
// ... that no file has, beside `path` (in the directory of the name `path`, not of where
// its links lead), written whole before it gets its name; never replaces a file. The new
// file takes `path`'s permissions, readable and writable by its owner, when `path` is a
// file, else the umask's. Returns its path, in
// the form of `path` (without a directory when `path` has none). Raises FileError as
// ReplaceFileContent does.
std::string CreateFileBeside(const std::string& path, const NameForTry& name,
                             std::string_view bytes);

// Gives the file that `path` leads to a second name beside `path`, the first free one of
// `name(n)`, without changing a byte of it: a hard link, or where the file system has none
// a copy created as CreateFileBeside creates. Returns the new path. Raises
// NotRegularFileError when `path` leads to no regular file, FileError otherwise.
std::string KeepFileBeside(const std::string& path, const NameForTry& name);

// Removes the temporary files that an interrupted save of `path` left beside the file it
// leads to and, for a link, beside the link: regular files of this user whose name is the
// file's (or the link's) name followed by kTemporaryInfix and six letters or digits. Never
// raises; what cannot be removed stays.
void RemoveLeftoverTemporaries(const std::string& path);

}  // namespace catalogue
