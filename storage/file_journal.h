// The rewrite of a file in place through a journal kept inside the file itself, for a file
// that cannot be replaced by a new one: a directory that takes no new file, a file with
// other names (hard links), a file whose owner or attributes a new file could not carry.
// The file first gets the journal's magic text at its old end, which starts with a Ctrl-Z
// (every reader of the catalogue stops there), and after it the new content and a trailer
// with its length and checksum, flushed; then
// the new content is written at the front, followed by a Ctrl-Z, so that a reader of the
// format sees the new catalogue from then on, and the file is cut to the new content. A
// file that still ends in a valid journal reads as the journal's content, so an interrupted
// rewrite reads as the old or the new content, never less. The space and the file-size
// limit for the whole journal are checked before the file is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/large_array.h"
#include "storage/content.h"

namespace catalogue {

// Reads into `content` the content of the journal that the file of `size` bytes behind
// `fd` ends in; false when it ends in none, or in one whose content does not match its
// checksum. Raises OutOfMemoryError when the content does not fit in memory.
bool ReadJournal(int fd, std::uint64_t size, ByteBlock& content);

// Rewrites the regular file open for reading and writing behind `fd`, of `size` bytes,
// with `content`, first completing a journal it still ends in. Raises FileError 101 when
// the journal does not fit on the disk or under the file-size limit (the file is then as
// it was), other FileErrors as the writes report them.
void RewriteInPlace(int fd, std::uint64_t size, const Content& content);

// True when `bytes` start with the journal's magic text: what follows the Ctrl-Z that ends
// a file is the program's own journal, whole or interrupted. Raises nothing.
bool IsJournalStart(std::string_view bytes) noexcept;

// The journal's content starts at JournalOffset(old size, new size), after the magic text
// at the old end and after the new content's own place and the Ctrl-Z that follows it, and the
// trailer follows it as the last bytes of the file: a magic text, the content's offset and
// length, the content's checksum and the trailer's own checksum.
inline constexpr std::size_t kJournalTrailerSize = 48;
std::uint64_t JournalOffset(std::uint64_t old_size, std::uint64_t new_size) noexcept;
// The trailer for `content` placed at `offset`. Raises std::bad_alloc.
std::string JournalTrailer(std::string_view content, std::uint64_t offset);
// The 64-bit FNV-1a checksum of the bytes, going on from `hash` for a content in pieces.
inline constexpr std::uint64_t kChecksumStart = 0xCBF29CE484222325ull;
std::uint64_t Checksum64(std::string_view bytes, std::uint64_t hash = kChecksumStart) noexcept;

// For the fault-injection tests only: called with 1 once the journal is flushed, with 2
// once the new content and its Ctrl-Z are at the front, before the cut. A hook that raises
// stops the rewrite there, as a kill would.
using JournalStepHook = void (*)(int step);
void SetJournalStepHook(JournalStepHook hook) noexcept;

}  // namespace catalogue
