/*
 * Splits the bytes into lines with ReadLines, then grows a list from them one at a time, so each
 * duplicate check sees the lines added before it.
 */
#include "tests/core/reference_load.h"

#include "catalogue/errors.h"
#include "catalogue/line_reader.h"

namespace catalogue_test {

catalogue::CatalogueList LoadLineByLine(std::string_view bytes, std::size_t capacity, bool* full) {
    catalogue::CatalogueList list(capacity);
    if (full) {
        *full = false;
    }
    try {
        for (const catalogue::Text& line : ReadLines(bytes)) {
            // A repeat skips Add, so with capacity 1 the lines A, A leave full false.
            if (!catalogue::EntryExists(list, line)) {
                list.Add(line);
            }
        }
    } catch (const catalogue::ListInsertError&) {
        // Lines added before the error stay in the returned list.
        if (full) {
            *full = true;
        }
    }
    return list;
}

std::vector<catalogue::Text> ReadLines(std::string_view bytes) {
    std::vector<catalogue::Text> lines;
    for (catalogue::LineReader reader(bytes); reader.HasMore();) {
        lines.emplace_back(reader.NextLine());
    }
    return lines;
}

std::vector<catalogue::Text> Texts(const catalogue::CatalogueList& list) {
    return {list.Lines().begin(), list.Lines().end()};
}

}  // namespace catalogue_test
