// The search of the "Visualisation" view, through Search as the view calls it: the three
// criteria against one entry line, the order in which a line's fields are read, the result
// list's order over searches of one source and of several (by keys or by result lines),
// removals, copies that keep their results, and a damaged line that stops the search.
#include "catalogue/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/collation.h"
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
    CatalogueList source;
    source.Add(c.line);
    ResultList results;
    std::string error;
    try {
        Search(source, c.criteria, results);
    } catch (const ConversionError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.unreadable ? c.unreadable : "");
    ASSERT_EQ(results.Count(), c.matches ? 1u : 0u);
    if (c.matches) {
        EXPECT_EQ(results.Get(0), ResultLine(c.line));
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

CatalogueList ListOf(const std::vector<Text>& lines) {
    CatalogueList list;
    for (const Text& line : lines) {
        list.Add(line);
    }
    return list;
}

std::vector<Text> Texts(const ResultList& results) {
    std::vector<Text> texts;
    for (std::size_t i = 0; i < results.Count(); ++i) {
        texts.push_back(results.Get(i));
    }
    return texts;
}

TEST(Search, StopsAtTheDamagedLineWithWhatItFoundBefore) {
    const std::vector<Text> lines = {
        kArrival,
        Entry("ABBA", "GOLD", "1992", "3"),
        Entry("BEATLES", "HELP", "1965", "1"),
        Entry("CLASH", "BROKEN", "1979", "x"),
        Entry("ZAZ", "RECTO VERSO", "2013", "1"),
    };
    const CatalogueList source = ListOf(lines);
    ResultList results;
    Search(source, Criteria("ZAZ", 0, {kEveryYear}), results);
    EXPECT_THROW(Search(source, Criteria(kAllArtists, 1, {kEveryYear}), results), ConversionError);
    EXPECT_EQ(Texts(results), (std::vector<Text>{ResultLine(kArrival), ResultLine(lines[2]),
                                                 ResultLine(lines[4])}));
}

// A step of the result list's life: a search over everything in a source, or the removal
// of rows `first` to `last` ("Efface sélection").
struct Step {
    const CatalogueList* source = nullptr;
    std::size_t first = 0;
    std::size_t last = 0;
};

// The result lines after the steps, as sorted inserts of result lines and deletions give
// them: equal ones in the order they were added.
std::vector<Text> OneByOne(const std::vector<Step>& steps) {
    CatalogueList results;
    for (const Step& step : steps) {
        if (step.source) {
            for (const std::string_view line : step.source->Lines()) {
                results.Add(ResultLine(line));
            }
        } else {
            for (std::size_t i = step.last + 1; i-- > step.first;) {
                results.Delete(i);
            }
        }
    }
    std::vector<Text> texts(results.Lines().begin(), results.Lines().end());
    return texts;
}

std::vector<Text> Searched(const std::vector<Step>& steps) {
    ResultList results;
    for (const Step& step : steps) {
        if (step.source) {
            Search(*step.source, SearchCriteria{}, results);
        } else {
            results.Remove(step.first, step.last);
        }
    }
    return Texts(results);
}

TEST(Search, ResultsSortAsSortedInsertsOfResultLines) {
    const std::vector<Text> artists = {"ABBA",
                                       "Abba",
                                       "abba",
                                       "\xC9"
                                       "DITH",
                                       "EDITH",
                                       "ZAZ"};
    const std::vector<Text> albums = {"GOLD", "Gold", "ARRIVAL", "\xE9t\xE9", "ETE"};
    // A source in catalogue order with four-digit years gives keys (close years counted into
    // place, far ones sorted); short lines, odd years or a source out of order do not.
    struct Case {
        const char* name;
        std::vector<Text> years;
        bool short_lines;
        bool out_of_order;
    };
    const Case cases[] = {
        {"close years", {"1975", "1976", "1977", "1978"}, false, false},
        {"far years", {"0001", "1975", "9999"}, false, false},
        {"odd years", {"1975", "19x5", "-975", "1976"}, false, false},
        {"short lines", {"1975", "1976"}, true, false},
        {"out of order", {"1975", "1976", "1977"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(2024);
        std::uniform_int_distribution<std::size_t> artist(0, artists.size() - 1);
        std::uniform_int_distribution<std::size_t> album(0, albums.size() - 1);
        std::uniform_int_distribution<std::size_t> year(0, c.years.size() - 1);
        std::uniform_int_distribution<int> shape(0, 9);
        const auto source = [&](std::size_t n) {
            CatalogueList list;
            for (std::size_t i = 0; i < n; ++i) {
                Text line = BuildEntryLine(artists[artist(rng)], albums[album(rng)],
                                           c.years[year(rng)], static_cast<int>(i % 6) - 1);
                const int s = shape(rng);
                line = s == 0 && c.short_lines ? line.substr(0, 54) : s == 1 ? line + "TAIL" : line;
                list.Add(line);
            }
            if (c.out_of_order) {
                const Text first(list.Get(0));
                list.Replace(0, list.Get(n - 1));
                list.Replace(n - 1, first);
            }
            return list;
        };
        const CatalogueList one = source(300);
        const CatalogueList other = source(200);
        // Twice the same source, rows removed, the same again, another source, the first again.
        const std::vector<Step> steps = {
            {&one}, {&one}, {nullptr, 3, 40}, {&one}, {nullptr, 500, 900}, {&other}, {&one}};
        EXPECT_EQ(Searched(steps), OneByOne(steps));
    }
}

TEST(Search, KnowsWhetherEveryMediaCodeIsANumber) {
    const Text good = BuildEntryLine("ABBA", "GOLD", "1975", 3);
    const Text no_code = good.substr(0, 57);
    const Text letter = good.substr(0, 57) + "x";
    for (const Text& bad : {no_code, letter}) {
        SCOPED_TRACE(bad);
        ResultList results;
        EXPECT_TRUE(results.MediaCodesAreNumbers());
        Search(ListOf({good, good + "TAIL"}), SearchCriteria{}, results);
        EXPECT_TRUE(results.MediaCodesAreNumbers());
        Search(ListOf({bad, BuildEntryLine("ZAZ", "X", "2000", 1)}), SearchCriteria{}, results);
        EXPECT_FALSE(results.MediaCodesAreNumbers());
        results.Remove(3, 3);  // ZAZ, the last
        EXPECT_FALSE(results.MediaCodesAreNumbers());
        const std::vector<Text> texts = Texts(results);
        const auto at = std::find(texts.begin(), texts.end(), ResultLine(bad)) - texts.begin();
        results.Remove(static_cast<std::size_t>(at), static_cast<std::size_t>(at));
        EXPECT_TRUE(results.MediaCodesAreNumbers());
        results.Clear();
        EXPECT_TRUE(results.MediaCodesAreNumbers());
    }
}

TEST(ResultList, ACopyKeepsItsResultsWhateverTheListDoes) {
    const CatalogueList source = ListOf({kArrival, Entry("ZAZ", "RECTO VERSO", "2013", "1")});
    ResultList results;
    Search(source, SearchCriteria{}, results);
    const ResultList copy = results;
    Search(source, SearchCriteria{}, results);  // shared: merged into results of its own
    EXPECT_EQ(results.Count(), 4u);
    const ResultList second = results;
    results.Remove(0, 2);
    EXPECT_EQ(Texts(results), std::vector<Text>{ResultLine(source.Get(1))});
    results.Clear();
    EXPECT_EQ(Texts(copy), (std::vector<Text>{ResultLine(kArrival), ResultLine(source.Get(1))}));
    EXPECT_EQ(second.Count(), 4u);
}

// A viewer as the result grid is: a copy of the list, let go when told.
class CopyingViewer : public ResultViewer {
public:
    explicit CopyingViewer(const ResultList& list) : copy(list) {}
    void LetGo() noexcept override {
        copy.Clear();
        ++let_go;
    }
    ResultList copy;
    int let_go = 0;
};

TEST(Search, TellsTheViewerToLetGoOnlyWhenTheRefreshAfterShowsEveryResult) {
    const Text damaged = Entry("CLASH", "BROKEN", "1979", "x");
    const CatalogueList source = ListOf({kArrival, damaged, Entry("ZAZ", "X", "2013", "1")});
    ResultList results;
    CopyingViewer viewer(results);
    results.SetViewer(&viewer);
    Search(source, Criteria("ZAZ", 0, {kEveryYear}), results);
    EXPECT_EQ(viewer.let_go, 0);  // an empty list shares nothing
    viewer.copy = results;        // the refresh
    Search(source, Criteria("ZAZ", 0, {kEveryYear}), results);
    EXPECT_EQ(viewer.let_go, 1);
    viewer.copy = results;
    // Stopped by the damaged code: the viewer keeps showing what it showed.
    EXPECT_THROW(Search(source, Criteria(kAllArtists, 1, {kEveryYear}), results), ConversionError);
    EXPECT_EQ(viewer.let_go, 1);
    EXPECT_EQ(Texts(viewer.copy), std::vector<Text>(2, ResultLine(source.Get(2))));
    // A code that is no number stops the refresh: the same.
    Search(source, SearchCriteria{}, results);
    EXPECT_EQ(viewer.let_go, 1);
    EXPECT_EQ(viewer.copy.Count(), 2u);
    EXPECT_EQ(results.Count(), 6u);
    // A copy of the list has no viewer.
    ResultList copy = results;
    Search(ListOf({kArrival}), SearchCriteria{}, copy);
    EXPECT_EQ(viewer.let_go, 1);
}

}  // namespace
}  // namespace catalogue
