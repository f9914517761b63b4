// The artist combo's list (SortedArtistList) and its first artist told without the list
// (FirstSortedArtist): told, it is the list's first, over lists of every kind of artist field
// (blanks, short lines, case variants, accents, control characters); where the list's first
// cannot be told from the first line, nothing is told.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/text.h"
#include "storage/catalogue_preload.h"

namespace storage {
namespace {
using namespace catalogue;

CatalogueList ListOf(const std::vector<Text>& lines) {
    CatalogueList list;
    for (const Text& line : lines) {
        list.Add(line);
    }
    return list;
}

Text Line(const char* artist) {
    return BuildEntryLine(artist, "X", "2000", 0);
}

TEST(FirstSortedArtist, TheListsFirstOrNothing) {
    struct Case {
        const char* name;
        std::vector<Text> lines;
        std::optional<Text> first;
    };
    const Case cases[] = {
        {"in order", {Line("BREL"), Line("ARNO")}, "ARNO"},
        {"leading blanks sort first", {Line("ARNO"), Line("  ZAZ")}, "  ZAZ"},
        {"a blank artist", {Line("BREL"), Line("")}, ""},
        // The line of "AB\x01" sorts first, its artist after "AB".
        {"a control character", {Line("AB"), Line("AB\x01")}, std::nullopt},
        {"an empty first line", {Line("BREL"), ""}, std::nullopt},
        {"no line", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogueList list = ListOf(c.lines);
        EXPECT_EQ(FirstSortedArtist(list), c.first);
        if (c.first) {
            EXPECT_EQ(SortedArtistList(list).front(), *c.first);
        }
    }
    CatalogueList out_of_order = ListOf({Line("ARNO"), Line("BREL")});
    out_of_order.Replace(0, Line("ZAZ"));
    EXPECT_EQ(FirstSortedArtist(out_of_order), std::nullopt);
}

TEST(FirstSortedArtist, AgreesWithTheListOverRandomLists) {
    std::mt19937 random(24);
    const std::string usual = "  AaBb\xC9\xE9;0";  // blanks, case and accent variants
    const std::string control = "\x01\t\x1F";
    int told = 0;
    constexpr int kLists = 3000;
    for (int n = 0; n < kLists; ++n) {
        std::vector<Text> lines(1 + random() % 8);
        for (Text& line : lines) {
            line.resize(random() % 25);
            for (char& byte : line) {
                byte = random() % 40 == 0 ? control[random() % control.size()]
                                          : usual[random() % usual.size()];
            }
        }
        const CatalogueList list = ListOf(lines);
        const std::optional<Text> first = FirstSortedArtist(list);
        if (first) {
            ++told;
            const std::vector<Text> artists = SortedArtistList(list);
            ASSERT_FALSE(artists.empty());
            ASSERT_EQ(*first, artists.front()) << ::testing::PrintToString(lines);
        }
    }
    EXPECT_GT(told, kLists / 2);
}

}  // namespace
}  // namespace storage
