// Where the catalogue may be followed to. A liste_cd.txt that is a link placed by another
// user in a shared directory (sticky and writable by all, as /tmp) could lead a session to
// read and rewrite a file of the user's own elsewhere, or create one there: such a link is
// refused as the kernel's protected_symlinks rule refuses it, whether or not the system has
// that rule switched on. The link is never followed, read or replaced.
#pragma once

#include <string>

namespace catalogue {

// Walks the chain of links that `path` starts (up to 40), and raises ForeignLinkError for
// `path` when one of them lies in a sticky directory that all may write and belongs neither
// to the effective user nor to the directory's owner. Returns when the chain is acceptable,
// also when it ends in nothing, loops or cannot be read (the load and the save report
// those). Raises nothing else.
void RefuseForeignLink(const std::string& path);

}  // namespace catalogue
