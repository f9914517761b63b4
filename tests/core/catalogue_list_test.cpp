// The catalogue list and the routines that scan it: the error rules of Get, Replace and
// Delete, sorted insert after equal lines, the batch insert, the capacity limit, the order
// that Replace may break, copies that share the lines' bytes, EntryExists, FillArtistList
// and LinesOfArtist (also in a list out of order); and the comparison of result lines.
#include "catalogue/catalogue_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "catalogue/collation.h"
#include "catalogue/errors.h"
#include "catalogue/text.h"
#include "tests/core/reference_load.h"

namespace catalogue {
namespace {

using catalogue_test::Texts;

// The lines go in through Add one at a time, so the list comes out sorted whatever order the
// caller wrote them in. Indexes and expected texts in the tests below refer to that sorted order,
// not to the order of the argument.
CatalogueList ListOf(const std::vector<Text>& lines) {
    CatalogueList list;
    for (const Text& line : lines) {
        list.Add(line);
    }
    return list;
}

TEST(CatalogueList, GetOutsideTheListRaisesListIndexError) {
    CatalogueList list;
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_THROW(list.Get(0), ListIndexError);
    list.Add("ABBA");
    EXPECT_EQ(list.Get(0), "ABBA");
    EXPECT_THROW(list.Get(1), ListIndexError);
    // The cast gives the largest std::size_t. A bounds check written as index + 1 <= count would
    // wrap to 0 here and let the index through.
    EXPECT_THROW(list.Get(static_cast<std::size_t>(-1)), ListIndexError);
    try {
        list.Get(5);
    } catch (const ListIndexError& e) {
        EXPECT_STREQ(e.what(), "Index liste hors bornes");
    }
}

TEST(CatalogueList, AddInsertsAtTheSortedPlaceAndReturnsIt) {
    CatalogueList list;
    EXPECT_EQ(list.Add("MOUSTAKI"), 0u);
    // Case is ignored when the place is chosen. By plain bytes 'b' (0x62) would follow 'M' (0x4D)
    // and the result would be 1 instead of 0.
    EXPECT_EQ(list.Add("brel"), 0u);
    EXPECT_EQ(list.Add("PIAF"), 2u);
    // The literal is split because D is a hexadecimal digit: written in one piece, the escape
    // would run on as \xC9D and no longer mean the single byte for É.
    EXPECT_EQ(list.Add("\xC9"
                       "DITH"),
              1u);  // É after BREL's B, before MOUSTAKI
    EXPECT_EQ(Texts(list), (std::vector<Text>{"brel",
                                              "\xC9"
                                              "DITH",
                                              "MOUSTAKI", "PIAF"}));
}

TEST(CatalogueList, AddGoesAfterEqualLines) {
    CatalogueList list = ListOf({"abba", "ZAZ", "ABBA"});
    // The list stands as abba, ABBA, ZAZ. All three spellings compare equal, so the new one goes
    // behind the two already there, at index 2, and pushes ZAZ to 3.
    EXPECT_EQ(list.Add("Abba"), 2u);
    EXPECT_EQ(Texts(list), (std::vector<Text>{"abba", "ABBA", "Abba", "ZAZ"}));
    EXPECT_EQ(list.Add("abba"), 3u);  // repeated lines are accepted
    EXPECT_EQ(list.Count(), 5u);
}

TEST(CatalogueList, AddKeepsTheFirst255Bytes) {
    CatalogueList list;
    list.Add(Text(300, 'X'));
    EXPECT_EQ(list.Get(0), Text(255, 'X'));
}

TEST(CatalogueList, ReplaceKeepsTheIndexAndDoesNotSort) {
    CatalogueList list = ListOf({"A", "B", "C"});
    // Z now stands before B and C, so from here to the end of the test the list is out of order.
    list.Replace(0, "Z");
    EXPECT_EQ(list.Get(0), "Z");
    EXPECT_EQ(Texts(list), (std::vector<Text>{"Z", "B", "C"}));

    EXPECT_THROW(list.Replace(3, "Q"), ListIndexError);
    EXPECT_THROW(list.Replace(static_cast<std::size_t>(-1), "Q"), ListIndexError);
    EXPECT_EQ(Texts(list), (std::vector<Text>{"Z", "B", "C"}));

    // Add still inserts the new line and keeps the order of the others.
    list.Add("BB");
    EXPECT_EQ(list.Count(), 4u);
    // In a list that is out of order, the place where BB lands depends on how Add searches. The
    // test therefore leaves that place open: it takes BB out and checks that the other lines kept
    // their relative order.
    std::vector<Text> others;
    for (const Text& line : Texts(list)) {
        if (line != "BB") {
            others.push_back(line);
        }
    }
    EXPECT_EQ(others, (std::vector<Text>{"Z", "B", "C"}));
}

TEST(CatalogueList, DeleteOutsideTheListDoesNothing) {
    CatalogueList list = ListOf({"A", "B", "C"});
    // Index 3 equals the count, the first one past the end. Get and Replace raise ListIndexError
    // for such an index, whereas Delete returns silently and changes nothing.
    list.Delete(3);
    list.Delete(static_cast<std::size_t>(-1));
    EXPECT_EQ(Texts(list), (std::vector<Text>{"A", "B", "C"}));
    list.Delete(1);
    EXPECT_EQ(Texts(list), (std::vector<Text>{"A", "C"}));
    list.Delete(0);
    // The same index works twice because C moved down to 0 when A went. The further call after the
    // count check covers an empty list.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0u);
    list.Delete(0);
}

TEST(CatalogueList, ClearEmptiesTheList) {
    CatalogueList list = ListOf({"A", "B"});
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_THROW(list.Get(0), ListIndexError);
    list.Add("C");
    EXPECT_EQ(Texts(list), (std::vector<Text>{"C"}));
}

TEST(CatalogueList, AFullListRaisesListInsertErrorAndStaysUnchanged) {
    // The constructor argument is the capacity, kept small so that the fourth line is the one
    // refused.
    CatalogueList list(3);
    list.Add("B");
    list.Add("A");
    list.Add("C");
    try {
        // AA belongs between A and B, so a refusal that came after the later lines had been
        // shifted would show up in the comparison below.
        list.Add("AA");
        ADD_FAILURE() << "no error";
    } catch (const ListInsertError& e) {
        EXPECT_STREQ(e.what(), "Ne peut ins\xE9rer une ligne");
    }
    EXPECT_EQ(Texts(list), (std::vector<Text>{"A", "B", "C"}));
    // A line can go in again once one has gone.
    list.Delete(0);
    // With A gone the list is B, C: one place is free, and AA sorts to the front.
    EXPECT_EQ(list.Add("AA"), 0u);
}

// Random lines over few letters, in varying case and with accents, so that lines often
// compare equal while their bytes differ: the order among them shows where each went.
std::vector<Text> RandomLines(std::mt19937& rng, std::size_t count) {
    // The literal is split after \xE9 because the e that follows would be read as another
    // hexadecimal digit of the escape.
    const std::string letters =
        "aAbB\xC9\xE9"
        "eE ";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    // Length 0 is included, so empty lines occur among the random ones too.
    std::uniform_int_distribution<int> length(0, 4);
    std::vector<Text> lines;
    for (std::size_t i = 0; i < count; ++i) {
        Text line;
        for (int n = length(rng); n > 0; --n) {
            line += letters[pick(rng)];
        }
        lines.push_back(line);
        // The test also holds for i = 0, so a non-zero count gives at least one repeat. A count of
        // 500 gives 72 repeats (i = 0, 7, ... 497), and with the long line at the end 573 lines in
        // all.
        if (i % 7 == 0) {
            lines.push_back(line);  // an exact repeat
        }
    }
    lines.push_back(Text(260, 'b'));  // cut to 255 on the way in
    return lines;
}

TEST(CatalogueList, AddBatchGivesWhatSuccessiveAddsGive) {
    // The fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 rng(1957);
    for (std::size_t existing : {0u, 1u, 40u, 300u}) {
        SCOPED_TRACE("lines already there: " + std::to_string(existing));
        const std::vector<Text> before = RandomLines(rng, existing);
        const std::vector<Text> batch = RandomLines(rng, 500);

        // RandomLines returns its long line even for a count of 0, so the empty starting list has
        // to be built separately; ListOf(before) would hold one line.
        CatalogueList one_by_one = existing ? ListOf(before) : CatalogueList();
        for (const Text& line : batch) {
            one_by_one.Add(line);
        }
        CatalogueList batched = existing ? ListOf(before) : CatalogueList();
        batched.AddBatch({batch.begin(), batch.end()});
        // The comparison covers the order among lines that rank equal but differ in bytes, so the
        // batch must keep them in batch order and behind the equal lines already in the list.
        EXPECT_EQ(batched.Lines(), one_by_one.Lines());
    }
}

TEST(CatalogueList, AddBatchBeyondTheCapacityAddsWhatFitsThenRaises) {
    std::mt19937 rng(7);
    const std::vector<Text> before = RandomLines(rng, 5);
    const std::vector<Text> batch = RandomLines(rng, 20);
    // RandomLines(rng, 5) gives 7 lines (5, one repeat, the long one), so the capacity is 17. The
    // batch has 24 lines (20, three repeats, the long one): ten fit and the eleventh raises.
    const std::size_t capacity = before.size() + 10;

    CatalogueList one_by_one(capacity);
    for (const Text& line : before) {
        one_by_one.Add(line);
    }
    // The copy is taken before any batch line goes in, so both lists start from the same lines and
    // the same capacity.
    CatalogueList batched = one_by_one;
    EXPECT_THROW(
        {
            for (const Text& line : batch) {
                // The first error ends the loop, which leaves one_by_one with the first ten lines
                // of the batch. AddBatch has to keep those same ten, not the ten that sort first.
                one_by_one.Add(line);
            }
        },
        ListInsertError);
    EXPECT_THROW(batched.AddBatch({batch.begin(), batch.end()}), ListInsertError);
    EXPECT_EQ(batched.Count(), capacity);
    EXPECT_EQ(batched.Lines(), one_by_one.Lines());
}

TEST(CatalogueList, InOrderUntilAReplacePutsALineOutOfIt) {
    CatalogueList list = ListOf({"A", "C", "E"});
    EXPECT_TRUE(list.InOrder());
    list.Replace(1, "D");  // between its neighbours
    EXPECT_TRUE(list.InOrder());
    list.Replace(0, "Z");
    EXPECT_FALSE(list.InOrder());
    // An insert does not repair the order: Z still stands ahead of lines that sort before it.
    // Clear does, since an empty list counts as in order.
    list.Add("B");
    EXPECT_FALSE(list.InOrder());
    list.Clear();
    EXPECT_TRUE(list.InOrder());
}

TEST(CatalogueList, ACopyKeepsItsLinesWhateverTheOriginalDoes) {
    CatalogueList original = ListOf({"B", "A"});
    // The changes that follow are made to the original only; the copy must still read A, B after
    // its source has been overwritten, extended, emptied and refilled.
    const CatalogueList copy = original;
    original.Replace(0, "Z");
    original.Add(Text(200, 'Q'));  // more bytes in the storage they share
    original.Clear();
    original.Add("C");
    EXPECT_EQ(Texts(copy), (std::vector<Text>{"A", "B"}));
}

TEST(ResultList, ResultLinesCompareWithoutBeingBuilt) {
    const Text gold75 = BuildEntryLine("ABBA", "GOLD", "1975", 0);
    const Text arrival76 = BuildEntryLine("ABBA", "ARRIVAL", "1976", 1);
    // Besides whole lines, the set has a case variant, a line with extra bytes, lines cut short at
    // several lengths and an empty one, so that missing fields are compared as well.
    const std::vector<Text> lines = {gold75,
                                     arrival76,
                                     BuildEntryLine("Abba", "GOLD", "1975", 2),
                                     gold75 + "MORE",
                                     gold75.substr(0, 57),
                                     gold75.substr(0, 56),
                                     gold75.substr(0, 30),
                                     "",
                                     BuildEntryLine("ZAZ", "", "0000", 5)};
    for (const Text& a : lines) {
        for (const Text& b : lines) {
            // Building both result lines and comparing them gives the reference answer. Only the
            // sign is checked against it, so the two functions may return different magnitudes.
            // The nine lines give 81 ordered pairs, each line with itself included.
            const int expected = CompareText(ResultLine(a), ResultLine(b));
            EXPECT_EQ(CompareResultLines(a, b) < 0, expected < 0) << a << " / " << b;
            EXPECT_EQ(CompareResultLines(a, b) == 0, expected == 0) << a << " / " << b;
        }
    }
}

TEST(EntryExists, ComparesTheFirst51BytesExactly) {
    const Text line = BuildEntryLine("ABBA", "GOLD", "1992", 0);
    // The second line is shorter than 51 bytes and can match only as a whole: one byte more or
    // less in the text is a miss. The third is exactly 51 bytes, so a text that continues after
    // them still matches, while 50 bytes do not.
    const CatalogueList list = ListOf({line, "SHORT LINE", Text(51, 'K')});
    struct Case {
        Text text;
        bool exists;
    };
    const Case cases[] = {
        {line, true},
        {BuildEntryLine("ABBA", "GOLD", "2001", 4), true},  // year and medium do not count
        {TypedEntryKey("ABBA", "GOLD"), true},
        {BuildEntryLine("Abba", "GOLD", "1992", 0), false},  // case does
        {BuildEntryLine("ABBA", "GOLDEN", "1992", 0), false},
        {"SHORT LINE", true},
        {"SHORT LINE ", false},
        {"SHORT LIN", false},
        {"SHORT LINE;1992;1", false},
        {Text(51, 'K') + ";1992;1", true},
        {Text(50, 'K'), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EntryExists(list, c.text), c.exists);
    }
    EXPECT_FALSE(EntryExists(CatalogueList(), ""));
    EXPECT_FALSE(EntryExists(CatalogueList(), line));
    // An empty text is an ordinary key: it is found when the list holds an empty line, and not
    // found in the lists above that have none.
    EXPECT_TRUE(EntryExists(ListOf({""}), ""));
}

std::vector<Text> ArtistsOf(const std::vector<Text>& lines) {
    std::vector<Text> target = {"TOUS"};  // what the target held before stays first
    // ListOf sorts first, so the runs that FillArtistList sees are those of the sorted list, not
    // of the argument.
    FillArtistList(ListOf(lines), target);
    return target;
}

TEST(FillArtistList, OneItemPerRunOfEqualArtistFields) {
    EXPECT_EQ(ArtistsOf({}), (std::vector<Text>{"TOUS"}));
    EXPECT_EQ(ArtistsOf({BuildEntryLine("BREL", "LES MARQUISES", "1977", 0),
                         BuildEntryLine("BREL", "AMSTERDAM", "1964", 1),
                         BuildEntryLine("ARNO", "RATATA", "1990", 2)}),
              (std::vector<Text>{"TOUS", "ARNO", "BREL"}));
    // An artist of 20 bytes has no blank to lose; leading blanks stay.
    EXPECT_EQ(ArtistsOf({BuildEntryLine("ABCDEFGHIJKLMNOPQRST", "X", "2000", 0),
                         BuildEntryLine("  ZAZ", "X", "2000", 0)}),
              (std::vector<Text>{"TOUS", "  ZAZ", "ABCDEFGHIJKLMNOPQRST"}));
}

TEST(FillArtistList, EmptyLineAtTheHeadAddsNothingBlankArtistAddsAnEmptyItem) {
    EXPECT_EQ(ArtistsOf({"", BuildEntryLine("BREL", "X", "2000", 0)}),
              (std::vector<Text>{"TOUS", "BREL"}));
    // The blank artist's field is padded with blanks, so it is not the same as the empty field of
    // an empty line. It counts as an artist, and trimming then leaves an empty item.
    EXPECT_EQ(ArtistsOf({BuildEntryLine("", "SANS ARTISTE", "2000", 0),
                         BuildEntryLine("BREL", "X", "2000", 0)}),
              (std::vector<Text>{"TOUS", "", "BREL"}));
}

TEST(FillArtistList, ArtistsThatDifferInCaseAreDistinctAndMayInterleave) {
    // The order ignores case, so the albums decide: ABBA A, Abba B, ABBA C.
    EXPECT_EQ(
        ArtistsOf({BuildEntryLine("ABBA", "A", "1975", 0), BuildEntryLine("ABBA", "C", "1977", 0),
                   BuildEntryLine("Abba", "B", "1976", 0)}),
        (std::vector<Text>{"TOUS", "ABBA", "Abba", "ABBA"}));
    // Untrimmed fields are compared: a short line's artist differs from the padded one.
    EXPECT_EQ(ArtistsOf({"ABBA", BuildEntryLine("ABBA", "GOLD", "1992", 0)}),
              (std::vector<Text>{"TOUS", "ABBA", "ABBA"}));
}

// The lines at `indexes`, which must ascend.
std::vector<Text> LinesAt(const CatalogueList& list, const std::vector<std::size_t>& indexes) {
    std::vector<Text> lines;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        // The strict comparison also rules out an index returned twice. The test for i == 0 must
        // come first, as there is no earlier index to read then.
        EXPECT_TRUE(i == 0 || indexes[i - 1] < indexes[i]);
        lines.emplace_back(list.Get(indexes[i]));
    }
    return lines;
}

TEST(LinesOfArtist, TheLinesWithExactlyThatArtistFieldInListOrder) {
    const Text arrival = BuildEntryLine("ABBA", "ARRIVAL", "1976", 0);
    const Text bootleg = BuildEntryLine("Abba", "BOOTLEG", "1977", 0);
    const Text gold = BuildEntryLine("ABBA", "GOLD", "1992", 0);
    // Once sorted, bootleg falls between arrival and gold because case is ignored. The lines for
    // the exact field ABBA are therefore not adjacent, and a search that stopped at the first
    // other spelling would lose gold.
    const CatalogueList list =
        ListOf({gold, BuildEntryLine("ABBA2", "X", "2000", 0), bootleg, "ABBA",
                BuildEntryLine("BREL", "AMSTERDAM", "1964", 0), arrival});
    // The artist is compared as a field of full width, so the name has to be padded before the
    // search; the bare name below finds only the short line.
    const Text abba = FitToWidth("ABBA", kArtistWidth);
    EXPECT_EQ(LinesAt(list, LinesOfArtist(list, abba)), (std::vector<Text>{arrival, gold}));
    EXPECT_EQ(LinesAt(list, LinesOfArtist(list, FitToWidth("Abba", kArtistWidth))),
              (std::vector<Text>{bootleg}));
    // A line too short for a whole artist field matches only its own bytes.
    EXPECT_EQ(LinesAt(list, LinesOfArtist(list, "ABBA")), (std::vector<Text>{"ABBA"}));
    EXPECT_TRUE(LinesOfArtist(list, FitToWidth("ZAZ", kArtistWidth)).empty());
    EXPECT_TRUE(LinesOfArtist(CatalogueList(), abba).empty());
}

TEST(LinesOfArtist, AListThatReplacePutOutOfOrderIsSearchedWhole) {
    const Text gold = BuildEntryLine("ABBA", "GOLD", "1992", 0);
    const Text moved = BuildEntryLine("ABBA", "WATERLOO", "1974", 0);
    CatalogueList list = ListOf({gold, BuildEntryLine("BREL", "AMSTERDAM", "1964", 0),
                                 BuildEntryLine("ZAZ", "X", "2010", 0)});
    // Index 2 held the ZAZ line. A search that relied on the order would stop at BREL and return
    // gold alone; both ABBA lines, at 0 and 2, are expected.
    list.Replace(2, moved);  // an ABBA line after BREL's
    EXPECT_EQ(LinesAt(list, LinesOfArtist(list, FitToWidth("ABBA", kArtistWidth))),
              (std::vector<Text>{gold, moved}));
}

}  // namespace
}  // namespace catalogue
