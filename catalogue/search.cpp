#include "catalogue/search.h"

namespace catalogue {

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

}  // namespace catalogue
