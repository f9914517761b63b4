// The rewrite of a file in place through a journal kept inside the file itself, for a file
// that cannot be replaced by a new one: a directory that takes no new file, a file with
// other names (hard links), a file whose owner or attributes a new file could not carry.
// Each step is flushed to the disk before the next begins, so that a power cut at any
// moment, whatever part of the unflushed writes and size changes reached the disk, leaves
// the old or the new content:
//  1. the journal's magic text, which starts with a Ctrl-Z (every reader of the catalogue
//     stops there), at the file's old end; a file that ends in the magic text as far as it
//     reached the disk (a size grown before its bytes reads as NUL) reads as the old content;
//  2. the space reserved, the new content after the magic and a trailer with its place,
//     length and ContentHash (content.h) as the file's last bytes; only a trailer that matches the
//     file's size and a content that matches its checksum make a valid journal, and a file that
//     ends in one reads as the journal's content;
//  3. the new content at the front; 4. a Ctrl-Z right after it, so that a reader of the
//     format sees the new catalogue from then on (between 3 and 4 it may see a mix of old
//     and new lines, or the new ones followed by NULs); 5. the file cut to the new content.
// The space and the file-size limit for the whole journal are checked before the file is
// touched; where the file system writes rewritten blocks elsewhere (copy on write: btrfs,
// blocks shared with a reflinked copy or a snapshot) the room the front's rewrite takes is
// reserved with the journal and given back just before step 3, so that a disk too full for
// the whole rewrite refuses it before the file changes.
// Inside the storage layer and its tests only; the program reaches storage through its
// door, storage.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/large_array.h"
#include "storage/content.h"

namespace storage {

// Reads into `content` what the file of `size` bytes behind `fd` stands for when a rewrite
// in place was cut short: the content of the valid journal it ends in, or its bytes but the
// last ones when it ends in a magic text that did not wholly reach the disk; false for any
// other file (the old content then reads up to the Ctrl-Z of a whole magic text). Raises
// OutOfMemoryError when the content does not fit in memory, FileError when the file cannot
// be read.
bool ReadJournal(int fd, std::uint64_t size, catalogue::ByteBlock& content);

// Rewrites the regular file open for reading and writing behind `fd`, of `size` bytes,
// with `content`, first completing a journal it still ends in. Raises FileError 101 when
// the journal (and on a copy-on-write disk the front's rewrite) does not fit on the disk,
// under a quota or under the file-size limit (the file is then as it was), other
// FileErrors as the writes report them.
void RewriteInPlace(int fd, std::uint64_t size, const Content& content);

// True when `bytes` start with the journal's magic text: what follows the Ctrl-Z that ends
// a file is the program's own journal, whole or interrupted. Raises nothing.
bool IsJournalStart(std::string_view bytes) noexcept;

// The journal's content starts after the magic text at the old end and after the new
// content's own place and the Ctrl-Z that follows it (the larger of old size + 16 and new
// size + 1), and the trailer follows it as the last 48 bytes of the file: its own magic
// text, then as eight-byte little-endian words the content's offset and length, the
// content's ContentHash and the ContentHash of the trailer's first 40 bytes. A trailer that
// starts with the journal's magic text instead is one of an earlier build, whose two
// checksums are 64-bit FNV-1a: it is read all the same.

}  // namespace storage
