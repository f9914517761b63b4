// The rewrite of a file in place through a journal kept inside the file itself, for a
// directory that takes no new file. The file first gets a Ctrl-Z at its old end (every
// reader of the catalogue stops there) and, after it, the new content and a trailer with
// its length and checksum, flushed; then the new content is written at the front and the
// file is cut to it. A file that still ends in a valid journal reads as the journal's
// content, so an interrupted rewrite reads as the old or the new content, never less. The
// space and the file-size limit for the whole journal are checked before the file is
// touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/large_array.h"

namespace catalogue {

// Reads into `content` the content of the journal that the file of `size` bytes behind
// `fd` ends in; false when it ends in none, or in one whose content does not match its
// checksum. Raises OutOfMemoryError when the content does not fit in memory.
bool ReadJournal(int fd, std::uint64_t size, ByteBlock& content);

// Rewrites the regular file `target` in place with `bytes`, first completing a journal it
// still ends in; `path` names it in errors. Raises NotRegularFileError when `target` is no
// regular file, FileError 101 when the journal does not fit on the disk or under the
// file-size limit (the file is then as it was), other FileErrors as the writes report them.
void RewriteInPlace(const std::string& target, const std::string& path, std::string_view bytes);

// The journal's content starts at JournalOffset(old size, new size), right after the Ctrl-Z
// at the old end or after the new content's own place, and the trailer follows it as the
// last bytes of the file: a magic text, the content's offset and length, the content's
// checksum and the trailer's own checksum.
inline constexpr std::size_t kJournalTrailerSize = 48;
std::uint64_t JournalOffset(std::uint64_t old_size, std::uint64_t new_size) noexcept;
// The trailer for `content` placed at `offset`. Raises std::bad_alloc.
std::string JournalTrailer(std::string_view content, std::uint64_t offset);
// The 64-bit FNV-1a checksum of the bytes.
std::uint64_t Checksum64(std::string_view bytes) noexcept;

}  // namespace catalogue
