#include "line_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "collation.h"

namespace catalogue {

namespace {

// The collation weights renumbered densely from 1, so that a rank fits in one byte and 0
// can stand for "the line has ended". Ranks compare as the weights do.
std::array<std::uint8_t, 256> BuildRanks() {
    std::array<std::uint16_t, 256> weights{};
    for (int b = 0; b < 256; ++b) {
        weights[b] = CollationWeight(static_cast<unsigned char>(b));
    }
    std::array<std::uint16_t, 256> distinct = weights;
    std::sort(distinct.begin(), distinct.end());
    const auto end = std::unique(distinct.begin(), distinct.end());
    if (end - distinct.begin() > 255) {
        throw std::logic_error("the collation has more than 255 distinct weights");
    }
    std::array<std::uint8_t, 256> ranks{};
    for (int b = 0; b < 256; ++b) {
        ranks[b] = static_cast<std::uint8_t>(
            1 + (std::lower_bound(distinct.begin(), end, weights[b]) - distinct.begin()));
    }
    return ranks;
}

// Built at its first use, so that it never reads the weights before they are built.
const std::array<std::uint8_t, 256>& Ranks() {
    static const std::array<std::uint8_t, 256> ranks = BuildRanks();
    return ranks;
}

constexpr std::size_t kWordBytes = LineSort::kWordBytes;

// The ranks of bytes 8 * word to 8 * word + 7 of the line packed in one number, the first
// byte highest, 0 for each byte past the line's end; 0 only when the line has ended.
std::uint64_t Word(const std::array<std::uint8_t, 256>& ranks, std::string_view line,
                   std::size_t word) {
    const std::size_t from = word * kWordBytes;
    if (from >= line.size()) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data() + from);
    const auto rank = [&ranks, bytes](std::size_t i) {
        return std::uint64_t{ranks[bytes[i]]} << (8 * (kWordBytes - 1 - i));
    };
    if (line.size() - from >= kWordBytes) {
        return rank(0) | rank(1) | rank(2) | rank(3) | rank(4) | rank(5) | rank(6) | rank(7);
    }
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < line.size() - from; ++i) {
        key |= rank(i);
    }
    return key;
}

using Item = LineSort::Item;

// By key, then by position: lines that agree on every word stay in the order they came.
struct ItemLess {
    bool operator()(const Item& a, const Item& b) const {
        return a.key != b.key ? a.key < b.key : a.position < b.position;
    }
};

// Below this many lines, the radix sort's passes over its buckets cost more than they save.
constexpr std::size_t kRadixFrom = 1024;
constexpr int kDigitBits = 11;
constexpr std::size_t kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

template <typename T>
void CopyInto(ScratchArray<T>& to, const ScratchArray<T>& from, std::size_t count) {
    if (count > 0) {
        std::memcpy(to.data(), from.data(), count * sizeof(T));
    }
}

}  // namespace

LineSort::LineSort(std::size_t expected)
    : lines_(expected), other_words_(expected), items_(expected) {}

void LineSort::Grow() {
    const std::size_t room = std::max<std::size_t>(2 * lines_.size(), 64);
    ScratchArray<std::string_view> lines(room);
    ScratchArray<OtherWords> other_words(room);
    ScratchArray<Item> items(room);
    CopyInto(lines, lines_, count_);
    CopyInto(other_words, other_words_, count_);
    CopyInto(items, items_, count_);
    lines_ = std::move(lines);
    other_words_ = std::move(other_words);
    items_ = std::move(items);
}

void LineSort::Add(std::string_view line) {
    if (sorted_) {
        throw std::logic_error("a line added to a sorted batch");
    }
    if (count_ == std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many lines to sort");
    }
    if (count_ == lines_.size()) {
        Grow();
    }
    const std::array<std::uint8_t, 256>& ranks = Ranks();
    lines_[count_] = line;
    other_words_[count_] = {Word(ranks, line, 0), Word(ranks, line, 2)};
    items_[count_] = {Word(ranks, line, 1), static_cast<std::uint32_t>(count_), 0};
    ++count_;
}

// A least-significant-digit radix sort of the items by key, eleven bits at a time, through
// `spare`, which has room for them all; it is stable, so items with equal keys keep their
// order. A digit that all the keys share takes no pass.
void LineSort::RadixSortByKey(ScratchArray<Item>& spare) {
    std::vector<std::array<std::uint32_t, kBuckets>> counts(kDigits);
    for (std::size_t i = 0; i < count_; ++i) {
        for (std::size_t d = 0; d < kDigits; ++d) {
            ++counts[d][(items_[i].key >> (d * kDigitBits)) & (kBuckets - 1)];
        }
    }
    Item* from = items_.data();
    Item* to = spare.data();
    for (std::size_t d = 0; d < kDigits; ++d) {
        const int shift = static_cast<int>(d * kDigitBits);
        std::array<std::uint32_t, kBuckets>& next = counts[d];
        if (next[(from[0].key >> shift) & (kBuckets - 1)] == count_) {
            continue;
        }
        std::uint32_t at = 0;
        for (std::uint32_t& bucket : next) {
            const std::uint32_t size = bucket;
            bucket = at;
            at += size;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            to[next[(from[i].key >> shift) & (kBuckets - 1)]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != items_.data()) {
        std::swap(items_, spare);
    }
}

// Sorts a large batch by its first two words with two radix sorts, by the second word and
// then by the first, and appends the runs of lines that agree on both to `runs`; returns
// the next word to sort by.
std::size_t LineSort::SortByFirstTwoWords(std::vector<Run>& runs) {
    ScratchArray<Item> spare(count_);
    RadixSortByKey(spare);
    // Each line keeps its second word as that word's number in their order (0 for a line
    // that ended before it), and its first word takes the key.
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (items_[i].key != 0 && (i == 0 || items_[i].key != items_[i - 1].key)) {
            ++number;
        }
        items_[i].shared_words = items_[i].key == 0 ? 0 : number;
    }
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < count_; ++i) {
        if (i + kAhead < count_) {
            __builtin_prefetch(&other_words_[items_[i + kAhead].position]);
        }
        items_[i].key = other_words_[items_[i].position].first;
    }
    RadixSortByKey(spare);
    // Lines that agree on both words and have not ended stand together.
    std::uint32_t previous_number = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        Item& item = items_[i];
        const std::uint32_t number = item.shared_words;
        if (i == 0 || item.key != items_[i - 1].key) {
            item.shared_words = 0;
        } else if (number != previous_number) {
            item.shared_words = 1;
        } else if (number == 0) {
            item.shared_words = kAllWords;  // both ended: equal, and in the order they came
        } else {
            item.shared_words = 2;  // or more: the next words tell
            const auto at = static_cast<std::uint32_t>(i);
            if (runs.empty() || runs.back().last != at) {
                runs.push_back({at - 1, at});
            }
            ++runs.back().last;
        }
        previous_number = number;
    }
    return 2;
}

