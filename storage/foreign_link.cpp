/*
 * Judges a link by its owner and its directory's status, without following it.
 */
#include "storage/foreign_link.h"

#include <unistd.h>

namespace storage {

bool IsForeignLink(int directory, const struct stat& link) noexcept {
    struct stat dir {};
    if (::fstat(directory, &dir) != 0) {
        return false;
    }
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    // In a root-owned /tmp, links made by root still pass.
    return shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

}  // namespace storage
