// The catalogue file's place on the disk, its identity, and the writes that never leave half
// a file. A FileLocation follows the file's name through its links once, when it is made,
// and keeps the directories it found open: every later call is made relative to them, so
// the file read at start is the one written at exit even when a link or a directory on the
// way is renamed meanwhile. It promises:
//  - a link that another user placed in a shared directory is not followed (foreign_link.h);
//  - only a regular file is ever read or written; a directory, FIFO, socket, device or link
//    in its place raises NotRegularFileError before any byte moves, and an open never blocks;
//  - a new content replaces the file by a temporary file beside it (temporary_file.h),
//    created readable and writable by its owner only, written whole, given the old file's
//    owner, group, mode, ACL and extended attributes, flushed to the disk and renamed over
//    it: the file is the old or the new content at every moment and grants no one more
//    than it did;
//  - where that road would change what the file is (it has other names, or the new file
//    could not carry its owner or attributes) or the directory takes no new file, the file
//    is rewritten in place through a journal kept inside it (file_journal.h);
//  - the space and the file-size limit are checked before the file is touched: a full disk
//    leaves the old file whole and raises "Disque plein";
//  - the temporary files that a killed save may leave follow one name pattern, the file's
//    name, kTemporaryInfix and six letters or digits; at start only those are cleared away,
//    and only when the file holds what they hold: any other is kept under a name of its own.
// Beside it, the user's state folder, where a file that cannot be kept beside the catalogue
// is created (StateFolderPath, CreateInStateFolder).
// Inside the storage layer and its tests only; the program reaches storage through its
// door, storage.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/content.h"
#include "storage/posix_io.h"
#include "storage/temporary_file.h"

namespace storage {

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

// The identity of the file whose status is `st`. Raises nothing.
FileIdentity IdentityFrom(const struct stat& st) noexcept;

// The user's own folder for the files that cannot be kept beside the catalogue:
// $XDG_STATE_HOME/phonodex when XDG_STATE_HOME is an absolute path, else
// ~/.local/state/phonodex (the home from $HOME, else from the user database). Empty when
// there is no home. Raises std::bad_alloc.
std::string StateFolderPath();

// Creates a new file, readable and writable by this user only, holding `content` in the
// state folder under the first of the names `name(1)`, `name(2)`, ... that no file has,
// written whole before it gets its name; never replaces a file. Makes the folder and the
// missing folders above it, readable by this user only; refuses a folder that is not this
// user's or that others may write in. Returns its path. Raises FileError.
std::string CreateInStateFolder(const NameForTry& name, const Content& content);

class FileLocation {
public:
    // How a replaced file got its new content.
    enum class Road { kRenamed, kInPlace };

    // Follows `path` through its links to the file it stands for (which need not exist)
    // and opens the directories on the way. Raises nothing: a name that cannot be followed
    // (a loop, a missing directory) raises its FileError from every later call.
    explicit FileLocation(std::string path);

    // The name as given, which messages and the names of files beside it use.
    const std::string& Path() const noexcept { return path_; }
    // Its last part, without the directories: the name the files beside it are named after.
    const std::string& Name() const noexcept { return name_; }
    // The open directory that holds the file, or -1.
    int FileDirectory() const noexcept { return file_dir_.get(); }
    // The file's name in FileDirectory().
    const std::string& FileName() const noexcept { return file_name_; }
    // True when the name is a link that another user placed in a shared directory
    // (foreign_link.h): it was not followed, and every later call raises
    // ForeignLinkError.
    bool ForeignLink() const noexcept { return foreign_link_; }

    // Opens the file with `flags` (O_RDONLY, O_RDWR, ...) as OpenRegularAt does.
    FileDescriptor Open(int flags, struct stat& st, bool writing) const;

    // The file's status without following a link; false when there is no file. Raises
    // FileError.
    bool Status(struct stat& st) const;

    // Makes `content` the file's content by the roads above, and returns the road taken.
    // `before_commit`, when given, is called with the road once the new content is ready (a
    // new file written and flushed to the disk) and just before the file changes; what it
    // raises ends the save with the file as it was. Raises
    // NotRegularFileError before anything else for no regular file, FileError 5 when the
    // file or its directory may not be written, 101 when the content does not fit on the
    // disk or under the file-size limit; the file is then as it was.
    Road Replace(const Content& content,
                 const std::function<void(Road)>& before_commit = nullptr) const;

    // Creates a new file holding `content` under the first of the names `name(1)`,
    // `name(2)`, ... that no file has, beside the name (in the directory of the name, not of
    // where its links lead), written whole before it gets its name; never replaces a file.
    // It grants no more than the file does (its mode and ACL where they can be carried,
    // else its owner only), or the umask's mode when there is no file. Returns its path in
    // the form of Path(). Raises FileError as Replace does.
    std::string CreateBeside(const NameForTry& name, const Content& content) const;

    // Gives the file a second name beside the name, the first free one of `name(n)`,
    // without changing a byte of it: a hard link when `may_link` and the file system has
    // them, else a copy created as CreateBeside creates. Returns the new path. Raises
    // NotRegularFileError for no regular file, FileError otherwise.
    std::string KeepBeside(const NameForTry& name, bool may_link) const;

    // Removes a file that KeepBeside or CreateBeside made. Raises nothing.
    void RemoveBeside(const std::string& path) const noexcept;

    // Clears away the temporary files that an interrupted or refused save left beside the
    // file and, for a link, beside the link: regular files of this user with a temporary
    // name of the file (or the link). One whose bytes the file holds from its start (a
    // copy, a save cut short, an empty file) is removed; one that holds anything else is
    // never removed but kept under the first free name of `keep_as` beside the name (or
    // left as it is where it cannot be moved). Returns the paths it was kept under. Raises
    // nothing.
    std::vector<std::string> KeepLeftoverTemporaries(const NameForTry& keep_as) const noexcept;

private:
    void CheckResolved() const;

    std::string path_;
    FileDescriptor name_dir_;  // the directory that holds the name given
    std::string name_;
    FileDescriptor file_dir_;  // the directory that holds the file its links lead to
    std::string file_name_;
    int error_ = 0;  // the errno of a name that could not be followed
    bool foreign_link_ = false;
};

}  // namespace storage
