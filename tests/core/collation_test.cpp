// The order of sorted lists: case ignored, accented letters right after their base letter,
// other bytes in byte order, a prefix first; and that it is a strict weak order, as the
// sorted inserts and the sorting of a loaded file both rely on.
#include "catalogue/collation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace catalogue {
namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

struct Pair {
    std::string a;
    std::string b;
    int order;  // -1: a before b, 0: equal, 1: a after b
};

void ExpectPairs(const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs) {
        SCOPED_TRACE("\"" + p.a + "\" vs \"" + p.b + "\"");
        EXPECT_EQ(Sign(CompareText(p.a, p.b)), p.order);
        EXPECT_EQ(Sign(CompareText(p.b, p.a)), -p.order);
        EXPECT_EQ(TextLess(p.a, p.b), p.order < 0);
    }
}

TEST(CompareText, CaseIsIgnored) {
    ExpectPairs({
        {"ABBA", "abba", 0},
        {"Abba", "aBBA", 0},
        {"abc", "ABD", -1},
        {"a", "B", -1},
        {"Z", "a", 1},
        {"BEATLES             ;ABBEY ROAD", "beatles             ;abbey road", 0},
    });
}

// Windows-1252: À C0, Â C2, Æ C6, Ç C7, È C8, É C9, Ê CA, Ë CB, Î CE, Ï CF, Ô D4, Ö D6,
// Œ 8C, ß DF, Ù D9, Û DB, Ü DC, Ÿ 9F; small forms 0x20 above (œ 9C, ÿ FF).
TEST(CompareText, AccentedLettersFollowTheirBaseLetter) {
    struct Letter {
        char base;
        const char* variants;  // capital and small of each, in pairs
        char next;
    };
    const Letter letters[] = {
        {'A', "\xC0\xE0\xC2\xE2\xC6\xE6", 'B'},         {'C', "\xC7\xE7", 'D'},
        {'E', "\xC8\xE8\xC9\xE9\xCA\xEA\xCB\xEB", 'F'}, {'I', "\xCE\xEE\xCF\xEF", 'J'},
        {'O', "\xD4\xF4\xD6\xF6\x8C\x9C", 'P'},         {'S', "\xDF\xDF", 'T'},
        {'U', "\xD9\xF9\xDB\xFB\xDC\xFC", 'V'},         {'Y', "\x9F\xFF", 'Z'},
    };
    for (const Letter& l : letters) {
        const std::string variants = l.variants;
        for (std::size_t i = 0; i < variants.size(); i += 2) {
            const std::string capital(1, variants[i]);
            const std::string small(1, variants[i + 1]);
            const std::string base(1, l.base);
            const std::string next(1, l.next);
            const std::string small_base(1, static_cast<char>(l.base + 0x20));
            ExpectPairs({
                {capital, small, 0},
                {base, capital, -1},
                {small_base, small, -1},
                {capital, next, -1},
                {small, next, -1},
                // A separate letter, not the base letter with a mark: E Z sorts before É A.
                {base + "Z", capital + "A", -1},
                {capital + "Z", next + "A", -1},
            });
        }
    }
}

TEST(CompareText, FrenchNames) {
    ExpectPairs({
        {"EDITH PIAF",
         "\xC9"
         "DITH PIAF",
         -1},
        {"ETIENNE DAHO",
         "\xC9"
         "DITH PIAF",
         -1},  // É is a letter of its own, after E
        {"\xE9tienne", "FRANCE GALL", -1},
        {"CZ",
         "\xC7"
         "A",
         -1},
        {"FRAN\xC7OISE", "FRANCOIS", 1},
        {"FRAN\xC7OISE", "FRAND", -1},
        {"\x9C"
         "UVRES",
         "OZ", 1},
        {"\x8C"
         "UVRES",
         "PA", -1},
        {"STRA\xDF"
         "E",
         "STRASSE", 1},
        {"STRA\xDF"
         "E",
         "STRATE", -1},
        {"Y", "\xFF", -1},
        {"\x9F", "ZAZ", -1},
    });
}

