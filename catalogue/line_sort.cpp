#include "line_sort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "collation.h"

namespace catalogue {

namespace {

// The collation weights renumbered densely from 1, so that a rank fits in one byte and 0
// can stand for "the line has ended". Ranks compare as the weights do.
struct Ranks {
    std::array<std::uint8_t, 256> of{};
    bool usable = false;  // false if the weights had more than 255 distinct values
};

Ranks BuildRanks() {
    std::array<std::uint16_t, 256> weights{};
    for (int b = 0; b < 256; ++b) {
        weights[b] = CollationWeight(static_cast<unsigned char>(b));
    }
    std::array<std::uint16_t, 256> distinct = weights;
    std::sort(distinct.begin(), distinct.end());
    const auto end = std::unique(distinct.begin(), distinct.end());
    Ranks ranks;
    ranks.usable = end - distinct.begin() <= 255;
    for (int b = 0; ranks.usable && b < 256; ++b) {
        ranks.of[b] = static_cast<std::uint8_t>(
            1 + (std::lower_bound(distinct.begin(), end, weights[b]) - distinct.begin()));
    }
    return ranks;
}

// Built at its first use, so that it never reads the weights before they are built.
const Ranks& RankTable() {
    static const Ranks ranks = BuildRanks();
    return ranks;
}

// A line's place in the sort: the ranks of its first 32 bytes packed into four words, the
// first byte highest, 0 after its end; and its position in the batch, which orders lines
// that compare equal as they came.
struct SortItem {
    std::array<std::uint64_t, 4> prefix;
    std::uint32_t index;
};

SortItem MakeSortItem(const Ranks& ranks, std::string_view line, std::uint32_t index) {
    SortItem item{{}, index};
    const std::size_t n = std::min<std::size_t>(line.size(), 32);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t rank = ranks.of[static_cast<unsigned char>(line[i])];
        item.prefix[i / 8] |= rank << (8 * (7 - i % 8));
    }
    return item;
}

// Byte `depth` (0 to 31) of an item's packed prefix.
std::uint8_t PrefixByte(const SortItem& item, std::size_t depth) {
    return static_cast<std::uint8_t>(item.prefix[depth / 8] >> (8 * (7 - depth % 8)));
}

// Sorts the items from `first` to `last`, which agree on their first `depth` prefix bytes,
// by `less`. A large part is first split in place by its next prefix byte (an American flag
// sort), so that the comparisons run on parts small enough to stay in the cache.
template <typename Less>
void SortItems(SortItem* first, SortItem* last, std::size_t depth, const Less& less) {
    constexpr std::ptrdiff_t kSmallPart = 512;
    if (last - first <= kSmallPart || depth == 32) {
        std::sort(first, last, less);
        return;
    }
    std::array<std::size_t, 256> count{};
    for (const SortItem* item = first; item != last; ++item) {
        ++count[PrefixByte(*item, depth)];
    }
    std::array<SortItem*, 256> next{};
    std::array<SortItem*, 256> end{};
    SortItem* at = first;
    for (std::size_t b = 0; b < 256; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    for (std::size_t b = 0; b < 256; ++b) {
        while (next[b] != end[b]) {
            const std::uint8_t home = PrefixByte(*next[b], depth);
            if (home == b) {
                ++next[b];
            } else {
                std::swap(*next[b], *next[home]++);
            }
        }
    }
    at = first;
    for (std::size_t b = 0; b < 256; ++b) {
        if (count[b] > 1) {
            SortItems(at, at + count[b], depth + 1, less);
        }
        at += count[b];
    }
}

}  // namespace

std::vector<std::uint32_t> SortedOrder(const std::vector<std::string_view>& lines) {
    if (lines.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many lines to sort");
    }
    std::vector<std::uint32_t> order(lines.size());
    const Ranks& ranks = RankTable();
    if (!ranks.usable) {
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&lines](std::uint32_t a, std::uint32_t b) {
            return TextLess(lines[a], lines[b]);
        });
        return order;
    }
    std::vector<SortItem> items;
    items.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        items.push_back(MakeSortItem(ranks, lines[i], static_cast<std::uint32_t>(i)));
    }
    const auto less = [&lines](const SortItem& a, const SortItem& b) {
        for (std::size_t w = 0; w < a.prefix.size(); ++w) {
            if (a.prefix[w] != b.prefix[w]) {
                return a.prefix[w] < b.prefix[w];
            }
        }
        const int c = CompareText(lines[a.index], lines[b.index]);
        return c != 0 ? c < 0 : a.index < b.index;
    };
    SortItems(items.data(), items.data() + items.size(), 0, less);
    for (std::size_t i = 0; i < items.size(); ++i) {
        order[i] = items[i].index;
    }
    return order;
}

}  // namespace catalogue
