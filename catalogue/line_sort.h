// The sort of a batch of lines in the order of every sorted list (catalogue::TextLess),
// lines that compare equal kept in the order they came: the order that adding the lines
// one by one with CatalogueList::Add gives. It stays fast on a whole catalogue: a line's
// collation ranks are packed eight bytes to a number, a large batch is sorted by its first
// sixteen bytes with radix sorts that read and write memory straight through, and only the
// lines that agree on all the bytes so far are then sorted by their next eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "scratch_memory.h"

namespace catalogue {

// A batch of lines, added one by one, then sorted. The lines' bytes must stay in place
// while the batch is in use.
class LineSort {
public:
    // A line in the sort: its position in the batch, counted from 0 in the order of Add,
    // and once the batch is sorted, how many words of eight bytes its collation ranks share
    // with the line before it (0 for the first line; kAllWords when the two lines compare
    // equal). The key is the sort's own, and so is shared_words until then.
    struct Item {
        std::uint64_t key;
        std::uint32_t position;
        std::uint32_t shared_words;
    };
    static constexpr std::uint32_t kAllWords = 0xFFFFFFFFu;
    // The bytes of a line in one word of the sort.
    static constexpr std::size_t kWordBytes = 8;

    // Room for `expected` lines at first; more only cost a copy.
    explicit LineSort(std::size_t expected = 0);

    // Adds the next line. Raises std::length_error past 2^32 - 1 lines, std::logic_error
    // once the batch is sorted.
    void Add(std::string_view line);

    // Line `position` of the batch.
    const std::string_view& Line(std::uint32_t position) const { return lines_[position]; }

    // The lines in their sorted order, after the last Add. Raises std::logic_error when the
    // batch is sorted already.
    std::span<const Item> Sort();

private:
    // The ranks of bytes 0 to 7 and 16 to 23 of a line (bytes 8 to 15 are in its item).
    struct OtherWords {
        std::uint64_t first;
        std::uint64_t third;
    };

    // Items first to last - 1, which agree on every word so far.
    struct Run {
        std::uint32_t first;
        std::uint32_t last;
    };

    void Grow();
    void RadixSortByKey(ScratchArray<Item>& spare);
    std::size_t SortByFirstTwoWords(std::vector<Run>& runs);
    std::size_t SortByFirstWord(std::vector<Run>& runs);
    void ReadWord(std::span<const Run> runs, std::size_t word);
    void FindRuns(const Run& part, std::size_t word, std::vector<Run>& runs);

    std::size_t count_ = 0;
    bool sorted_ = false;
    ScratchArray<std::string_view> lines_;
    ScratchArray<OtherWords> other_words_;
    ScratchArray<Item> items_;
};

// The positions 0 to lines.size() - 1 in the sorted order of their lines. Raises
// std::length_error for more than 2^32 - 1 lines.
std::vector<std::uint32_t> SortedOrder(std::span<const std::string_view> lines);

}  // namespace catalogue
