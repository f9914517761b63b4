// The errors that the catalogue raises. Every error carries its French message, in
// Windows-1252, ready to be shown to the user; nothing here is ever returned as a code.
#pragma once

#include <stdexcept>
#include <string>

namespace catalogue {

// Base of every error that the program raises on purpose. what() is the French message.
class CatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A short French name of the kind of error, for the box of an error that nothing caught.
    virtual const char* Kind() const noexcept = 0;
};

// A failed operation on the catalogue file. Code() is the failure code of the file-error
// table (2 file not found, 5 access denied, 101 disk full, ...) or one of the program's own
// codes below, each of which has its French words: no failure the system reports is shown
// as a bare number.
class FileError : public CatalogueError {
public:
    explicit FileError(int code);
    int Code() const noexcept { return code_; }
    const char* Kind() const noexcept override;

    // The French message for a failure code: "Fichier non trouvé" for 2, ..., and
    // "Erreur E/S <code>" for a code the table does not name.
    static std::string MessageFor(int code);

protected:
    FileError(int code, const std::string& message);

private:
    int code_;
};

// The catalogue's name stands for something that is no regular file (a directory, a FIFO,
// a socket, a device, also at the end of a chain of links): "<name> n'est pas un fichier
// ordinaire", with the file's name without its directory. It is never read nor written.
// Code() is failure::kNotRegularFile.
class NotRegularFileError : public FileError {
public:
    explicit NotRegularFileError(const std::string& path);
};

// The catalogue's name is a link that another user placed in a shared directory (sticky and
// writable by all) whose owner is not that user either: "<name> est un lien placé dans ce
// dossier partagé par un autre utilisateur : Phonodex ne le suit pas", with the file's name
// without its directory. Neither the link nor what it leads to is ever read or written.
// Code() is failure::kForeignLink.
class ForeignLinkError : public FileError {
public:
    explicit ForeignLinkError(const std::string& path);
};

// The save at exit could not write liste_cd.txt, which keeps its old content, and the
// session's list went to another file instead: "<cause> : <name> n'a pas été modifié.",
// then on a new line "Les modifications de cette session sont enregistrées dans <kept>".
// Code() is the cause's failure code.
class SessionKeptError : public FileError {
public:
    SessionKeptError(int code, const std::string& cause, const std::string& path,
                     const std::string& kept);
};

// The save at exit could not write liste_cd.txt, which keeps its old content, nor keep the
// session's list beside it or in the user's own folder `state_folder`: "<cause> : <name>
// n'a pas été modifié.", then on a new line "Les modifications de cette session n'ont pu
// être enregistrées ni à côté de lui ni dans <state_folder> (<why>)". Code() is the cause's
// failure code.
class SessionLostError : public FileError {
public:
    SessionLostError(int code, const std::string& cause, const std::string& path,
                     const std::string& state_folder, const std::string& why);
};

// The memory ran out while the catalogue was read or sorted in: "Mémoire insuffisante
// pour lire le catalogue". What the load had put in the list before stays there.
class OutOfMemoryError : public CatalogueError {
public:
    OutOfMemoryError();
    const char* Kind() const noexcept override;
};

// A list operation given an index outside the list: "Index liste hors bornes".
class ListIndexError : public CatalogueError {
public:
    ListIndexError();
    const char* Kind() const noexcept override;
};

// A list that cannot take another line: "Ne peut insérer une ligne".
class ListInsertError : public CatalogueError {
public:
    ListInsertError();
    const char* Kind() const noexcept override;
};

// A text read as a whole number that is not one: "'<text>' n'est pas une valeur entière
// correcte".
class ConversionError : public CatalogueError {
public:
    explicit ConversionError(const std::string& text);
    const char* Kind() const noexcept override;
};

// Failure codes of the file-error table.
namespace failure {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumericInput = 106;
inline constexpr int kReadFault = 30;
inline constexpr int kWriteFault = 29;
// The program's own code, outside the table: no regular file (NotRegularFileError).
inline constexpr int kNotRegularFile = 150;
// The program's own code, outside the table: a link another user placed (ForeignLinkError).
inline constexpr int kForeignLink = 151;
// The program's own codes, outside the table, for what the system reports in its own words.
inline constexpr int kOutOfMemory = 8;
inline constexpr int kQuotaReached = 152;        // EDQUOT
inline constexpr int kReadOnlyFileSystem = 153;  // EROFS
inline constexpr int kImmutableFile = 154;       // EPERM on a file with chattr +i
inline constexpr int kAppendOnlyFile = 155;      // EPERM on a file with chattr +a
inline constexpr int kImmutableFolder = 156;     // EPERM in a folder with chattr +i
inline constexpr int kAppendOnlyFolder = 157;    // EPERM in a folder with chattr +a
inline constexpr int kConnectionLost = 158;      // a network or FUSE file system gone
inline constexpr int kNoFileLeft = 159;          // ENOSPC when an empty file is created
inline constexpr int kFileBusy = 160;            // EBUSY, ETXTBSY
inline constexpr int kNotSupported = 161;        // an operation the file system lacks
inline constexpr int kSystemFailure = 162;       // any other error number
}  // namespace failure

// Where a system error number was met, as far as it changes what the error means.
struct FailureContext {
    bool immutable_file = false;    // the file has the immutable attribute
    bool append_only_file = false;  // the file has the append-only attribute
    bool immutable_folder = false;  // the folder that holds it has the immutable attribute
    bool append_only_folder = false;
    bool remote = false;    // a network or FUSE file system, or one whose status fails
    bool creating = false;  // the creation of an empty file (no byte asked for yet)
};

// The failure code for a system error number met while reading (writing = false) or
// writing (writing = true) the file, in the context given.
int FailureCodeFor(int error_number, bool writing, const FailureContext& where);
// The same without a context.
int FailureCodeForErrno(int error_number, bool writing);

}  // namespace catalogue
