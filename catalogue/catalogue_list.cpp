#include "catalogue_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "collation.h"
#include "errors.h"
#include "line_sort.h"

namespace catalogue {

namespace {

bool LineLess(const Text& a, const Text& b) {
    return TextLess(a, b);
}

// Sorts the lines by TextLess, keeping lines that compare equal in their order: the order
// that adding them one by one with Add would give.
void StableSortLines(std::vector<Text>& lines) {
    if (std::is_sorted(lines.begin(), lines.end(), LineLess)) {
        return;  // as a batch read from a saved catalogue is
    }
    std::vector<std::uint32_t> order;
    {
        const std::vector<std::string_view> views(lines.begin(), lines.end());
        order = SortedOrder(views);
    }
    // Puts lines[order[i]] at i, one cycle of the permutation at a time.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i) {
            continue;
        }
        Text held = std::move(lines[i]);
        std::size_t at = i;
        while (order[at] != i) {
            const std::size_t from = order[at];
            lines[at] = std::move(lines[from]);
            order[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        lines[at] = std::move(held);
        order[at] = static_cast<std::uint32_t>(at);
    }
}

}  // namespace

const Text& CatalogueList::Get(std::size_t index) const {
    if (index >= lines_.size()) {
        throw ListIndexError();
    }
    return lines_[index];
}

std::size_t CatalogueList::Add(Text line) {
    if (lines_.size() >= capacity_) {
        throw ListInsertError();
    }
    line = Capped(line);
    ++revision_;
    const auto place = std::upper_bound(lines_.begin(), lines_.end(), line, LineLess);
    return static_cast<std::size_t>(
        std::distance(lines_.begin(), lines_.insert(place, std::move(line))));
}

void CatalogueList::AddBatch(std::vector<Text> lines) {
    const std::size_t room = capacity_ - std::min(capacity_, lines_.size());
    const bool overflow = lines.size() > room;
    if (overflow) {
        lines.resize(room);
    }
    for (Text& line : lines) {
        if (line.size() > kMaxTextLength) {
            line.resize(kMaxTextLength);
        }
    }
    StableSortLines(lines);
    ++revision_;
    if (lines_.empty()) {
        lines_ = std::move(lines);
    } else {
        // A stable merge puts the lines already there before equal new ones, as Add would.
        std::vector<Text> merged;
        merged.reserve(lines_.size() + lines.size());
        std::merge(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()),
                   std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()),
                   std::back_inserter(merged), LineLess);
        lines_ = std::move(merged);
    }
    if (overflow) {
        throw ListInsertError();
    }
}

void CatalogueList::Replace(std::size_t index, Text line) {
    if (index >= lines_.size()) {
        throw ListIndexError();
    }
    lines_[index] = Capped(line);
    ++revision_;
}

void CatalogueList::Delete(std::size_t index) noexcept {
    if (index < lines_.size()) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
        ++revision_;
    }
}

bool EntryExists(const CatalogueList& list, std::string_view text) {
    const std::string_view key = EntryKey(text);
    return std::any_of(list.Lines().begin(), list.Lines().end(),
                       [key](const Text& line) { return EntryKey(line) == key; });
}

long LastIndexOfKey(const CatalogueList& list, std::string_view key) {
    const std::vector<Text>& lines = list.Lines();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (EntryKey(lines[i]) == key) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

long LastIndexOf(const CatalogueList& list, std::string_view line) {
    const std::vector<Text>& lines = list.Lines();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i] == line) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

void FillArtistList(const CatalogueList& list, std::vector<Text>& target) {
    std::string_view previous;
    for (const Text& line : list.Lines()) {
        const std::string_view artist = ReadField(line, kEntryLine.artist);
        if (artist != previous) {
            previous = artist;
            target.push_back(RightTrim(artist));
        }
    }
}

std::vector<std::size_t> LinesOfArtist(const CatalogueList& list, std::string_view artist_field) {
    std::vector<std::size_t> indexes;
    const std::vector<Text>& lines = list.Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (ReadField(lines[i], kEntryLine.artist) == artist_field) {
            indexes.push_back(i);
        }
    }
    return indexes;
}

}  // namespace catalogue
