// The texts of the Modify and Delete commands and the medium an entry shows.
#include "catalogue/entry_commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/errors.h"
#include "catalogue/text.h"

namespace catalogue {
namespace {

// Puts a stored line together field by field, with the media code as text, so that a row can hold
// codes such as "x", "7" or nothing, which the numeric medium given to BuildEntryLine cannot
// express.
Text Entry(std::string_view artist, std::string_view album, std::string_view year,
           std::string_view code) {
    return TypedEntryKey(artist, album) + ";" + Text(year) + ";" + Text(code);
}

struct SummaryCase {
    const char* name;
    Text old_line;
    Text new_line;
    // The summary, or the text in the conversion error when `raises`.
    Text summary;
    // Rows that expect a summary leave this out and get false.
    bool raises = false;
};

// A row is known by its name, in test lists and in failures.
void PrintTo(const SummaryCase& row, std::ostream* out) {
    *out << row.name;
}

// Stored code "2" is medium index 1, Cassette: codes count from one, indexes from zero. It must
// stay above the table, whose rows copy it during initialisation in order of definition.
const Text kArrival = Entry("ABBA", "ARRIVAL", "1976", "2");

// Album and year changes each end in \r, the medium change does not. In "Medium", code 2 against
// index 4 gives "Cassette en DAT". The literals break after \xE9 because the hex escape would
// otherwise take in the following "e".
const SummaryCase kSummaryCases[] = {
    {"NothingChanged", kArrival, BuildEntryLine("ABBA", "ARRIVAL", "1976", 1), ""},
    {"Album", kArrival, BuildEntryLine("ABBA", "ZEBRA", "1976", 1), "ARRIVAL en ZEBRA\r"},
    {"AlbumWithTrailingBlanks", kArrival, BuildEntryLine("ABBA", "NEW TITLE  ", "1976", 1),
     "ARRIVAL en NEW TITLE\r"},
    {"AlbumInOtherCase", Entry("ABBA", "arrival", "1976", "2"),
     BuildEntryLine("ABBA", "ARRIVAL", "1976", 1), "arrival en ARRIVAL\r"},
    {"Year", kArrival, BuildEntryLine("ABBA", "ARRIVAL", "1977", 1),
     "Ann\xE9"
     "e 1976 en 1977\r"},
    {"Medium", kArrival, BuildEntryLine("ABBA", "ARRIVAL", "1976", 4), "Cassette en DAT"},
    {"AllThree", kArrival, BuildEntryLine("ABBA", "NEW TITLE", "1977", 4),
     "ARRIVAL en NEW TITLE\rAnn\xE9"
     "e 1976 en 1977\rCassette en DAT"},
    // A code without a medium has the empty name, on either side.
    {"MediumChosenWhereThereWasNone", Entry("CLASH", "LONDON CALLING", "1979", "0"),
     BuildEntryLine("CLASH", "LONDON CALLING", "1979", 2), " en Vinyl 33 t."},
    {"MediumTakenAway", kArrival, BuildEntryLine("ABBA", "ARRIVAL", "1976", -1), "Cassette en "},
    {"OldCodeAboveFive", Entry("ABBA", "ARRIVAL", "1976", "7"),
     BuildEntryLine("ABBA", "ARRIVAL", "1976", 0), " en Compact Disk"},
    // Bytes after the media code belong to no field.
    {"TailOfALongLine", kArrival + "TAIL", BuildEntryLine("ABBA", "ARRIVAL", "1976", 1), ""},
    {"OldCodeDamaged", Entry("ABBA", "ARRIVAL", "1976", "x"),
     BuildEntryLine("ABBA", "ZEBRA", "1976", 1), "'x' n'est pas une valeur enti\xE8re correcte",
     true},
    {"OldLineWithoutCode", kArrival.substr(0, 57), BuildEntryLine("ABBA", "ARRIVAL", "1976", 1),
     "'' n'est pas une valeur enti\xE8re correcte", true},
};

class ModifySummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(ModifySummaryTest, Row) {
    const SummaryCase& c = GetParam();
    if (!c.raises) {
        EXPECT_EQ(ModifySummary(c.old_line, c.new_line), c.summary);
        return;
    }
    // EXPECT_THROW would check only the type; catching the exception here lets the row compare its
    // message too.
    try {
        ModifySummary(c.old_line, c.new_line);
        ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()), c.summary);
    }
}

// Without a name generator the tests are numbered by position, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(EntryCommands, ModifySummaryTest, testing::ValuesIn(kSummaryCases));

TEST(EntryNames, TrimsOnlyTrailingBlanks) {
    EXPECT_EQ(EntryNames("  ABBA  ", "GOLD "), "Artiste :   ABBA\rAlbum : GOLD");
    // Empty names keep the blank after each colon, so trimming applies to the names and not to the
    // finished text.
    EXPECT_EQ(EntryNames("", ""), "Artiste : \rAlbum : ");
}

TEST(MediaIndexOf, CodesOneToFiveArePositionsOthersNone) {
    EXPECT_EQ(MediaIndexOf(Entry("ABBA", "GOLD", "1992", "1")), 0);
    EXPECT_EQ(MediaIndexOf(Entry("ABBA", "GOLD", "1992", "5")), 4);
    // A number outside one to five means no medium and gives -1, without an exception.
    EXPECT_EQ(MediaIndexOf(Entry("ABBA", "GOLD", "1992", "0")), -1);
    EXPECT_EQ(MediaIndexOf(Entry("ABBA", "GOLD", "1992", "6")), -1);
    EXPECT_THROW(MediaIndexOf(Entry("ABBA", "GOLD", "1992", "x")), ConversionError);
    // An empty code is an error like "x", and does not count as "0".
    EXPECT_THROW(MediaIndexOf(Entry("ABBA", "GOLD", "1992", "")), ConversionError);
}

}  // namespace
}  // namespace catalogue
