/*
 * Builds the French exceptions of the catalogue and maps system error numbers to the codes they
 * carry. A code from FailureCodeForErrno can go to the public FileError constructor, which looks
 * its text up through MessageFor. The two errors about links and irregular files compose a text
 * around the file's name instead and pass it with their code to the protected constructor.
 */
#include "catalogue/errors.h"

#include <cerrno>

#include "catalogue/windows1252.h"

namespace catalogue {

namespace {

// Null tells MessageFor to build a numbered text. The read and write fault codes have no case
// here, so 30 is shown as "Erreur E/S 30".
const char* NamedMessage(int code) {
    switch (code) {
        case failure::kFileNotFound:
            return "Fichier non trouvé"_cp1252;
        case failure::kPathNotFound:
            return "Nom de fichier incorrect";
        case failure::kTooManyOpenFiles:
            return "Trop de fichiers ouverts";
        case failure::kAccessDenied:
            return "Accès au fichier refusé"_cp1252;
        case failure::kInvalidDrive:
            return "Lecteur incorrect";
        case failure::kReadPastEnd:
            return "Lecture au delà de la fin de fichier"_cp1252;
        case failure::kDiskFull:
            return "Disque plein";
        case failure::kInvalidNumericInput:
            return "Saisie numérique incorrecte"_cp1252;
        default:
            return nullptr;
    }
}

}  // namespace

std::string FileError::MessageFor(int code) {
    if (const char* named = NamedMessage(code)) {
        return named;
    }
    return "Erreur E/S " + std::to_string(code);
}

// The base is built before code_, so the message comes from the parameter; MessageFor is static
// and needs no finished object.
FileError::FileError(int code) : CatalogueError(MessageFor(code)), code_(code) {}
FileError::FileError(int code, const std::string& message) : CatalogueError(message), code_(code) {}
const char* FileError::Kind() const noexcept {
    return "Erreur de fichier";
}

namespace {

std::string NotRegularMessage(const std::string& path) {
    // Keeps what follows the last slash: in "/music/list.txt" it is at 6, so the copy starts at 7.
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string message(path, path.rfind('/') + 1);
    message.append(" n'est pas un fichier ordinaire");
    return message;
}

// In Windows-1252: \xE9 is é.
std::string ForeignLinkMessage(const std::string& path) {
    std::string message(path, path.rfind('/') + 1);
    message.append(
        " est un lien plac\xE9 dans ce dossier partag\xE9 par un autre utilisateur : "
        "Phonodex ne le suit pas");
    return message;
}

}  // namespace

// The text is passed explicitly because MessageFor would give only "Erreur E/S 150" for this code.
NotRegularFileError::NotRegularFileError(const std::string& path)
    : FileError(failure::kNotRegularFile, NotRegularMessage(path)) {}

ForeignLinkError::ForeignLinkError(const std::string& path)
    : FileError(failure::kForeignLink, ForeignLinkMessage(path)) {}

OutOfMemoryError::OutOfMemoryError()
    : CatalogueError("Mémoire insuffisante pour lire le catalogue"_cp1252) {}
const char* OutOfMemoryError::Kind() const noexcept {
    return "Erreur de mémoire"_cp1252;
}

ListIndexError::ListIndexError() : CatalogueError("Index liste hors bornes") {}
const char* ListIndexError::Kind() const noexcept {
    return "Erreur de liste";
}

ListInsertError::ListInsertError() : CatalogueError("Ne peut insérer une ligne"_cp1252) {}
const char* ListInsertError::Kind() const noexcept {
    return "Erreur de liste";
}

// Only the literal is converted; the text is inserted byte for byte, so it must already be in
// Windows-1252.
ConversionError::ConversionError(const std::string& text)
    : CatalogueError("'" + text + "' n'est pas une valeur entière correcte"_cp1252) {}
const char* ConversionError::Kind() const noexcept {
    return "Erreur de conversion";
}

int FailureCodeForErrno(int error_number, bool writing) {
    switch (error_number) {
        case ENOENT:
            return failure::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return failure::kPathNotFound;
        case EMFILE:
        case ENFILE:
            return failure::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return failure::kAccessDenied;
        case ENXIO:
        case ENODEV:
            return failure::kInvalidDrive;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return failure::kDiskFull;
        case EIO:
            return writing ? failure::kWriteFault : failure::kReadFault;
        default:
            // The offset keeps unmapped system numbers clear of the table's codes: 22 becomes
            // 1022, where a bare 2 or 5 would borrow another failure's message.
            return 1000 + error_number;
    }
}

}  // namespace catalogue
