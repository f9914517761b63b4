/*
 * Turns failures into codes and into the French texts shown for them. An errno value goes through
 * FailureCodeFor, which picks a failure code from the number and from what the caller knows of the
 * file. A FileError built from that code alone takes its text from MessageFor; the error types
 * that must name a file compose their own text and hand it over beside the code. The list,
 * conversion and memory errors derive from CatalogueError directly and have no code, so a handler
 * for FileError does not catch them. Texts with accented letters carry the _cp1252 suffix, and a
 * carriage return parts the lines of a message.
 */
#include "catalogue/errors.h"

#include <cerrno>

#include "catalogue/windows1252.h"

namespace catalogue {

namespace {

// Null means that the code has no text here, and MessageFor relies on it to fall back on the
// number. kNotRegularFile and kForeignLink have no case because their error types bring a text
// with the file's name.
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
        case failure::kWriteFault:
            return "Erreur d'écriture sur le disque"_cp1252;
        case failure::kReadFault:
            return "Erreur de lecture sur le disque";
        case failure::kOutOfMemory:
            return "Mémoire insuffisante"_cp1252;
        case failure::kQuotaReached:
            return "Quota de disque atteint";
        case failure::kReadOnlyFileSystem:
            return "Disque en lecture seule";
        case failure::kImmutableFile:
            return "Fichier protégé contre toute modification (attribut immuable)"_cp1252;
        case failure::kAppendOnlyFile:
            return "Fichier protégé en ajout seul : il ne peut pas être réécrit"_cp1252;
        case failure::kImmutableFolder:
            return "Dossier protégé contre toute modification (attribut immuable)"_cp1252;
        case failure::kAppendOnlyFolder:
            return "Dossier protégé en ajout seul : aucun fichier ne peut y être remplacé"_cp1252;
        case failure::kConnectionLost:
            return "Connexion au disque perdue";
        case failure::kNoFileLeft:
            return "Plus aucun fichier ne peut être créé sur ce disque"_cp1252;
        case failure::kFileBusy:
            return "Fichier occupé par un autre programme"_cp1252;
        case failure::kNotSupported:
            return "Opération impossible sur ce système de fichiers"_cp1252;
        case failure::kSystemFailure:
            return "Erreur inattendue du système de fichiers"_cp1252;
        default:
            return nullptr;
    }
}

}  // namespace

std::string FileError::MessageFor(int code) {
    if (const char* named = NamedMessage(code)) {
        return named;
    }
    // An unnamed code still reaches the user as its number: if 999 has no case above, the text is
    // "Erreur E/S 999".
    return "Erreur E/S " + std::to_string(code);
}

// The base is built before code_ is set, so MessageFor must work from its argument alone and not
// from the object.
FileError::FileError(int code) : CatalogueError(MessageFor(code)), code_(code) {}
FileError::FileError(int code, const std::string& message) : CatalogueError(message), code_(code) {}
const char* FileError::Kind() const noexcept {
    return "Erreur de fichier";
}

namespace {

// Keeps only the name after the last slash: in "/home/a/liste_cd.txt" that slash is at 7, so the
// copy starts at 8. Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the
// whole path.
std::string NotRegularMessage(const std::string& path) {
    std::string message(path, path.rfind('/') + 1);
    message.append(" n'est pas un fichier ordinaire");
    return message;
}

std::string ForeignLinkMessage(const std::string& path) {
    std::string message(path, path.rfind('/') + 1);
    // Adjacent literals are joined before the suffix applies, so the one _cp1252 at the end covers
    // both pieces.
    message.append(
        " est un lien placé dans ce dossier partagé par un autre utilisateur : "
        "Phonodex ne le suit pas"_cp1252);
    return message;
}

}  // namespace

NotRegularFileError::NotRegularFileError(const std::string& path)
    : FileError(failure::kNotRegularFile, NotRegularMessage(path)) {}

ForeignLinkError::ForeignLinkError(const std::string& path)
    : FileError(failure::kForeignLink, ForeignLinkMessage(path)) {}

// The code is passed on as given, so a handler that tests it sees the failure itself and not a
// special value. `path` is cut to its last part, while `kept` is shown in full so that the user
// can find the file.
SessionKeptError::SessionKeptError(int code, const std::string& cause, const std::string& path,
                                   const std::string& kept)
    : FileError(code, cause + " : " + path.substr(path.rfind('/') + 1) +
                          " n'a pas été modifié.\rLes modifications de cette session sont "_cp1252 +
                          "enregistrées dans "_cp1252 + kept) {}

