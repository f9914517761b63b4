// Putting the bytes of a catalogue file into the catalogue list. The result is that of
// the plain load: the list cleared, then for each line that LineReader reads, the line
// dropped when a line with its entry key is in the list already, else put in by Add. The
// bytes become the list's block, so the lines are views of them, not texts of their own. A
// file as the program saves it, sorted and without repeated entry keys, is taken in one
// pass over its lines; only a file put out of order by hand pays for a sort.
#pragma once

#include <string_view>

#include "catalogue/catalogue_list.h"

namespace catalogue {

// What a load left out of the bytes it was given. A file that the program saved has none
// of it.
struct LoadReport {
    // A line's bytes past its 255th or from a NUL on, or a line left out as a repeated
    // entry key, are in no line of the list.
    bool dropped_from_lines = false;
    // Where the Ctrl-Z that ended the file is when bytes follow it; else npos.
    std::size_t end_mark = std::string_view::npos;
};

// Clears the list and puts in the lines of `bytes` as above; the list keeps the block.
// Returns what was left out. When the list cannot take every line that the plain load
// would put in, it takes those that come first in the file and raises ListInsertError.
// Raises std::bad_alloc.
LoadReport LoadCatalogueFromBytes(CatalogueList& list, ByteBlock bytes);

// For a file read a piece at a time: when the lines of the block's first `start` bytes (which
// end at a line break) already hold more than the list can take, does what
// LoadCatalogueFromBytes does with the whole block, which ends in ListInsertError: the lines
// of a file past those are never read. Else returns false and leaves the list and the block
// as they were. Raises std::bad_alloc.
bool LoadCatalogueWhenTheStartIsTooLong(CatalogueList& list, ByteBlock& bytes, std::size_t start);

// The same with a copy of the bytes.
LoadReport LoadCatalogueFromBytes(CatalogueList& list, std::string_view bytes);

}  // namespace catalogue
