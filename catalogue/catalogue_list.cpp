#include "catalogue/catalogue_list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

#include "catalogue/collation.h"
#include "catalogue/errors.h"

namespace catalogue {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

bool LineLess(std::string_view a, std::string_view b) {
    return TextLess(a, b);
}
// A number that no list had from a change before: every list's changes draw from one count.
std::uint64_t NextRevision() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The line cut to its first 255 bytes.
std::string_view Cut(std::string_view line) {
    return line.substr(0, kMaxTextLength);
}

// Merges the sorted batch into the sorted lines, the lines already there before equal ones
// of the batch, as adding the batch's lines one by one after the equal ones would.
template <typename Less>
void MergeSorted(LineIndex& lines, LineIndex batch, Less less) {
    if (lines.empty()) {
        lines = std::move(batch);
        return;
    }
    LineIndex merged;
    merged.reserve(lines.size() + batch.size());
    std::merge(lines.begin(), lines.end(), batch.begin(), batch.end(), std::back_inserter(merged),
               less);
    lines = std::move(merged);
}

// The room left in a list of `count` lines that takes `capacity`.
std::size_t Room(std::size_t capacity, std::size_t count) {
    return capacity - std::min(capacity, count);
}

// The pieces of an entry line that make its result line, in the result line's order: each
// field with the separator after it, then the media code.
constexpr Field kArtistPiece = WithSeparator(kEntryLine.artist);
constexpr Field kYearPiece = WithSeparator(kEntryLine.year);
constexpr Field kResultPieces[] = {kArtistPiece, kYearPiece, WithSeparator(kEntryLine.album),
                                   kEntryLine.media_code};

// From this length on, the artist, year and album pieces of a line are whole, so the
// pieces of two lines have the same lengths: their result lines compare piece by piece.
constexpr std::size_t kWholePieces = kYearPiece.first + kYearPiece.width - 1;

// CompareResultLines for lines of kWholePieces bytes or more.
int ComparePieces(std::string_view a, std::string_view b) {
    for (const Field piece : kResultPieces) {
        if (const int c = CompareText(ReadField(a, piece), ReadField(b, piece))) {
            return c;
        }
    }
    return 0;
}

std::uint64_t RunOf(std::uint64_t key) {
    return key >> (kResultKeyYearBits + kResultKeyPlaceBits);
}
int YearOf(std::uint64_t key) {
    return static_cast<int>((key >> kResultKeyPlaceBits) & ((1u << kResultKeyYearBits) - 1));
}
bool KeyLess(const ResultEntry& a, const ResultEntry& b) {
    return a.key < b.key;
}

// Sorts keyed results by their keys, those of equal keys kept in the order they came. In
// catalogue order the results of one artist's run stand together, in the order of their
// groups: each run needs only be sorted by its years, and years that lie close together are
// counted into place, which spares the comparisons of a sort (a whole catalogue of a million
// lines so takes a few milliseconds); a run whose years spread far is sorted by its keys,
// and a batch in any other order as a whole.
void SortByKeys(ResultEntries& batch) {
    std::vector<std::uint32_t> count;
    std::vector<ResultEntry> scratch;
    for (std::size_t from = 0; from < batch.size();) {
        const std::uint64_t run = RunOf(batch[from].key);
        int low = YearOf(batch[from].key);
        int high = low;
        std::size_t to = from + 1;
        for (; to < batch.size() && RunOf(batch[to].key) == run; ++to) {
            low = std::min(low, YearOf(batch[to].key));
            high = std::max(high, YearOf(batch[to].key));
        }
        const auto begin = batch.begin() + static_cast<std::ptrdiff_t>(from);
        const auto end = batch.begin() + static_cast<std::ptrdiff_t>(to);
        const std::size_t size = to - from;
        if (low == high) {
            // one year: in the order of the groups already
        } else if (static_cast<std::size_t>(high - low) > 2 * size + 64) {
            std::stable_sort(begin, end, KeyLess);
        } else {
            count.assign(static_cast<std::size_t>(high - low) + 2, 0);
            for (auto at = begin; at != end; ++at) {
                ++count[static_cast<std::size_t>(YearOf(at->key) - low) + 1];
            }
            std::partial_sum(count.begin(), count.end(), count.begin());
            scratch.resize(size);
            for (auto at = begin; at != end; ++at) {
                scratch[count[static_cast<std::size_t>(YearOf(at->key) - low)]++] = *at;
            }
            std::copy(scratch.begin(), scratch.end(), begin);
        }
        from = to;
    }
    if (!std::is_sorted(batch.begin(), batch.end(), KeyLess)) {
        std::stable_sort(batch.begin(), batch.end(), KeyLess);
    }
}

// Where the batch's results go among the results already there, `less` telling their
// order: the results already there before equal ones of the batch. Results held alone are
// merged in place from the back, results shared with a copy into results of their own.
template <typename Less>
void Merge(std::shared_ptr<ResultEntries>& entries, ResultEntries batch, Less less) {
    if (!entries || entries->empty()) {
        entries = std::make_shared<ResultEntries>(std::move(batch));
        return;
    }
    if (entries.use_count() > 1) {
        auto merged = std::make_shared<ResultEntries>();
        merged->reserve(entries->size() + batch.size());
        std::merge(entries->begin(), entries->end(), batch.begin(), batch.end(),
                   std::back_inserter(*merged), less);
        entries = std::move(merged);
        return;
    }
    ResultEntries& to = *entries;
    std::size_t old_end = to.size();
    std::size_t batch_end = batch.size();
    to.resize(old_end + batch_end);
    for (std::size_t out = to.size(); batch_end > 0;) {
        if (old_end > 0 && less(batch[batch_end - 1], to[old_end - 1])) {
            to[--out] = to[--old_end];
        } else {
            to[--out] = batch[--batch_end];
        }
    }
}

}  // namespace

