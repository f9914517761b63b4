// The search of the "Visualisation" view: the three criteria against one entry line, the
// order in which a line's fields are read, and collecting the result lines up to a
// damaged line.
#include "catalogue/search.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/text.h"

namespace catalogue {
namespace {

// An entry line from its fields, the year and the media code as written (damaged ones too).
Text Entry(std::string_view artist, std::string_view album, std::string_view year,
           std::string_view code) {
    return TypedEntryKey(artist, album) + ";" + Text(year) + ";" + Text(code);
}

// Stands for "Toutes" in a list of chosen years.
constexpr int kEveryYear = 0;

SearchCriteria Criteria(std::string_view artist, int media, std::vector<int> years) {
    SearchCriteria criteria;
    criteria.ChooseArtist(artist);
    criteria.media = media;
    criteria.all_years = false;
    for (int year : years) {
        if (year == kEveryYear) {
            criteria.all_years = true;
        } else {
            criteria.ChooseYear(year);
        }
    }
    return criteria;
}

// The message of the ConversionError that Matches raises, or nullptr when it raises none.
const char* ErrorOf(const SearchCriteria& criteria, std::string_view line) {
    static std::string message;
    try {
        Matches(criteria, line);
    } catch (const ConversionError& e) {
        message = e.what();
        return message.c_str();
    }
    return nullptr;
}

struct MatchCase {
    const char* name;
    SearchCriteria criteria;
    Text line;
    bool matches;
    // The text in the conversion error when the line stops the search.
    const char* unreadable = nullptr;
};

// A row is known by its name, in test lists and in failures.
void PrintTo(const MatchCase& row, std::ostream* out) {
    *out << row.name;
}

const Text kArrival = Entry("ABBA", "ARRIVAL", "1976", "1");

const MatchCase kMatchCases[] = {
    // Every artist, medium and year: nothing is read, so even a damaged line matches.
    {"EverythingFindsEveryLine", Criteria(kAllArtists, 0, {kEveryYear}), kArrival, true},
    {"EverythingReadsNothing", Criteria(kAllArtists, 0, {kEveryYear}), "ABBA", true},

    {"ArtistEqual", Criteria("ABBA", 0, {kEveryYear}), kArrival, true},
    {"ArtistDiffers", Criteria("BEATLES", 0, {kEveryYear}), kArrival, false},
    {"ArtistInOtherCase", Criteria("Abba", 0, {kEveryYear}), kArrival, false},
    {"ArtistWithTrailingBlanks", Criteria("ABBA   ", 0, {kEveryYear}), kArrival, true},
    {"ArtistWithLeadingBlank", Criteria(" ABBA", 0, {kEveryYear}), kArrival, false},
    {"ArtistOnlyFirst20Count", Criteria("ABCDEFGHIJKLMNOPQRSTUVWXY", 0, {kEveryYear}),
     Entry("ABCDEFGHIJKLMNOPQRST", "X", "1976", "1"), true},
    {"ArtistOfShortLine", Criteria("ABBA", 0, {kEveryYear}), "ABBA", false},
    // "TOUS" is every artist, also where an artist is called so.
    {"ArtistStoredAsTousIsEveryArtist", Criteria("TOUS", 0, {kEveryYear}), kArrival, true},

    {"MediumEqual", Criteria(kAllArtists, 1, {kEveryYear}), kArrival, true},
    {"MediumDiffers", Criteria(kAllArtists, 2, {kEveryYear}), kArrival, false},
    {"NoMediumOnlyWithTous", Criteria(kAllArtists, 1, {kEveryYear}),
     Entry("ABBA", "GOLD", "1992", "0"), false},
    {"MediumCodeDamaged", Criteria(kAllArtists, 1, {kEveryYear}),
     Entry("ABBA", "GOLD", "1992", "x"), false, "'x' n'est pas une valeur enti\xE8re correcte"},
    {"MediumCodeMissing", Criteria(kAllArtists, 1, {kEveryYear}), Entry("ABBA", "GOLD", "1992", ""),
     false, "'' n'est pas une valeur enti\xE8re correcte"},
    {"MediumCodeNotReadWithTous", Criteria(kAllArtists, 0, {kEveryYear}),
     Entry("ABBA", "GOLD", "1992", "x"), true},

    {"YearChosen", Criteria(kAllArtists, 0, {1965, 1976}), kArrival, true},
    {"YearNotChosen", Criteria(kAllArtists, 0, {1965}), kArrival, false},
    {"NoYearChosenFindsNothing", Criteria(kAllArtists, 0, {}), kArrival, false},
    {"ToutesWithYearsIsEveryYear", Criteria(kAllArtists, 0, {1965, kEveryYear}), kArrival, true},
    {"FirstAndLastYear", Criteria(kAllArtists, 0, {1950, 2050}), Entry("ABBA", "GOLD", "2050", "1"),
     true},
    // Years outside the list match no chosen year and raise nothing.
    {"Year1949", Criteria(kAllArtists, 0, {1950, 2050}), Entry("VIEUX", "X", "1949", "1"), false},
    {"Year1948", Criteria(kAllArtists, 0, {1950}), Entry("VIEUX", "X", "1948", "1"), false},
    {"Year2051", Criteria(kAllArtists, 0, {2050}), Entry("FUTUR", "X", "2051", "1"), false},
    {"YearDamaged", Criteria(kAllArtists, 0, {1990}), Entry("ABBA", "GOLD", "19x0", "1"), false,
     "'19x0' n'est pas une valeur enti\xE8re correcte"},
    {"YearNotReadWithToutes", Criteria(kAllArtists, 0, {kEveryYear}),
     Entry("ABBA", "GOLD", "19x0", "1"), true},

    // Every test is made, in the order artist, medium, year, whatever failed before.
    {"FailedArtistStillReadsMedium", Criteria("BEATLES", 1, {kEveryYear}),
     Entry("ABBA", "GOLD", "1992", "x"), false, "'x' n'est pas une valeur enti\xE8re correcte"},
    {"FailedMediumStillReadsYear", Criteria(kAllArtists, 2, {1990}),
     Entry("ABBA", "GOLD", "19x0", "1"), false, "'19x0' n'est pas une valeur enti\xE8re correcte"},
    {"MediumIsReadBeforeYear", Criteria(kAllArtists, 1, {1990}), Entry("ABBA", "GOLD", "19x0", "x"),
     false, "'x' n'est pas une valeur enti\xE8re correcte"},
    {"AllThree", Criteria("ABBA", 1, {1976}), kArrival, true},
    {"AllThreeButTheMedium", Criteria("ABBA", 3, {1976}), kArrival, false},
};

class MatchesTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchesTest, Row) {
    const MatchCase& c = GetParam();
    const char* error = ErrorOf(c.criteria, c.line);
    if (c.unreadable) {
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, c.unreadable);
    } else {
        ASSERT_EQ(error, nullptr);
        EXPECT_EQ(Matches(c.criteria, c.line), c.matches);
    }
}

