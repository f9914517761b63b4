#include "catalogue/catalogue_load.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/collation.h"
#include "catalogue/errors.h"
#include "catalogue/large_array.h"
#include "catalogue/line_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace catalogue {

namespace {

// The entry key of a line, read inline: the load reads it for every line.
std::string_view KeyOf(std::string_view line) {
    return ReadField(line, kEntryKeyField);
}

// Where a line stands in the file: lines are views of the file's bytes, so a line that
// starts earlier came earlier.
bool CameFirst(std::string_view a, std::string_view b) {
    return std::less<const char*>()(a.data(), b.data());
}

// True when the entry keys of the lines rank equal in the list's order. Lines that share an
// entry key rank equal, so in a sorted list they stand among such neighbours.
bool KeysRankEqual(std::string_view a, std::string_view b) {
    return CompareText(KeyOf(a), KeyOf(b)) == 0;
}

// CompareText(a, b), with `keys_rank_equal` set as KeysRankEqual(a, b) gives, in one
// comparison: keys that differ decide the order of the whole lines.
int CompareLines(std::string_view a, std::string_view b, bool& keys_rank_equal) {
    const std::string_view key_a = KeyOf(a);
    const std::string_view key_b = KeyOf(b);
    // Most neighbours' keys differ at a byte of another rank: the first byte that differs
    // tells their order without a call (a third of a sorted load).
    const std::size_t common = std::min(key_a.size(), key_b.size());
    const std::size_t at = FirstDifference(key_a.data(), key_b.data(), common);
    if (at < common) {
        const std::array<std::uint8_t, 256>& ranks = CollationRanks();
        const unsigned ra = ranks[static_cast<unsigned char>(key_a[at])];
        const unsigned rb = ranks[static_cast<unsigned char>(key_b[at])];
        if (ra != rb) {
            keys_rank_equal = false;
            return ra < rb ? -1 : 1;
        }
    }
    const int c = CompareText(key_a, key_b);
    keys_rank_equal = c == 0;
    return c != 0 ? c : CompareText(a.substr(key_a.size()), b.substr(key_b.size()));
}

// Of two lines that each hold a whole entry key: -1 or 1 as the first byte at which their keys
// differ ranks lower or higher in the first line, or 0 when their keys agree or that byte
// ranks the same in both (only CompareLines tells then). Most neighbours of a sorted file are
// told so, from three and a bit tests of sixteen bytes.
// `ranks` is CollationRanks().
int QuickKeyOrder(const char* a, const char* b, const std::array<std::uint8_t, 256>& ranks) {
    static_assert(kEntryKeyLength > 32 && kEntryKeyLength <= 64);
    std::size_t at = kEntryKeyLength;
#if defined(__SSE2__)
    for (std::size_t from :
         {std::size_t{0}, std::size_t{16}, std::size_t{32}, kEntryKeyLength - 16}) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + from));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + from));
        const auto differ =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb))) ^ 0xFFFFu;
        if (differ != 0) {
            at = from + static_cast<std::size_t>(__builtin_ctz(differ));
            break;
        }
    }
#else
    at = FirstDifference(a, b, kEntryKeyLength);
#endif
    if (at == kEntryKeyLength) {
        return 0;
    }
    const unsigned ra = ranks[static_cast<unsigned char>(a[at])];
    const unsigned rb = ranks[static_cast<unsigned char>(b[at])];
    return ra == rb ? 0 : (ra < rb ? -1 : 1);
}

// A line in the sort of a file out of order: the ranks of its first 36 bytes (0 past its
// end), which compare as its bytes do, so that the radix passes and most comparisons never
// go back to the line itself, scattered through the file. The 36 bytes fill the item to 48
// bytes with its length and place.
constexpr std::size_t kKeyBytes = 36;
struct SortItem {
    std::array<std::uint8_t, kKeyBytes> key;
    std::uint32_t length;
    const char* data;