// Two reasons appear in this text: `cause` opens it, and `why`, in the closing parentheses,
// follows the folder that could not take the changes either. Each sum starts from a std::string,
// which is what lets the literals be joined with +.
SessionLostError::SessionLostError(int code, const std::string& cause, const std::string& path,
                                   const std::string& state_folder, const std::string& why)
    : FileError(code,
                cause + " : " + path.substr(path.rfind('/') + 1) +
                    " n'a pas été modifié.\rLes modifications de cette session n'ont pu "_cp1252 +
                    "être enregistrées ni à côté de lui ni dans "_cp1252 + state_folder + " (" +
                    why + ")") {}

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
// Same kind as ListIndexError: only the type or the message tells the two apart.
const char* ListInsertError::Kind() const noexcept {
    return "Erreur de liste";
}

// The quotes make blank or empty input visible: "12a" gives "'12a' n'est pas...", and an empty
// text gives "''" at the start.
ConversionError::ConversionError(const std::string& text)
    : CatalogueError("'" + text + "' n'est pas une valeur entière correcte"_cp1252) {}
const char* ConversionError::Kind() const noexcept {
    return "Erreur de conversion";
}

// `writing` counts only for EIO, `creating` only for ENOSPC, `remote` only for EIO, and the four
// attribute flags only for EPERM. Pass errno as saved right after the failed call, since a later
// call may overwrite it.
int FailureCodeFor(int error_number, bool writing, const FailureContext& where) {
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
        // The first flag set wins: with both append_only_file and immutable_folder set, the answer
        // is kAppendOnlyFile. With none set, it is a plain refusal.
        case EPERM:
            // The attributes tell a refusal that no permission would lift; the file's own
            // come first, as they stop every road.
            if (where.immutable_file) {
                return failure::kImmutableFile;
            }
            if (where.append_only_file) {
                return failure::kAppendOnlyFile;
            }
            if (where.immutable_folder) {
                return failure::kImmutableFolder;
            }
            if (where.append_only_folder) {
                return failure::kAppendOnlyFolder;
            }
            return failure::kAccessDenied;
        // These go straight to the plain refusal, without a look at the attribute flags.
        case EACCES:
        case EISDIR:
            return failure::kAccessDenied;
        case EROFS:
            return failure::kReadOnlyFileSystem;
        case ENXIO:
        case ENODEV:
            return failure::kInvalidDrive;
        // Creating a file can fail with space still free, when the file system has no room for
        // another file entry, hence the separate code.
        case ENOSPC:
            return where.creating ? failure::kNoFileLeft : failure::kDiskFull;
        case EFBIG:
            return failure::kDiskFull;
        case EDQUOT:
            return failure::kQuotaReached;
        case EIO:
            // Tested before `writing`: on a remote disk an input/output error is reported as a
            // lost connection in both directions.
            if (where.remote) {
                return failure::kConnectionLost;
            }
            return writing ? failure::kWriteFault : failure::kReadFault;
        case ENOTCONN:
        case ECONNABORTED:
        case ECONNRESET:
        case ECONNREFUSED:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
        case ESTALE:
        case ENOLINK:
        case ECOMM:
        case EREMOTEIO:
            return failure::kConnectionLost;
        case ENOMEM:
            return failure::kOutOfMemory;
        case EBUSY:
        case ETXTBSY:
            return failure::kFileBusy;
        // On Linux ENOTSUP has the same value as EOPNOTSUPP, so a case of its own would not
        // compile.
        case ENOSYS:
        case EOPNOTSUPP:
        case EINVAL:
        case EXDEV:
        case EMLINK:
            return failure::kNotSupported;
        // Takes every number not listed, 0 included, so the caller gets a code that has a text in
        // NamedMessage.
        default:
            return failure::kSystemFailure;
    }
}

// For callers with no details of the file: the context keeps its defaults, and these decide the
// answer for EPERM, ENOSPC and EIO.
int FailureCodeForErrno(int error_number, bool writing) {
    return FailureCodeFor(error_number, writing, {});
}

}  // namespace catalogue