INSTANTIATE_TEST_SUITE_P(Search, MatchesTest, testing::ValuesIn(kMatchCases));

TEST(SearchCriteria, DefaultFindsEveryLineAndYearsOutsideTheListCannotBeChosen) {
    SearchCriteria criteria;
    EXPECT_TRUE(Matches(criteria, "anything"));
    criteria.ChooseYear(1949);
    criteria.ChooseYear(2051);
    EXPECT_TRUE(criteria.years.none());
    criteria.ChooseYear(1950);
    EXPECT_TRUE(criteria.YearChosen(1950));
    EXPECT_FALSE(criteria.YearChosen(1949));
    EXPECT_FALSE(criteria.YearChosen(-1));
}

TEST(AppendMatches, ResultLinesInOrderUpToTheDamagedLine) {
    const std::vector<Text> lines = {
        kArrival,
        Entry("ABBA", "GOLD", "1992", "3"),
        Entry("BEATLES", "HELP", "1965", "1"),
        Entry("CLASH", "BROKEN", "1979", "x"),
        Entry("ZAZ", "RECTO VERSO", "2013", "1"),
    };
    std::vector<Text> results = {"EARLIER"};
    AppendMatches(Criteria(kAllArtists, 1, {kEveryYear}),
                  std::vector<std::string_view>(lines.begin(), lines.begin() + 3), results);
    EXPECT_EQ(results, (std::vector<Text>{"EARLIER", ResultLine(kArrival), ResultLine(lines[2])}));

    // The damaged line stops the search; what matched before it is there.
    results.clear();
    EXPECT_THROW(AppendMatches(Criteria(kAllArtists, 1, {kEveryYear}), lines, results),
                 ConversionError);
    EXPECT_EQ(results, (std::vector<Text>{ResultLine(kArrival), ResultLine(lines[2])}));
}

}  // namespace
}  // namespace catalogue