    std::string_view Line() const { return {data, length}; }
};
static_assert(sizeof(SortItem) == 48);

// A hash of the line's entry key: equal keys give equal hashes.
std::uint32_t KeyHash(std::string_view line) {
    const std::string_view key = KeyOf(line);
    std::uint64_t hash = key.size();
    for (std::size_t i = 0; i < key.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data() + i, std::min<std::size_t>(8, key.size() - i));
        hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    }
    return static_cast<std::uint32_t>(hash >> 32);
}

// TextLess on the lines, then the place in the file: the order of adding them in turn.
bool ItemLess(const SortItem& a, const SortItem& b) {
    if (const int k = std::memcmp(a.key.data(), b.key.data(), kKeyBytes)) {
        return k < 0;
    }
    const std::string_view la = a.Line();
    const std::string_view lb = b.Line();
    const int c = CompareText(la.substr(std::min(kKeyBytes, la.size())),
                              lb.substr(std::min(kKeyBytes, lb.size())));
    return c != 0 ? c < 0 : CameFirst(la, lb);
}

// Sorts the n items of `data`, which agree on the key's first `depth` bytes and stand in
// file order, one key byte at a time: a stable counting sort into `other`, then each group
// from there. A large batch is so sorted in a few passes that read and write memory straight
// through; groups small enough to sit in the cache, and those that agree on the whole key,
// go to ItemLess. The result ends in `data`, or in `other` when `into_other`. For a file of a
// million lines out of order this halves the load against std::stable_sort with ItemLess
// (about 175 ms against 340 here), and keeps its time growing with the file's size.
void RadixSort(SortItem* data, SortItem* other, std::size_t n, std::size_t depth, bool into_other) {
    // The bytes that every item shares (an artist's name, say) need no pass of their own.
    const auto shared = [data, n](std::size_t at) {
        return std::all_of(data + 1, data + n, [data, at](const SortItem& item) {
            return item.key[at] == data->key[at];
        });
    };
    while (depth < kKeyBytes && shared(depth)) {
        ++depth;
    }
    constexpr std::size_t kSmall = 16;
    if (n <= kSmall || depth == kKeyBytes) {
        SortItem* const target = into_other ? std::copy(data, data + n, other) - n : data;
        std::sort(target, target + n, ItemLess);
        return;
    }
    std::array<std::size_t, 257> start{};
    for (std::size_t i = 0; i < n; ++i) {
        ++start[data[i].key[depth] + 1u];
    }
    for (std::size_t b = 1; b < start.size(); ++b) {
        start[b] += start[b - 1];
    }
    std::array<std::size_t, 256> next{};
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (std::size_t i = 0; i < n; ++i) {
        other[next[data[i].key[depth]]++] = data[i];
    }
    // Rank 0 holds lines that ended before this byte: equal, and in file order already.
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t from = start[b];
        const std::size_t count = start[b + 1] - from;
        if (b > 0 && count > 1) {
            RadixSort(other + from, data + from, count, depth + 1, !into_other);
        } else if (!into_other) {
            std::copy(other + from, other + from + count, data + from);
        }
    }
}

