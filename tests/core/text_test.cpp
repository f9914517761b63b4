// The text routines of an entry line: upper-casing, fitting, trimming, the year check,
// building a line, reading its fields, the result line and whole-number conversion.
#include "catalogue/text.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/errors.h"

namespace catalogue {
namespace {

using namespace std::string_literals;

// Bytes of 0x80 and above pass through unchanged, so 0xE9 stays 0xE9 while the plain t beside it
// becomes T. The literals are split after \xE7 because a hex escape takes in every hex digit that
// follows, and the next letter is an a.
TEST(UpperCaseAscii, OnlyAToZChange) {
    struct Case {
        Text in;
        Text out;
    };
    const Case cases[] = {
        {"", ""},
        {"abba", "ABBA"},
        {"Orchestre du Nord", "ORCHESTRE DU NORD"},
        // Accented small letters stay small: é, à, ç, œ, ÿ.
        {"\xE9t\xE9 \xE0 \xE7"
         "a \x9Cuvre \xFF",
         "\xE9T\xE9 \xE0 \xE7"
         "A \x9CUVRE \xFF"},
        // The bytes just outside a..z are no letters.
        {"`az{", "`AZ{"},
        {"12;_- \t", "12;_- \t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UpperCaseAscii(c.in), c.out);
    }
}

// Leading and inner blanks count as content: "  LE  BAL" is 9 bytes, so width 30 adds 21 blanks. A
// text of exactly 20 bytes comes back as it is, and width 0 gives an empty text.
TEST(FitToWidth, CutsOrPadsToExactlyTheWidth) {
    struct Case {
        Text in;
        std::size_t width;
        Text out;
    };
    const Case cases[] = {
        {"", 20, Text(20, ' ')},
        {"ABBA", 20, "ABBA" + Text(16, ' ')},
        {"ABCDEFGHIJKLMNOPQRST", 20, "ABCDEFGHIJKLMNOPQRST"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 20, "ABCDEFGHIJKLMNOPQRST"},
        {"  LE  BAL", 30, "  LE  BAL" + Text(21, ' ')},
        {"X", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + "/" + std::to_string(c.width));
        EXPECT_EQ(FitToWidth(c.in, c.width), c.out);
    }
}

// Only the space counts as a blank. A tab ends the trimming: "TAB\t  " loses its two spaces and
// keeps the tab. A text of nothing but spaces becomes empty.
TEST(RightTrim, RemovesOnlyTrailingBlanks) {
    struct Case {
        Text in;
        Text out;
    };
    const Case cases[] = {
        {"", ""},           {"    ", ""},         {"ABBA    ", "ABBA"}, {"  LE BAL  ", "  LE BAL"},
        {"TAB\t", "TAB\t"}, {"TAB\t  ", "TAB\t"}, {"A B", "A B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RightTrim(c.in), c.out);
    }
}

// The form counts, not the range: 0000 and 9999 pass here, although a search takes only the years
// 1950 to 2050.
TEST(IsValidYear, ExactlyFourDigits) {
    for (const char* year : {"1990", "0000", "9999", "2050"}) {
        EXPECT_TRUE(IsValidYear(year)) << year;
    }
    // '/' and ':' are the bytes next to the digits; 0xB9 is a superscript one.
    for (const char* year : {"", "199", "19900", "19a0", "/999", "999:", " 199", "199 ",
                             "\xB9"
                             "999",
                             "-199"}) {
        EXPECT_FALSE(IsValidYear(year)) << year;
    }
}

// The medium is given as an index from 0 and stored as a code one higher, so 1 is written as 2.
// The length is 20 + 1 + 30 + 1 + 4 + 1 + 1 = 58.
TEST(BuildEntryLine, WorkedExample) {
    const Text line = BuildEntryLine("ORCHESTRE DU NORD", "CONCERTS 1990", "1990", 1);
    EXPECT_EQ(line, "ORCHESTRE DU NORD   ;CONCERTS 1990                 ;1990;2");
    EXPECT_EQ(line.size(), kEntryLineLength);
    // The key is the artist, a separator and the album, 20 + 1 + 30 = 51 bytes, without the
    // separator before the year. Typed texts must be fitted as in a built line, or their key would
    // not match a stored one.
    EXPECT_EQ(TypedEntryKey("ORCHESTRE DU NORD", "CONCERTS 1990"), line.substr(0, 51));
}

// Index -1 stands for no medium and is stored as code 0.
TEST(BuildEntryLine, MediaCodeAndWidths) {
    EXPECT_EQ(BuildEntryLine("A", "B", "2001", -1).back(), '0');
    EXPECT_EQ(BuildEntryLine("A", "B", "2001", 0).back(), '1');
    EXPECT_EQ(BuildEntryLine("A", "B", "2001", 4).back(), '5');

    // Overlong texts are cut silently, leading blanks stay.
    const Text line = BuildEntryLine("ABCDEFGHIJKLMNOPQRSTUVWXY", "  " + Text(40, 'Z'), "0000", 2);
    // The two leading blanks use up album width, so only 28 of the 40 Z remain.
    EXPECT_EQ(line, "ABCDEFGHIJKLMNOPQRST;  " + Text(28, 'Z') + ";0000;3");
}

// Fields of lines of every length: the system's 58, shorter ones from a damaged file and
// longer ones whose tail belongs to no field.
TEST(Fields, PiecesOfLinesOfAnyLength) {
    // Counted from 1, the artist is bytes 1 to 20, the album 22 to 51, the year 53 to 56 and the
    // code 58. Cutting at 57 therefore loses only the code, at 54 leaves the year as "19", and at
    // 30 leaves 9 bytes of album.
    const Text full = "ORCHESTRE DU NORD   ;CONCERTS 1990                 ;1990;2";
    struct Case {
        Text line;
        Text artist, album, year, code, key;
    };
    const Case cases[] = {
        {full, "ORCHESTRE DU NORD   ", "CONCERTS 1990                 ", "1990", "2",
         full.substr(0, 51)},
        {full + "TRAILING BYTES", "ORCHESTRE DU NORD   ", "CONCERTS 1990                 ", "1990",
         "2", full.substr(0, 51)},
        {full.substr(0, 57), "ORCHESTRE DU NORD   ", "CONCERTS 1990                 ", "1990", "",
         full.substr(0, 51)},
        {full.substr(0, 54), "ORCHESTRE DU NORD   ", "CONCERTS 1990                 ", "19", "",
         full.substr(0, 51)},
        {full.substr(0, 30), "ORCHESTRE DU NORD   ", "CONCERTS ", "", "", full.substr(0, 30)},
        {full.substr(0, 21), "ORCHESTRE DU NORD   ", "", "", "", full.substr(0, 21)},
        {"ABBA", "ABBA", "", "", "", "ABBA"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.line.size()));
        EXPECT_EQ(ArtistField(c.line), c.artist);
        EXPECT_EQ(AlbumField(c.line), c.album);
        EXPECT_EQ(YearField(c.line), c.year);
        EXPECT_EQ(ReadField(c.line, kEntryLine.media_code), c.code);
        // Having a code and having a numeric one are the same thing here only because each code in
        // the table is a digit or absent.
        EXPECT_EQ(MediaCodeIsNumber(c.line), !c.code.empty());
        // std::stoi throws on an empty text, so lines without a code are left out.
        if (!c.code.empty()) {
            EXPECT_EQ(MediaCodeOf(c.line), std::stoi(c.code));
        }
        EXPECT_EQ(EntryKey(c.line), c.key);
        EXPECT_EQ(RightTrim(YearField(c.line)).empty(), c.year.empty());
    }
    // Positions count from 1: a field starting at byte 2 of "ABC" gives "BC", cut where the line
    // ends. One starting past the end is empty and raises nothing.
    EXPECT_EQ(ReadField("ABC", {2, 8}), "BC");
    EXPECT_EQ(ReadField("ABC", {4, 6}), "");
}

// Keys are compared byte for byte without padding, so "ABBA" and "ABBA " differ although they trim
// to the same text.
TEST(Fields, SameEntryKeyIgnoresYearAndMediumButNotCase) {
    const Text a = BuildEntryLine("ABBA", "GOLD", "1992", 0);
    EXPECT_TRUE(SameEntryKey(a, BuildEntryLine("ABBA", "GOLD", "1999", 3)));
    EXPECT_FALSE(SameEntryKey(a, BuildEntryLine("Abba", "GOLD", "1992", 0)));
    EXPECT_FALSE(SameEntryKey("ABBA", "ABBA "));
    EXPECT_TRUE(SameEntryKey("ABBA", "ABBA"));
}

// The fields keep their widths and only change places, so the result is as long as the entry line.
// A line cut at 40 bytes yields the artist, its separator and 19 bytes of album, with no separator
// put in for the absent year.
TEST(ResultLine, YearMovesBeforeAlbum) {
    const Text line = BuildEntryLine("ORCHESTRE DU NORD", "CONCERTS 1990", "1990", 1);
    const Text result = ResultLine(line);
    EXPECT_EQ(result, "ORCHESTRE DU NORD   ;1990;CONCERTS 1990                 ;2");
    EXPECT_EQ(result.size(), kEntryLineLength);
    // These offsets count from 0: artist at 0, year at 21, album at 26, each after a one-byte
    // separator.
    EXPECT_EQ(result.substr(0, 20), ArtistField(line));
    EXPECT_EQ(result.substr(21, 4), YearField(line));
    EXPECT_EQ(result.substr(26, 30), AlbumField(line));
    // The result line's own field table reads the same fields back.
    EXPECT_EQ(ReadField(result, kResultLine.artist), ArtistField(line));
    EXPECT_EQ(ReadField(result, kResultLine.year), YearField(line));
    EXPECT_EQ(ReadField(result, kResultLine.album), AlbumField(line));
    EXPECT_EQ(ReadField(result, kResultLine.media_code), ReadField(line, kEntryLine.media_code));

    // A line without a year or medium gives only what exists.
    EXPECT_EQ(ResultLine(line.substr(0, 40)), line.substr(0, 21) + line.substr(21, 19));
}

// Leading zeros do not mean octal: "0042" is 42. Leading blanks and either sign are accepted, and
// both ends of the int range convert. The lowest is spelled as a subtraction because 2147483648
// does not fit an int before the minus applies.
TEST(StrToInt, DecimalWholeNumbers) {
    struct Case {
        Text in;
        int out;
    };
    const Case cases[] = {
        {"0", 0},
        {"5", 5},
        {"1990", 1990},
        {"0042", 42},
        {"-12", -12},
        {"+7", 7},
        {"  42", 42},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(StrToInt(c.in), c.out);
    }
}

// Blanks are tolerated in front but not behind, so "1 " fails where "  42" converts. 2147483648
// and -2147483649 are the first values past each end of int and must raise an error, not wrap
// round.
TEST(StrToInt, AnythingElseRaisesConversionErrorWithTheText) {
    for (const Text& in : {""s, " "s, "+"s, "-"s, "12a"s, "1 "s, "1.5"s, "2147483648"s,
                           "-2147483649"s, "99999999999999999999"s, "\xE9"s}) {
        SCOPED_TRACE(in);
        try {
            StrToInt(in);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            // The message quotes the input unchanged, blanks included, and holds the accented
            // letter as the single byte 0xE8.
            EXPECT_EQ(std::string(e.what()),
                      "'" + in + "' n'est pas une valeur enti\xE8re correcte");
        }
    }
}

// These are the codes stored in a line, one above the index given to BuildEntryLine. Code 0, no
// medium, has no name and gives null like codes out of range, so a caller must check before using
// the result as text.
TEST(MediaName, CodesOneToFive) {
    EXPECT_STREQ(MediaName(1), "Compact Disk");
    EXPECT_STREQ(MediaName(2), "Cassette");
    EXPECT_STREQ(MediaName(3), "Vinyl 33 t.");
    EXPECT_STREQ(MediaName(4), "Mini CD");
    EXPECT_STREQ(MediaName(5), "DAT");
    EXPECT_EQ(MediaName(0), nullptr);
    EXPECT_EQ(MediaName(6), nullptr);
    EXPECT_EQ(MediaName(-1), nullptr);
}

// The year is not fitted to a width as artist and album are: 300 digits would make a line of 354
// bytes, which the limit cuts to 255.
TEST(Texts, ResultsKeepTheFirst255Bytes) {
    EXPECT_EQ(UpperCaseAscii(Text(300, 'a')), Text(255, 'A'));
    EXPECT_EQ(Capped(Text(300, 'x')).size(), kMaxTextLength);
    EXPECT_EQ(BuildEntryLine("A", "B", Text(300, '9'), 0).size(), kMaxTextLength);
}

}  // namespace
}  // namespace catalogue
