#include "storage/catalogue_location.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "catalogue/errors.h"
#include "storage/safe_file.h"

namespace catalogue {

namespace {

// True when the link `link` (its lstat in `st`) is one that the kernel's rule would not
// follow: in a sticky directory writable by all, owned neither by the one who follows it
// nor by the directory's owner. A directory that cannot be looked at counts as not shared.
bool IsForeignLink(const std::string& link, const struct stat& st) {
    struct stat dir {};
    if (::stat(DirectoryOf(link).c_str(), &dir) != 0) {
        return false;
    }
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return shared && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid;
}

}  // namespace

void RefuseForeignLink(const std::string& path) {
    std::string hop = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(hop.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return;
        }
        if (IsForeignLink(hop, st)) {
            throw ForeignLinkError(path);
        }
        std::vector<char> link(PATH_MAX);
        const ssize_t n = ::readlink(hop.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
            return;
        }
        const std::string next(link.data(), static_cast<std::size_t>(n));
        hop = next.front() == '/' ? next : DirectoryOf(hop) + "/" + next;
    }
}

}  // namespace catalogue