// Sorts the lines of a file as adding them in turn would. Returns the ranges of sorted
// lines in which a line may have the entry key of another: neighbours whose first 36 bytes
// agree in their ranks and some of whose entry keys share a hash.
std::vector<std::pair<std::size_t, std::size_t>> SortLines(LineIndex& lines) {
    const std::array<std::uint8_t, 256>& ranks = CollationRanks();
    const std::size_t count = lines.size();
    LargeArray<SortItem> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = lines[i];
        SortItem& item = items[i];
        const std::size_t n = std::min(line.size(), kKeyBytes);
        for (std::size_t k = 0; k < n; ++k) {
            item.key[k] = ranks[static_cast<unsigned char>(line[k])];
        }
        std::memset(item.key.data() + n, 0, kKeyBytes - n);
        item.length = static_cast<std::uint32_t>(line.size());
        item.data = line.data();
    }
    {
        const LargeArray<SortItem> spare(count);
        RadixSort(items.data(), spare.data(), count, 0, false);
    }
    std::vector<std::pair<std::size_t, std::size_t>> suspects;
    for (std::size_t i = 0; i < count;) {
        std::size_t end = i + 1;
        while (end < count && items[end].key == items[i].key) {
            ++end;
        }
        // Only neighbours that agree on their 36 ranks may share an entry key; of a short run
        // the keys' hashes tell whether two may (the lines are read only then), a long run
        // is searched whatever its hashes.
        constexpr std::size_t kShortRun = 16;
        bool shared_hash = end - i > kShortRun;
        if (end - i > 1 && !shared_hash) {
            std::array<std::uint32_t, kShortRun> hashes{};
            for (std::size_t j = i; j < end && !shared_hash; ++j) {
                hashes[j - i] = KeyHash(items[j].Line());
                for (std::size_t k = i; k < j && !shared_hash; ++k) {
                    shared_hash = hashes[k - i] == hashes[j - i];
                }
            }
        }
        if (shared_hash) {
            suspects.emplace_back(i, end);
        }
        i = end;
    }
    for (std::size_t i = 0; i < count; ++i) {
        lines[i] = items[i].Line();
    }
    return suspects;
}

// Keeps, of the lines in `run` (neighbours whose keys rank equal), those that came first in
// the file of the lines with their exact entry key, in their order, moved to `to` onward
// (at most the run's start). Returns where the kept lines end.
std::size_t KeepFirstOfEachKey(std::span<LineRef> run, LineRef* to) {
    // A short run, most often a pair, is searched line against line with no memory of its own.
    constexpr std::size_t kShortRun = 16;
    if (run.size() <= kShortRun) {
        std::array<std::string_view, kShortRun> lines{};
        std::copy(run.begin(), run.end(), lines.begin());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < run.size(); ++i) {
            bool first = true;
            for (std::size_t j = 0; j < run.size() && first; ++j) {
                first =
                    j == i || KeyOf(lines[j]) != KeyOf(lines[i]) || CameFirst(lines[i], lines[j]);
            }
            if (first) {
                to[kept++] = lines[i];
            }
        }
        return kept;
    }
    std::vector<std::size_t> by_key(run.size());
    std::iota(by_key.begin(), by_key.end(), std::size_t{0});
    std::sort(by_key.begin(), by_key.end(), [run](std::size_t a, std::size_t b) {
        const std::string_view ka = KeyOf(run[a]);
        const std::string_view kb = KeyOf(run[b]);
        return ka != kb ? ka < kb : CameFirst(run[a], run[b]);
    });
    std::vector<bool> first(run.size());
    for (std::size_t i = 0; i < by_key.size(); ++i) {
        first[by_key[i]] = i == 0 || KeyOf(run[by_key[i]]) != KeyOf(run[by_key[i - 1]]);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (first[i]) {
            to[kept++] = run[i];
        }
    }
    return kept;
}

