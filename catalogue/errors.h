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
// table (2 file not found, 5 access denied, 101 disk full, ...).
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
}  // namespace failure

// The failure code for a system error number met while reading (writing = false) or
// writing (writing = true) the file.
int FailureCodeForErrno(int error_number, bool writing);

}  // namespace catalogue
