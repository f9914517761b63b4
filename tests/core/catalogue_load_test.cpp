// The load from a file's bytes against the plain line-by-line load, on the roads it takes:
// a file in order with no repeated entry key (taken as it stands), in order with repeated
// keys among lines that rank equal, out of order; and a list too small for every line.
#include "catalogue/catalogue_load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/text.h"
#include "tests/core/reference_load.h"
#include "tests/core/scratch_files.h"

namespace catalogue {
namespace {

using catalogue_test::LoadLineByLine;
using catalogue_test::Texts;
using namespace std::string_literals;

const Text kGold92 = BuildEntryLine("ABBA", "GOLD", "1992", 1);
const Text kGold99 = BuildEntryLine("ABBA", "GOLD", "1999", 2);
const Text kGoldSmall = BuildEntryLine("Abba", "GOLD", "1995", 3);
const Text kZaz = BuildEntryLine("ZAZ", "RECTO VERSO", "2013", 1);

struct Case {
    const char* name;
    std::string bytes;
};

TEST(LoadCatalogueFromBytes, GivesWhatThePlainLoadGives) {
    const Case cases[] = {
        {"in order", kGold92 + "\r\n" + kGold99 + "\r\n" + kZaz + "\r\n"},
        {"in order, a repeat right after", kGold92 + "\r\n" + kGold92 + "\r\n" + kZaz + "\r\n"},
        // The same key twice with a line that ranks equal between them.
        {"in order, a repeat beyond a case variant",
         kGold92 + "\r\n" + kGoldSmall + "\r\n" + kGold99 + "\r\n" + kZaz + "\r\n"},
        {"out of order, the later repeat sorting first",
         kZaz + "\r\n" + kGold99 + "\r\n" + kGoldSmall + "\r\n" + kGold92 + "\r\n"},
        {"many repeats of one line",
         [] {
             std::string bytes;
             for (int i = 0; i < 100; ++i) {
                 bytes += (i % 2 ? kGold92 : kGold99) + "\r\n";
             }
             return bytes + "\r\n\r\n";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueList list;
        LoadCatalogueFromBytes(list, c.bytes);
        EXPECT_EQ(Texts(list), Texts(LoadLineByLine(c.bytes)));
    }
}

TEST(LoadCatalogueFromBytes, AFullListTakesTheLinesThatComeFirstInTheFile) {
    // Distinct keys, out of order: the first three in the file go in, sorted.
    const std::string bytes = "D\r\nB\r\nB\r\nE\r\nA\r\nC\r\n";
    CatalogueList list(3);
    EXPECT_THROW(LoadCatalogueFromBytes(list, bytes), ListInsertError);
    bool full = false;
    EXPECT_EQ(Texts(list), Texts(LoadLineByLine(bytes, 3, &full)));
    EXPECT_TRUE(full);
    EXPECT_EQ(Texts(list), (std::vector<Text>{"B", "D", "E"}));

    CatalogueList exact(3);
    LoadCatalogueFromBytes(exact, "B\r\nA\r\nB\r\nC\r\n");  // the repeat is no fourth line
    EXPECT_EQ(Texts(exact), (std::vector<Text>{"A", "B", "C"}));
}

// The lines each followed by CR LF, as a save writes them.
std::string JoinedLines(const CatalogueList& list) {
    std::string text;
    for (const Text& line : Texts(list)) {
        text += line + "\r\n";
    }
    return text;
}

// A file in order as the program saves it is saved again from its own bytes; every other file,
// and a list changed since its load, is saved as its lines each followed by CR LF.
TEST(LoadCatalogueFromBytes, OnlyAFileAsSavedIsSavedAsItsOwnBytes) {
    const std::string as_saved = kGold92 + "\r\n" + kZaz + "\r\n";
    const Case others[] = {
        {"line feeds", kGold92 + "\n" + kZaz + "\n"},
        {"lone carriage returns", kGold92 + "\r" + kZaz + "\r"},
        {"no break after the last line", kGold92 + "\r\n" + kZaz},
        {"an empty line between", kGold92 + "\n\r" + kZaz + "\r\n"},
        {"a Ctrl-Z at the end", as_saved + "\x1A"},
        {"a NUL right before a break", kGold92 + "\0\n"s + kZaz + "\r\n"},
        {"a NUL two bytes before a break", kGold92.substr(0, 56) + "\0"s + "2\r\n" + kZaz + "\r\n"},
        {"an overlong line", kGold92 + std::string(250, 'X') + "\r\n" + kZaz + "\r\n"},
        {"a repeated key", kGold92 + "\r\n" + kGold99 + "\r\n" + kZaz + "\r\n"},
        {"out of order", kZaz + "\r\n" + kGold92 + "\r\n"},
    };
    CatalogueList list;
    LoadCatalogueFromBytes(list, as_saved);
    EXPECT_TRUE(list.FileBytes());
    EXPECT_EQ(catalogue_test::SavedBytes(list), as_saved);
    list.Add(kGoldSmall);
    EXPECT_FALSE(list.FileBytes());
    EXPECT_EQ(catalogue_test::SavedBytes(list), JoinedLines(list));
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        LoadCatalogueFromBytes(list, c.bytes);
        EXPECT_FALSE(list.FileBytes());
        EXPECT_EQ(catalogue_test::SavedBytes(list), JoinedLines(list));
    }
    for (const auto& change : {+[](CatalogueList& l) { l.Replace(0, kGold99); },
                               +[](CatalogueList& l) { l.Delete(1); }}) {
        LoadCatalogueFromBytes(list, as_saved);
        change(list);
        EXPECT_FALSE(list.FileBytes());
        EXPECT_EQ(catalogue_test::SavedBytes(list), JoinedLines(list));
    }
}

}  // namespace
}  // namespace catalogue
