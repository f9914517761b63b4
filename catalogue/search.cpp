#include "catalogue/search.h"

#include <array>
#include <cstdint>
#include <exception>

#include "catalogue/collation.h"
#include "catalogue/errors.h"

namespace catalogue {

namespace {

// The pieces of an entry line that lead its result line: the artist field and the year
// field, each with its separator.
constexpr Field kArtistPiece = WithSeparator(kEntryLine.artist);
constexpr Field kYearPiece = WithSeparator(kEntryLine.year);

// From this length on, a line's artist, album and year pieces are whole.
constexpr std::size_t kWholePieces = kYearPiece.first + kYearPiece.width - 1;

// True when the first `n` bytes of both lines (as far as they go) rank equal, as
// CompareText of those bytes tells; lines whose first differing byte ranks otherwise, as
// most neighbours do, are told apart in a few words.
bool PrefixRanksEqual(std::string_view a, std::string_view b, std::size_t n) {
    a = a.substr(0, n);
    b = b.substr(0, n);
    if (a.size() != b.size()) {
        return false;
    }
    const std::size_t at = FirstDifference(a.data(), b.data(), a.size());
    if (at == a.size()) {
        return true;
    }
    const std::array<std::uint8_t, 256>& ranks = CollationRanks();
    return ranks[static_cast<unsigned char>(a[at])] == ranks[static_cast<unsigned char>(b[at])] &&
           CompareText(a.substr(at), b.substr(at)) == 0;
}

// True when the line's media code is a number, told at once for a single digit.
bool CodeIsNumber(std::string_view line) {
    const std::string_view code = ReadField(line, kEntryLine.media_code);
    return (code.size() == 1 && code[0] >= '0' && code[0] <= '9') || MediaCodeIsNumber(line);
}

// True when the lines' artist pieces rank equal: in catalogue order such lines stand
// together, one artist's run.
bool SameRun(std::string_view a, std::string_view b) {
    const std::string_view artist_a = ReadField(a, kArtistPiece);
    return artist_a == ReadField(b, kArtistPiece) || PrefixRanksEqual(a, b, kArtistPiece.width);
}

// True when the result lines of the lines compare equal: their first 58 bytes rank equal.
// In catalogue order such lines stand together.
bool SameResult(std::string_view a, std::string_view b) {
    return PrefixRanksEqual(a, b, kEntryLineLength);
}

// The year of a line whose year piece is four digits and its separator, else -1.
int DigitYear(std::string_view line) {
    const std::string_view piece = ReadField(line, kYearPiece);
    if (piece.size() != kYearPiece.width || piece.back() != ';') {
        return -1;
    }
    int year = 0;
    for (const char c : piece.substr(0, kEntryLine.year.width)) {
        if (c < '0' || c > '9') {
            return -1;
        }
        year = year * 10 + (c - '0');
    }
    return year;
}

// Gives the matches of a source in catalogue order their keys, the place in the source
// standing in each key until then, and counts those whose media code is no number. In that
// order a result's artist, album, year and media code sort as its entry line does within
// one artist's run, so that the run, the year and the place order the results as their
// result lines do. Returns how many matches got their keys: all but from the first one too
// short for its pieces or without a four-digit year.
std::size_t GiveKeys(const LineIndex& lines, ResultEntries& batch, std::size_t& codes_not_numbers) {
    std::size_t run = 0;
    std::size_t group = 0;
    for (std::size_t k = 0; k < batch.size(); ++k) {
        const auto place = static_cast<std::size_t>(batch[k].key);
        const std::string_view line = batch[k].Line();
        const int year = DigitYear(line);
        if (line.size() < kWholePieces || year < 0) {
            return k;
        }
        codes_not_numbers += CodeIsNumber(line) ? 0 : 1;
        // Each walk back ends at the match before at the latest, so that together they read
        // each line of the source about once.
        const bool same_run = k > 0 && SameRun(batch[k - 1].Line(), line);
        if (!same_run) {
            for (run = place; run > 0 && SameRun(lines[run - 1], line);) {
                --run;
            }
        }
        if (k > 0 && lines[place - 1].data() == batch[k - 1].Line().data()) {
            // The match before is the line before.
            group = same_run && SameResult(batch[k - 1].Line(), line) ? group : place;
        } else {
            std::size_t first = place;
            while (first > 0 && SameResult(lines[first - 1], line)) {
                --first;
            }
            group = first;
        }
        batch[k].key = ResultKey(run, year, group);
    }
    return batch.size();
}

}  // namespace

void SearchCriteria::ChooseArtist(std::string_view artist) {
    if (artist == kAllArtists) {
        artist_field.reset();
    } else {
        artist_field = FitToWidth(artist, kArtistWidth);
    }
}

void SearchCriteria::ChooseYear(int year) {
    if (year >= kFirstSearchYear && year <= kLastSearchYear) {
        years.set(static_cast<std::size_t>(year - kFirstSearchYear));
    }
}

bool SearchCriteria::YearChosen(int year) const {
    return year >= kFirstSearchYear && year <= kLastSearchYear &&
           years.test(static_cast<std::size_t>(year - kFirstSearchYear));
}

bool Matches(const SearchCriteria& criteria, std::string_view line) {
    bool match = true;
    if (criteria.artist_field && ReadField(line, kEntryLine.artist) != *criteria.artist_field) {
        match = false;
    }
    if (criteria.media != 0 && MediaCodeOf(line) != criteria.media) {
        match = false;
    }
    if (!criteria.all_years && !criteria.YearChosen(StrToInt(ReadField(line, kEntryLine.year)))) {
        match = false;
    }
    return match;
}

void Search(const CatalogueList& source, const SearchCriteria& criteria, ResultList& results) {
    const LineIndex& lines = source.Lines();
    ResultEntries batch;
    // Memory that is not touched costs nothing, and a batch that becomes the results leaves
    // room for as many again, merged in place.
    batch.reserve(2 * lines.size());
    std::exception_ptr stop;
    // Every artist, medium and year reads nothing of a line: every line matches.
    const bool everything = !criteria.artist_field && criteria.media == 0 && criteria.all_years;
    try {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (everything || Matches(criteria, lines[i])) {
                batch.push_back({i, lines[i]});  // the place stands in the key until GiveKeys
            }
        }
    } catch (const ConversionError&) {
        stop = std::current_exception();  // what was found before the line stays
    }
    std::size_t codes_not_numbers = 0;
    const std::size_t keyed = source.InOrder() && lines.size() <= kResultKeyPlaces
                                  ? GiveKeys(lines, batch, codes_not_numbers)
                                  : 0;
    for (std::size_t k = keyed; k < batch.size(); ++k) {
        codes_not_numbers += CodeIsNumber(batch[k].Line()) ? 0 : 1;
    }
    const std::optional<std::uint64_t> keyed_by =
        keyed == batch.size() ? std::optional<std::uint64_t>(source.Revision()) : std::nullopt;
    results.Add(std::move(batch), source.Storage(), keyed_by, codes_not_numbers, !stop);
    if (stop) {
        std::rethrow_exception(stop);
    }
}

}  // namespace catalogue
