// The search of the "Visualisation" view: the three criteria (an artist or every artist, a
// medium or every medium, a set of years or every year), the test of one entry line against
// them, and the whole search of a source into the result list. The view only turns its
// controls into a SearchCriteria, calls Search and shows the result list.
#pragma once

#include <bitset>
#include <optional>
#include <string_view>

#include "catalogue/catalogue_list.h"
#include "catalogue/text.h"

namespace catalogue {

// The artist criterion's text that stands for every artist, wherever it stands in the list
// and even when an artist of the catalogue is called so.
inline constexpr char kAllArtists[] = "TOUS";

// The years that can be chosen one by one, first and last included.
inline constexpr int kFirstSearchYear = 1950;
inline constexpr int kLastSearchYear = 2050;

struct SearchCriteria {
    // The artist field (FitToWidth of the chosen artist to 20) that a line must have; none
    // for every artist. Set it with ChooseArtist.
    std::optional<Text> artist_field;
    // 0 for every medium; otherwise the media code that a line must have.
    int media = 0;
    // True for every year; otherwise a line's year must be one of `years`.
    bool all_years = true;
    // Bit y - kFirstSearchYear stands for the year y. Set it with ChooseYear.
    std::bitset<kLastSearchYear - kFirstSearchYear + 1> years;

    // Takes the artist criterion's text: kAllArtists means every artist, any other text the
    // lines whose artist field is that text fitted to 20 bytes.
    void ChooseArtist(std::string_view artist);
    // Adds `year` to the chosen years; a year outside kFirstSearchYear..kLastSearchYear
    // cannot be chosen and changes nothing.
    void ChooseYear(int year);
    // True when `year` is one of the chosen years (never outside the years that can be chosen).
    bool YearChosen(int year) const;
};

// True when the entry line meets all three criteria. The tests are made in the order artist,
// medium, year, and each of them for every line, even when an earlier one has failed: the
// media code is read as a number unless every medium is searched, the year field unless
// every year is. A year outside 1950..2050 matches no chosen year and raises nothing.
// Raises ConversionError with the text read when a media code or year field that has to
// be read is not a decimal whole number.
bool Matches(const SearchCriteria& criteria, std::string_view line);

// "Recherche": adds to `results` the result of every line of `source` that Matches the
// criteria, as if each were added in turn at its sorted place after the equal ones. A
// source in catalogue order (CatalogueList::InOrder) whose matches all hold four-digit
// years gives its results keys by the artist's run, the year and the place in the source,
// so that they sort and merge as numbers. A search that raises nothing tells the list's
// viewer that a refresh follows (ResultList::Add's `shown_after`): the caller refreshes it
// right after. Raises ConversionError as Matches does, at the first such line: the results
// of the matches before it are then in `results`, and the viewer keeps what it shows.
// Raises ListInsertError when `results` cannot take every match (those that come first in
// the source go in), std::bad_alloc when memory runs out.
void Search(const CatalogueList& source, const SearchCriteria& criteria, ResultList& results);

}  // namespace catalogue