std::string_view LineStorage::Store(std::string_view line) {
    if (line.size() > room_) {
        const std::size_t size = std::max(kChunkBytes, line.size());
        chunks_.push_back(std::make_unique<char[]>(size));
        free_ = chunks_.back().get();
        room_ = size;
    }
    if (line.empty()) {
        return {};
    }
    std::memcpy(free_, line.data(), line.size());
    const std::string_view stored(free_, line.size());
    free_ += line.size();
    room_ -= line.size();
    return stored;
}

void SortAsAdded(LineIndex& lines) {
    if (!std::is_sorted(lines.begin(), lines.end(), LineLess)) {
        std::stable_sort(lines.begin(), lines.end(), LineLess);
    }
}

LineStorage& CatalogueList::Arena() {
    if (!storage_) {
        storage_ = std::make_shared<LineStorage>();
    }
    return *storage_;
}

std::string_view CatalogueList::Get(std::size_t index) const {
    if (index >= lines_.size()) {
        throw ListIndexError();
    }
    return lines_[index];
}

std::size_t CatalogueList::Add(std::string_view line) {
    if (lines_.size() >= capacity_) {
        throw ListInsertError();
    }
    const std::string_view stored = Arena().Store(Cut(line));
    const auto place = std::upper_bound(lines_.begin(), lines_.end(), stored, LineLess);
    const auto at = lines_.insert(place, stored);
    revision_ = NextRevision();
    return static_cast<std::size_t>(at - lines_.begin());
}

void CatalogueList::AddBatch(LineIndex lines, std::shared_ptr<LineStorage> owner) {
    // The lines that come first in the batch go in; cut already (a LineRef holds a line's
    // first 255 bytes), lines that differ only past their 255th byte are equal and keep the
    // order they came in.
    const bool overflow = lines.size() > Room(capacity_, lines_.size());
    if (overflow) {
        lines.resize(Room(capacity_, lines_.size()));
    }
    SortAsAdded(lines);
    AddSorted(std::move(lines), std::move(owner));
    if (overflow) {
        throw ListInsertError();
    }
}

void CatalogueList::AddSorted(LineIndex lines, std::shared_ptr<LineStorage> owner) {
    const bool overflow = lines.size() > Room(capacity_, lines_.size());
    if (overflow) {
        lines.resize(Room(capacity_, lines_.size()));
    }
    if (owner && !lines_.empty() && owner != storage_) {
        owner = nullptr;  // the list keeps one storage: the lines are copied into it
    }
    if (owner) {
        storage_ = std::move(owner);
    } else {
        for (LineRef& line : lines) {
            line = Arena().Store(line);
        }
    }
    MergeSorted(lines_, std::move(lines), LineLess);
    revision_ = NextRevision();
    if (overflow) {
        throw ListInsertError();
    }
}

void CatalogueList::Replace(std::size_t index, std::string_view line) {
    if (index >= lines_.size()) {
        throw ListIndexError();
    }
    const std::string_view stored = Arena().Store(Cut(line));
    in_order_ = in_order_ && (index == 0 || !LineLess(stored, lines_[index - 1])) &&
                (index + 1 == lines_.size() || !LineLess(lines_[index + 1], stored));
    lines_[index] = stored;
    revision_ = NextRevision();
}

void CatalogueList::Delete(std::size_t index) noexcept {
    if (index < lines_.size()) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
        revision_ = NextRevision();
    }
}

void CatalogueList::Clear() noexcept {
    lines_ = {};
    storage_ = nullptr;
    in_order_ = true;
    revision_ = NextRevision();
}

bool EntryExists(const CatalogueList& list, std::string_view text) {
    const std::string_view key = EntryKey(text);
    return std::any_of(list.Lines().begin(), list.Lines().end(),
                       [key](std::string_view line) { return EntryKey(line) == key; });
}

long LastIndexOfKey(const CatalogueList& list, std::string_view key) {
    const LineIndex& lines = list.Lines();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (EntryKey(lines[i]) == key) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

long LastIndexOf(const CatalogueList& list, std::string_view line) {
    const LineIndex& lines = list.Lines();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i] == line) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

