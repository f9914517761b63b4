// The catalogue list: an ordered list of entry lines, indexed from 0. Add inserts a line
// at its sorted place (after the lines that compare equal to it); Replace puts a line in
// place without sorting it in. It is also the result list of the search, which keeps
// duplicates the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text.h"

namespace catalogue {

class CatalogueList {
public:
    // The number of lines the list can take before Add raises ListInsertError.
    static constexpr std::size_t kDefaultCapacity = 16'000'000;

    explicit CatalogueList(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    std::size_t Count() const noexcept { return lines_.size(); }

    // The line at `index`. Raises ListIndexError outside 0 .. Count() - 1.
    const Text& Get(std::size_t index) const;

    // Inserts the line at its sorted place, after the lines equal to it, and returns its
    // index. Raises ListInsertError when the list is full, leaving it unchanged.
    std::size_t Add(Text line);

    // Inserts a batch as if each line were added by Add in turn, in one merge.
    // Lines beyond the capacity are not added and ListInsertError is raised after the
    // others are in.
    void AddBatch(std::vector<Text> lines);

    // Puts the line at `index` without sorting it in. Raises ListIndexError outside
    // 0 .. Count() - 1 before anything changes.
    void Replace(std::size_t index, Text line);

    // Removes the line at `index`; an index outside the list does nothing.
    void Delete(std::size_t index) noexcept;

    void Clear() noexcept {
        lines_.clear();
        ++revision_;
    }

    // A number that changes with every change of the list (Add, AddBatch, Replace, Delete,
    // Clear), so that a caller can tell whether the list changed since it last looked.
    std::uint64_t Revision() const noexcept { return revision_; }

    const std::vector<Text>& Lines() const noexcept { return lines_; }

private:
    std::vector<Text> lines_;
    std::size_t capacity_;
    std::uint64_t revision_ = 0;
};

// True when some line has the same entry key as `text` (its first 51 bytes, exact).
bool EntryExists(const CatalogueList& list, std::string_view text);

// Index of the last line whose entry key equals `key`, or -1.
long LastIndexOfKey(const CatalogueList& list, std::string_view key);

// Index of the last line equal to `line`, or -1.
long LastIndexOf(const CatalogueList& list, std::string_view line);

// Appends to `target` the distinct artist fields (bytes 1-20) of the list without their
// trailing blanks, each one where its artist field first differs from the line before.
void FillArtistList(const CatalogueList& list, std::vector<Text>& target);

// The indexes, ascending, of the lines whose artist field is `artist_field` (exact, so the
// caller passes an artist fitted to 20 bytes). Raises nothing.
std::vector<std::size_t> LinesOfArtist(const CatalogueList& list, std::string_view artist_field);

}  // namespace catalogue