// Drops from the sorted lines each one whose exact entry key came earlier in the file,
// looking only within the ranges [first, last) of `suspects`; the others move up.
void DropRepeatedKeys(LineIndex& lines,
                      const std::vector<std::pair<std::size_t, std::size_t>>& suspects) {
    std::size_t kept = 0;  // lines before this are kept; kept <= every index read
    std::size_t done = 0;
    const auto keep_up_to = [&](std::size_t end) {
        std::copy(lines.begin() + static_cast<std::ptrdiff_t>(done),
                  lines.begin() + static_cast<std::ptrdiff_t>(end),
                  lines.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += end - done;
        done = end;
    };
    for (const auto& [first, last] : suspects) {
        keep_up_to(first);
        for (std::size_t run = first; run < last;) {
            std::size_t end = run + 1;
            while (end < last && KeysRankEqual(lines[run], lines[end])) {
                ++end;
            }
            kept += KeepFirstOfEachKey(std::span(lines).subspan(run, end - run), &lines[kept]);
            run = end;
        }
        done = last;
    }
    keep_up_to(lines.size());
    lines.resize(kept);
}

// Keeps the `count` lines that came first in the file, in their order.
void KeepFirstInFile(LineIndex& lines, std::size_t count) {
    if (count == 0) {
        lines.clear();
        return;
    }
    LineIndex by_place = lines;
    std::nth_element(by_place.begin(), by_place.begin() + static_cast<std::ptrdiff_t>(count - 1),
                     by_place.end(), CameFirst);
    const std::string_view last = by_place[count - 1];
    std::erase_if(lines, [last](std::string_view line) { return CameFirst(last, line); });
}

// True when a line of `sorted` (lines in the list's order) has the entry key of `line`.
// Lines whose keys rank equal stand together there: the search goes by halves to them.
bool HoldsKey(const LineIndex& sorted, std::string_view line) {
    const std::string_view key = KeyOf(line);
    auto at = std::lower_bound(
        sorted.begin(), sorted.end(), key,
        [](LineRef held, std::string_view wanted) { return CompareText(KeyOf(held), wanted) < 0; });
    for (; at != sorted.end() && CompareText(KeyOf(*at), key) == 0; ++at) {
        if (KeyOf(*at) == key) {
            return true;
        }
    }
    return false;
}

// The rest of a file that holds more lines than a list of `capacity` can take: `kept` holds
// the lines of the first ones, sorted, without repeated keys. Each further line is dropped
// when its key is kept already; the others are gathered in batches that would fill the list
// and one more, each sorted and rid of its own repeats, then merged in after the lines kept
// (which came earlier). Reading stops once more than `capacity` lines are kept: the list
// cannot take the next one. So the memory stays that of a full list whatever the file's
// length. Returns how many lines were read.
std::size_t TakeLinesInBatches(LineReader& reader, LineIndex& kept, std::size_t capacity) {
    std::size_t read = 0;
    while (kept.size() <= capacity && reader.HasMore()) {
        const std::size_t room = capacity - kept.size() + 1;
        LineIndex batch;
        batch.reserve(std::min<std::size_t>(room, 1 << 20));
        while (batch.size() < room && reader.HasMore()) {
            const std::string_view line = reader.NextLine();
            ++read;
            if (!HoldsKey(kept, line)) {
                batch.push_back(line);
            }
        }
        if (batch.empty()) {
            continue;
        }
        DropRepeatedKeys(batch, SortLines(batch));
        LineIndex merged;
        merged.reserve(kept.size() + batch.size());
        std::merge(kept.begin(), kept.end(), batch.begin(), batch.end(), std::back_inserter(merged),
                   [](std::string_view a, std::string_view b) { return TextLess(a, b); });
        kept = std::move(merged);
    }
    return read;
}

}  // namespace