namespace {

// True when the two artist fields are the same bytes; two whole fields are compared in three
// words, without a call: the start of a large catalogue compares every line with the one
// before (a third of the artist list's time at a million lines went to the calls).
bool SameArtistField(std::string_view a, std::string_view b) {
    constexpr std::size_t kWidth = kEntryLine.artist.width;
    static_assert(kWidth == 20);
    if (a.size() != kWidth || b.size() != kWidth) {
        return a == b;
    }
    std::uint64_t a0, a1, b0, b1;
    std::uint32_t a2, b2;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + 8, 8);
    std::memcpy(&b1, b.data() + 8, 8);
    std::memcpy(&a2, a.data() + 16, 4);
    std::memcpy(&b2, b.data() + 16, 4);
    return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
}

}  // namespace

void FillArtistList(const CatalogueList& list, std::vector<Text>& target) {
    std::string_view previous;
    for (const std::string_view line : list.Lines()) {
        const std::string_view artist = ReadField(line, kEntryLine.artist);
        if (!SameArtistField(artist, previous)) {
            previous = artist;
            target.push_back(RightTrim(artist));
        }
    }
}

std::vector<std::size_t> LinesOfArtist(const CatalogueList& list, std::string_view artist_field) {
    const LineIndex& lines = list.Lines();
    const auto artist = [](std::string_view line) { return ReadField(line, kEntryLine.artist); };
    auto from = lines.begin();
    auto to = lines.end();
    if (list.InOrder()) {
        // In order, the lines whose artist fields rank equal to this one stand together.
        from = std::lower_bound(from, to, artist_field,
                                [&](std::string_view line, std::string_view field) {
                                    return TextLess(artist(line), field);
                                });
        to = std::upper_bound(from, to, artist_field,
                              [&](std::string_view field, std::string_view line) {
                                  return TextLess(field, artist(line));
                              });
    }
    std::vector<std::size_t> indexes;
    for (auto at = from; at != to; ++at) {
        if (artist(*at) == artist_field) {
            indexes.push_back(static_cast<std::size_t>(at - lines.begin()));
        }
    }
    return indexes;
}

int CompareResultLines(std::string_view a, std::string_view b) {
    if (a.size() < kWholePieces || b.size() < kWholePieces) {
        return CompareText(ResultLine(a), ResultLine(b));
    }
    return ComparePieces(a, b);
}

Text ResultList::Get(std::size_t index) const {
    if (index >= Count()) {
        throw ListIndexError();
    }
    return ResultLine(EntryLine(index));
}

void ResultList::Add(ResultEntries batch, std::shared_ptr<const LineStorage> owner,
                     std::optional<std::uint64_t> keyed_by, std::size_t codes_not_numbers,
                     bool shown_after) {
    const std::size_t room = Room(CatalogueList::kDefaultCapacity, Count());
    const bool overflow = batch.size() > room;
    if (overflow) {
        batch.resize(room);
        codes_not_numbers = static_cast<std::size_t>(
            std::count_if(batch.begin(), batch.end(),
                          [](const ResultEntry& e) { return !MediaCodeIsNumber(e.Line()); }));
    }
    if (batch.empty()) {
        if (overflow) {
            throw ListInsertError();
        }
        return;  // the results and their keys stay as they are
    }
    if (owner && std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) {
        owners_.push_back(std::move(owner));
    }
    codes_not_numbers_ += codes_not_numbers;
    if (shown_after && !overflow && codes_not_numbers_ == 0 && viewer_.viewer && entries_) {
        // The room first, so that nothing after the viewer let go can fail.
        entries_->reserve(entries_->size() + batch.size());
        viewer_.viewer->LetGo();
    }
    const bool by_keys = keyed_by && (Count() == 0 || keyed_by_ == keyed_by);
    if (by_keys) {
        SortByKeys(batch);
        Merge(entries_, std::move(batch), KeyLess);
    } else {
        const auto less = [](const ResultEntry& a, const ResultEntry& b) {
            return CompareResultLines(a.Line(), b.Line()) < 0;
        };
        if (!std::is_sorted(batch.begin(), batch.end(), less)) {
            std::stable_sort(batch.begin(), batch.end(), less);
        }
        Merge(entries_, std::move(batch), less);
    }
    keyed_by_ = by_keys ? keyed_by : std::nullopt;
    if (overflow) {
        throw ListInsertError();
    }
}

void ResultList::Remove(std::size_t first, std::size_t last) {
    if (first >= Count() || last < first) {
        return;
    }
    last = std::min(last, Count() - 1);
    const ResultEntries& from = *entries_;
    for (std::size_t i = first; i <= last; ++i) {
        codes_not_numbers_ -= MediaCodeIsNumber(from[i].Line()) ? 0 : 1;
    }
    auto kept = std::make_shared<ResultEntries>();
    kept->reserve(from.size() - (last - first + 1));
    kept->insert(kept->end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(first));
    kept->insert(kept->end(), from.begin() + static_cast<std::ptrdiff_t>(last) + 1, from.end());
    entries_ = kept->empty() ? nullptr : std::move(kept);
}

void ResultList::Clear() noexcept {
    entries_ = nullptr;
    owners_ = {};
    codes_not_numbers_ = 0;
    keyed_by_.reset();
}

}  // namespace catalogue