TEST(CompareText, APrefixSortsFirst) {
    ExpectPairs({
        {"", "A", -1},
        {"", "", 0},
        {"ABC", "ABCD", -1},
        {"abc", "ABCD", -1},
        {"ABBA", "ABBA ", -1},
        {"ABBA                ;GOLD", "ABBA                ;GOLD;1992;1", -1},
    });
}

TEST(CompareText, OtherBytesKeepTheirByteOrder) {
    // Blank, punctuation, digits, then the letters; the signs after Z and z, then the
    // high bytes that are no letters (euro, no-break space, multiplication, division).
    const std::vector<std::string> ascending = {
        std::string(1, '\0'),
        "\t",
        " ",
        "!",
        "0",
        "9",
        ";",
        "@",
        "A",
        "Z",
        "[",
        "_",
        "{",
        "~",
        "\x80",
        "\xA0",
        "\xAB",
        "\xD7",
        "\xF7",
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        pairs.push_back({ascending[i], ascending[i + 1], -1});
    }
    pairs.push_back({"z", "[", -1});
    pairs.push_back({"A B", "AB", -1});
    pairs.push_back({"ABBA ;", "ABBA;", -1});
    ExpectPairs(pairs);
}

// Long texts, so that a difference lies anywhere inside or across blocks of bytes that a
// fast path might skip.
TEST(CompareText, DifferenceAtEveryPositionOfALongText) {
    const std::string base = "LES COMPAGNONS DE LA CHANSON;BEST OF;1990";
    for (std::size_t pos = 0; pos < base.size(); ++pos) {
        SCOPED_TRACE(pos);
        std::string low = base;
        std::string high = base;
        low[pos] = '\x01';
        high[pos] = '\xF7';
        EXPECT_LT(CompareText(low, high), 0);
        EXPECT_GT(CompareText(high, low), 0);
        // The same text in other case, changed at the same place, still compares by it.
        std::string low_small = low;
        for (char& c : low_small) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + 0x20);
            }
        }
        EXPECT_LT(CompareText(low_small, high), 0);
        EXPECT_GT(CompareText(high, low_small), 0);
        EXPECT_EQ(CompareText(low_small, low), 0);
        // And a prefix of it, cut right there.
        EXPECT_LT(CompareText(base.substr(0, pos), base), 0);
    }
}

// CompareText must be a strict weak order: irreflexive, asymmetric, transitive, with a
// transitive equivalence. Checked over every triple of a generated set of texts.
TEST(CompareText, IsAStrictWeakOrder) {
    const std::string alphabet = std::string(
                                     "aAbBeE\xC9\xE9"
                                     "fFoO\x8C\x9C"
                                     "yY\xFF\x9F") +
                                 " ;09[\x80\xD7" + std::string(1, '\0');
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    std::vector<std::string> texts = {""};
    while (texts.size() < 90) {
        std::string t;
        for (int n = length(rng); n > 0; --n) {
            t += alphabet[pick(rng)];
        }
        texts.push_back(t);
        // Prefixes and case variants of it as well, the likely ties.
        texts.push_back(t.substr(0, t.size() / 2));
        std::string swapped = t;
        for (char& c : swapped) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 0x20);
            }
        }
        texts.push_back(swapped);
    }
    for (const std::string& a : texts) {
        ASSERT_EQ(CompareText(a, a), 0);
        for (const std::string& b : texts) {
            ASSERT_EQ(Sign(CompareText(a, b)), -Sign(CompareText(b, a))) << a << " / " << b;
            for (const std::string& c : texts) {
                const bool ab = TextLess(a, b);
                const bool bc = TextLess(b, c);
                if (ab && bc) {
                    ASSERT_TRUE(TextLess(a, c)) << a << " < " << b << " < " << c;
                }
                const bool eq_ab = !ab && !TextLess(b, a);
                const bool eq_bc = !bc && !TextLess(c, b);
                if (eq_ab && eq_bc) {
                    ASSERT_EQ(CompareText(a, c), 0) << a << " = " << b << " = " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace catalogue