// Sorts a small batch by its first word and appends the runs of lines that agree on it to
// `runs`; returns the next word to sort by.
std::size_t LineSort::SortByFirstWord(std::vector<Run>& runs) {
    for (std::size_t i = 0; i < count_; ++i) {
        items_[i].key = other_words_[i].first;  // the items are still in the order of Add
    }
    std::sort(items_.data(), items_.data() + count_, ItemLess());
    if (count_ > 0) {
        items_[0].shared_words = 0;
        FindRuns({0, static_cast<std::uint32_t>(count_)}, 0, runs);
    }
    return 1;
}

// Puts the key of every item of the runs to word `word` of its line. The items lie in
// runs one after the other but their lines lie scattered: each is fetched into the cache
// some places ahead of its use, and where it stands some places before that.
void LineSort::ReadWord(std::span<const Run> runs, std::size_t word) {
    Item* const items = items_.data();
    if (word == 2) {
        // Nearly every line is in some run: all are read, straight through.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < count_; ++i) {
            if (i + kAhead < count_) {
                __builtin_prefetch(&other_words_[items[i + kAhead].position]);
            }
            items[i].key = other_words_[items[i].position].third;
        }
        return;
    }
    const std::array<std::uint8_t, 256>& ranks = Ranks();
    constexpr std::uint32_t kAhead = 8;
    for (const Run& run : runs) {
        for (std::uint32_t i = run.first; i < run.last; ++i) {
            if (i + 2 * kAhead < run.last) {
                __builtin_prefetch(&lines_[items[i + 2 * kAhead].position]);
            }
            if (i + kAhead < run.last) {
                const std::string_view& ahead = lines_[items[i + kAhead].position];
                __builtin_prefetch(ahead.data() + std::min(ahead.size(), word * kWordBytes));
            }
            items[i].key = Word(ranks, lines_[items[i].position], word);
        }
    }
}

// Notes for each item of the part but its first, whose lines agree on every word before
// `word` and which are sorted by that word, what its line shares with the line before it;
// appends to `runs` every run of two or more items that agree on the word too, unless their
// lines have all ended.
void LineSort::FindRuns(const Run& part, std::size_t word, std::vector<Run>& runs) {
    Item* const items = items_.data();
    for (std::uint32_t first = part.first; first < part.last;) {
        std::uint32_t end = first + 1;
        while (end < part.last && items[end].key == items[first].key) {
            items[end].shared_words =
                items[first].key == 0 ? kAllWords : static_cast<std::uint32_t>(word + 1);
            ++end;
        }
        if (end < part.last) {
            items[end].shared_words = static_cast<std::uint32_t>(word);
        }
        if (end - first > 1 && items[first].key != 0) {
            runs.push_back({first, end});
        }
        first = end;
    }
}

std::span<const Item> LineSort::Sort() {
    if (sorted_) {
        throw std::logic_error("a batch sorted twice");
    }
    sorted_ = true;
    std::vector<Run> runs;
    std::size_t word = count_ >= kRadixFrom ? SortByFirstTwoWords(runs) : SortByFirstWord(runs);
    // Then level by level: the runs of lines that agree on every word so far are sorted by
    // the next word, each in the order of its positions where the words are equal.
    std::vector<Run> next_runs;
    for (; !runs.empty(); ++word) {
        ReadWord(runs, word);
        next_runs.clear();
        for (const Run& run : runs) {
            // What the run shares with the line before it stays with the run's first place.
            const std::uint32_t shared = items_[run.first].shared_words;
            std::sort(items_.data() + run.first, items_.data() + run.last, ItemLess());
            items_[run.first].shared_words = shared;
            FindRuns(run, word, next_runs);
        }
        std::swap(runs, next_runs);
    }
    other_words_ = ScratchArray<OtherWords>();  // no longer needed: its memory goes back
    return {items_.data(), count_};
}

std::vector<std::uint32_t> SortedOrder(std::span<const std::string_view> lines) {
    LineSort sort(lines.size());
    for (const std::string_view line : lines) {
        sort.Add(line);
    }
    std::vector<std::uint32_t> order;
    order.reserve(lines.size());
    for (const LineSort::Item& item : sort.Sort()) {
        order.push_back(item.position);
    }
    return order;
}

}  // namespace catalogue
