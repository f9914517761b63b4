// The plain load of a catalogue file, the reference that the load must match: the list
// cleared, then for each line read, the line dropped when EntryExists finds its entry key,
// else put in by Add. Also every line of the bytes and of a list as a text of its own, for
// comparisons.
#pragma once

#include <string_view>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/text.h"

namespace catalogue_test {

// The list that the plain load gives for the bytes, in a list that takes `capacity` lines.
// The plain load stops at the first line that the full list cannot take, with the
// ListInsertError of Add; `full`, when given, tells whether it did. Raises nothing else.
catalogue::CatalogueList LoadLineByLine(
    std::string_view bytes, std::size_t capacity = catalogue::CatalogueList::kDefaultCapacity,
    bool* full = nullptr);

// Every line that LineReader reads from the bytes, each a text of its own.
std::vector<catalogue::Text> ReadLines(std::string_view bytes);

// The lines of the list, in order.
std::vector<catalogue::Text> Texts(const catalogue::CatalogueList& list);

}  // namespace catalogue_test
