// Which links the catalogue's name may be followed through. A liste_cd.txt that is a link
// placed by another user in a shared directory (sticky and writable by all, as /tmp) could
// lead a session to read and rewrite a file of the user's own elsewhere, or create one
// there: such a link is refused as the kernel's protected_symlinks rule refuses it, whether
// or not the system has that rule switched on. FileLocation asks at each link it meets and
// follows no further (file_location.h); the link itself is never read or replaced.
// Inside the storage layer and its tests only; the program reaches storage through its
// door, storage.h.
#pragma once

#include <sys/stat.h>

namespace storage {

// True when the link whose own status (lstat) is `link`, in the directory open as
// `directory`, lies in a sticky directory that all may write and belongs neither to the
// effective user nor to the directory's owner. A directory that cannot be looked at counts
// as not shared. Raises nothing.
bool IsForeignLink(int directory, const struct stat& link) noexcept;

}  // namespace storage
