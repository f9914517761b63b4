// The search of the "Visualisation" view: the three criteria (an artist or every artist, a
// medium or every medium, a set of years or every year) and the test of one entry line
// against them. Pure functions over lines of any storage; the view only turns its controls
// into a SearchCriteria and lists the matches.
#pragma once

#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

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

// Appends the result line (ResultLine) of every line of `lines` that Matches the criteria,
// in the order of `lines`. `lines` is any range whose items view as std::string_view.
// Raises ConversionError as Matches does, at the first such line; the result lines of the
// matches before it are then already in `results`.
template <typename Lines>
void AppendMatches(const SearchCriteria& criteria, const Lines& lines, std::vector<Text>& results) {
    for (const auto& item : lines) {
        const std::string_view line(item);
        if (Matches(criteria, line)) {
            results.push_back(ResultLine(line));
        }
    }
}

}  // namespace catalogue