namespace {

// What the lines of a block come to for a list of `capacity`: the lines the list takes, in
// its order (more than `capacity` when it cannot take them all: the caller keeps those that
// came first in the file), what was left out, and whether the lines, each followed by CR LF,
// are the block itself.
struct ReadLines {
    LineIndex lines;
    LoadReport report;
    bool block_is_lines = false;
};

ReadLines ReadLinesOf(std::string_view block, std::size_t capacity) {
    // A list takes at most its capacity: the first pass reads one line more at most, so that
    // the index and the sort of a file of far more lines never grow with the file.
    const std::size_t first_pass = capacity < SIZE_MAX ? capacity + 1 : capacity;
    LineIndex lines;
    lines.reserve(std::min(block.size() / kEntryLineLength + 16, first_pass));
    // Each line is compared with the one before while both are at hand, so that a file in
    // order is told in the same pass that reads it, with the runs of neighbours whose entry
    // keys rank equal (as a file edited by hand has, ABBA and Abba): only those are searched
    // for repeated keys.
    bool sorted = true;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    LineReader reader(block);
    const std::array<std::uint8_t, 256>& ranks = CollationRanks();
    std::string_view previous;
    // Whether the lines so far, each followed by CR LF, are the block's bytes up to `next`:
    // then a file in order, saved again unchanged, is its own bytes.
    bool block_is_lines = true;
    const char* next = block.data();
    const char* const end = block.data() + block.size();
    for (; lines.size() < first_pass && reader.HasMore();) {
        const std::string_view line = reader.NextLine();
        if (block_is_lines) {
            const char* const line_end = line.data() + line.size();
            block_is_lines = line.data() == next && end - line_end >= 2 && line_end[0] == '\r' &&
                             line_end[1] == '\n';
            next = line_end + 2;
        }
        if (sorted && !lines.empty()) {
            const int quick = previous.size() >= kEntryKeyLength && line.size() >= kEntryKeyLength
                                  ? QuickKeyOrder(previous.data(), line.data(), ranks)
                                  : 0;
            if (quick != 0) {
                sorted = quick < 0;
                previous = line;
                lines.push_back(line);
                continue;
            }
            bool equal = false;
            sorted = CompareLines(previous, line, equal) <= 0;
            if (equal && !runs.empty() && runs.back().second == lines.size()) {
                ++runs.back().second;
            } else if (equal) {
                runs.emplace_back(lines.size() - 1, lines.size() + 1);
            }
        }
        previous = line;
        lines.push_back(line);
    }
    std::size_t read = lines.size();
    if (!sorted) {
        DropRepeatedKeys(lines, SortLines(lines));
    } else if (!runs.empty()) {
        DropRepeatedKeys(lines, runs);
    }
    if (reader.HasMore()) {
        block_is_lines = false;
        read += TakeLinesInBatches(reader, lines, capacity);
    }
    const LoadReport report{reader.CutLines() || lines.size() != read, reader.EndMark()};
    block_is_lines = block_is_lines && sorted && lines.size() == read && next == end;
    return {std::move(lines), report, block_is_lines};
}

// Puts the lines read from the storage's block into the cleared list, those that came first
// in the file when it cannot take them all, and then raises ListInsertError.
LoadReport PutIn(CatalogueList& list, ReadLines read, std::shared_ptr<LineStorage> storage) {
    const bool overflow = read.lines.size() > list.Capacity();
    if (overflow) {
        KeepFirstInFile(read.lines, list.Capacity());
    }
    list.AddSorted(std::move(read.lines), std::move(storage));
    if (overflow) {
        throw ListInsertError();
    }
    if (read.block_is_lines) {
        list.NoteLinesAreBlock();
    }
    return read.report;
}

}  // namespace

LoadReport LoadCatalogueFromBytes(CatalogueList& list, ByteBlock bytes) {
    list.Clear();
    auto storage = std::make_shared<LineStorage>(std::move(bytes));
    ReadLines read = ReadLinesOf(storage->Block(), list.Capacity());
    return PutIn(list, std::move(read), std::move(storage));
}

bool LoadCatalogueWhenTheStartIsTooLong(CatalogueList& list, ByteBlock& bytes, std::size_t start) {
    const std::string_view block = bytes.View().substr(0, start);
    ReadLines read = ReadLinesOf(block, list.Capacity());
    if (read.lines.size() <= list.Capacity()) {
        return false;
    }
    list.Clear();
    // The lines are views of the block's bytes, which stay where they are in the storage.
    PutIn(list, std::move(read), std::make_shared<LineStorage>(std::move(bytes)));
    return true;  // not reached: PutIn raises
}

LoadReport LoadCatalogueFromBytes(CatalogueList& list, std::string_view bytes) {
    return LoadCatalogueFromBytes(list, ByteBlock::CopyOf(bytes));
}

}  // namespace catalogue
