// The sort of a batch of lines in the order of every sorted list (catalogue::TextLess),
// lines that compare equal kept in the order they came: the order that adding the lines
// one by one with CatalogueList::Add gives. It stays fast on a whole catalogue: most
// comparisons are between packed prefixes held together in one array, and large parts are
// first split by their leading bytes so that the comparisons run within the cache.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace catalogue {

// The positions 0 to lines.size() - 1 in the sorted order of their lines. Raises
// std::length_error for more than 2^32 - 1 lines.
std::vector<std::uint32_t> SortedOrder(const std::vector<std::string_view>& lines);

}  // namespace catalogue
