#include "catalogue/catalogue_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "catalogue/collation.h"
#include "catalogue/errors.h"

namespace catalogue {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

bool LineLess(std::string_view a, std::string_view b) {
    return TextLess(a, b);
}
bool ResultLess(std::string_view a, std::string_view b) {
    return CompareResultLines(a, b) < 0;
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

// CompareResultLines for lines of kWholePieces bytes or more, from piece `first` of
// kResultPieces on, when the pieces before compare equal.
int ComparePieces(std::string_view a, std::string_view b, std::size_t first) {
    for (std::size_t i = first; i < std::size(kResultPieces); ++i) {
        if (const int c =
                CompareText(ReadField(a, kResultPieces[i]), ReadField(b, kResultPieces[i]))) {
            return c;
        }
    }
    return 0;
}

// The ranks of the year piece of an entry line packed in one number, the first byte
// highest, 0 past the line's end: numbers compare as the pieces do.
std::uint64_t YearKey(std::string_view line) {
    static_assert(kYearPiece.width * 8 <= 40);
    const std::array<std::uint8_t, 256>& ranks = CollationRanks();
    const std::string_view piece = ReadField(line, kYearPiece);
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kYearPiece.width; ++i) {
        key = key << 8 | (i < piece.size() ? ranks[static_cast<unsigned char>(piece[i])] : 0u);
    }
    return key;
}

// Sorts entry lines by their result lines, equal ones kept in the order they came. Matches
// taken from a catalogue in its sorted order stand by artist already, in album order within
// an artist: putting each artist's run in year order gives the result order, and only
// neighbours of one artist and one year need to be compared to confirm it, so a search over
// a whole catalogue does not pay for a full sort. Any other batch gets the full sort.
void SortResults(LineIndex& entries) {
    const auto artist = [](std::string_view line) { return ReadField(line, kArtistPiece); };
    // A run's order by year: its year keys (40 bits) over the places in the run (24 bits),
    // sorted as plain numbers, which keeps lines of one year in the order they came.
    constexpr std::size_t kPlaceBits = 24;
    std::vector<std::uint64_t> by_year;
    std::vector<std::string_view> run_lines;
    bool in_order = true;
    for (auto run = entries.begin(); run != entries.end() && in_order;) {
        const std::string_view first = artist(*run);
        const auto end = std::find_if(run + 1, entries.end(),
                                      [&](std::string_view e) { return artist(e) != first; });
        if (static_cast<std::size_t>(end - run) >> kPlaceBits) {
            in_order = false;  // too long a run for its places to fit: the full sort
            break;
        }
        run_lines.assign(run, end);
        by_year.clear();
        for (std::size_t i = 0; i < run_lines.size(); ++i) {
            by_year.push_back(YearKey(run_lines[i]) << kPlaceBits | i);
        }
        std::sort(by_year.begin(), by_year.end());
        // Within the run the artist pieces are equal; where the year pieces stand in full,
        // lines of different years are in order, and lines of one year are if their albums
        // and media codes are.
        for (std::size_t i = 0; i < by_year.size(); ++i) {
            const std::string_view line = run_lines[by_year[i] & ((1u << kPlaceBits) - 1)];
            run[static_cast<std::ptrdiff_t>(i)] = line;
            if (i == 0 || !in_order) {
                continue;
            }
            const std::string_view before = run[static_cast<std::ptrdiff_t>(i) - 1];
            if (before.size() < kWholePieces || line.size() < kWholePieces) {
                in_order = !ResultLess(line, before);
            } else if (by_year[i - 1] >> kPlaceBits == by_year[i] >> kPlaceBits) {
                in_order = ComparePieces(before, line, 2) <= 0;  // from the album on
            }
        }
        in_order = in_order && (end == entries.end() || !ResultLess(*end, end[-1]));
        run = end;
    }
    if (!in_order) {
        std::stable_sort(entries.begin(), entries.end(), ResultLess);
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
    ++revision_;
    return static_cast<std::size_t>(at - lines_.begin());
}

void CatalogueList::AddBatch(LineIndex lines, std::shared_ptr<LineStorage> owner) {
    // The lines that come first in the batch go in; cut before the sort, lines that differ
    // only past their 255th byte are equal and keep the order they came in.
    const bool overflow = lines.size() > Room(capacity_, lines_.size());
    if (overflow) {
        lines.resize(Room(capacity_, lines_.size()));
    }
    for (std::string_view& line : lines) {
        line = Cut(line);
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
        for (std::string_view& line : lines) {
            line = Arena().Store(line);
        }
    }
    MergeSorted(lines_, std::move(lines), LineLess);
    ++revision_;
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
    ++revision_;
}

void CatalogueList::Delete(std::size_t index) noexcept {
    if (index < lines_.size()) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
        ++revision_;
    }
}

void CatalogueList::Clear() noexcept {
    lines_ = {};
    storage_ = nullptr;
    in_order_ = true;
    ++revision_;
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

void FillArtistList(const CatalogueList& list, std::vector<Text>& target) {
    std::string_view previous;
    for (const std::string_view line : list.Lines()) {
        const std::string_view artist = ReadField(line, kEntryLine.artist);
        if (artist != previous) {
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
    return ComparePieces(a, b, 0);
}

Text ResultList::Get(std::size_t index) const {
    if (index >= entries_.size()) {
        throw ListIndexError();
    }
    return ResultLine(entries_[index]);
}

void ResultList::AddBatch(LineIndex entry_lines,
                          const std::vector<std::shared_ptr<const LineStorage>>& owners) {
    const std::size_t room = Room(CatalogueList::kDefaultCapacity, entries_.size());
    const bool overflow = entry_lines.size() > room;
    if (overflow) {
        entry_lines.resize(room);
    }
    for (const std::shared_ptr<const LineStorage>& owner : owners) {
        if (owner && !entry_lines.empty() &&
            std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) {
            owners_.push_back(owner);
        }
    }
    SortResults(entry_lines);
    MergeSorted(entries_, std::move(entry_lines), ResultLess);
    if (overflow) {
        throw ListInsertError();
    }
}

void ResultList::Clear() noexcept {
    entries_ = {};
    owners_ = {};
}

}  // namespace catalogue
