// The load from a file's bytes against the plain line-by-line load, on the roads it takes:
// a file in order with no repeated entry key (taken as it stands), in order with repeated
// keys among lines that rank equal, out of order; and a list too small for every line.
#include "catalogue/catalogue_load.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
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

    // Read a piece at a time, the start of the file decides only once it holds more lines
    // than the list takes; until then list and bytes stay as they were.
    for (const std::size_t lines : {3, 4, 5}) {
        CatalogueList pieces(3);
        ByteBlock block = ByteBlock::CopyOf(bytes);
        if (lines < 5) {
            EXPECT_FALSE(LoadCatalogueWhenTheStartIsTooLong(pieces, block, 3 * lines));
            EXPECT_EQ(pieces.Count(), 0u);
            EXPECT_EQ(block.View(), bytes);
        } else {
            EXPECT_THROW(LoadCatalogueWhenTheStartIsTooLong(pieces, block, 3 * lines),
                         ListInsertError);
            EXPECT_EQ(Texts(pieces), (std::vector<Text>{"B", "D", "E"}));
        }
    }

    CatalogueList exact(3);
    LoadCatalogueFromBytes(exact, "B\r\nA\r\nB\r\nC\r\n");  // the repeat is no fourth line
    EXPECT_EQ(Texts(exact), (std::vector<Text>{"A", "B", "C"}));
}

// A file of far more lines than the list takes is read in batches that each fill the list:
// whatever the capacity, the list holds what the plain load leaves in it, and is full as
// that one is. The lines repeat keys (some only in the case of a letter, which rank equal)
// before and after the list fills, in order and out of it.
TEST(LoadCatalogueFromBytes, AFileOfMoreLinesThanTheListTakesAsThePlainLoad) {
    const char* const artists[] = {"ABBA", "Abba", "ZAZ", "abba", "BEATLES", "ZAz"};
    std::string shuffled;
    std::string in_order;
    std::vector<Text> lines;
    for (unsigned i = 0; i < 90; ++i) {
        const unsigned pick = (i * 7919u) % 41u;  // repeats come back at every distance
        lines.push_back(BuildEntryLine(artists[pick % 6], "TITRE " + std::to_string(pick / 6),
                                       std::to_string(1950 + i), 1));
        shuffled += lines.back() + "\r\n";
    }
    std::sort(lines.begin(), lines.end(), [](const Text& a, const Text& b) { return a < b; });
    for (const Text& line : lines) {
        in_order += line + "\r\n";
    }
    for (const std::string* bytes : {&shuffled, &in_order}) {
        for (const std::size_t capacity : {1, 2, 3, 4, 5, 7, 10, 16, 25, 40, 41, 42, 89, 90, 91}) {
            SCOPED_TRACE(testing::Message()
                         << "capacity " << capacity << (bytes == &in_order ? " sorted" : ""));
            CatalogueList list(capacity);
            bool raised = false;
            try {
                LoadCatalogueFromBytes(list, *bytes);
            } catch (const ListInsertError&) {
                raised = true;
            }
            bool full = false;
            EXPECT_EQ(Texts(list), Texts(LoadLineByLine(*bytes, capacity, &full)));
            EXPECT_EQ(raised, full);
        }
    }
}

// A file of a million lines out of order, for a list of 20,000: the refusal comes within the
// memory of a full list, in a child under a limit of its address space that the index and
// the sort of every line of the file (about 100 MB) would pass by far.
TEST(LoadCatalogueFromBytes, AFileOfTooManyLinesIsRefusedWithinTheMemoryOfAFullList) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes no address-space limit";
#else
    std::string bytes;
    bytes.reserve(60'000'000);
    for (int i = 1'000'000; i-- > 0;) {
        bytes += BuildEntryLine("ARTISTE " + std::to_string(i), "TITRE", "1990", 1) + "\r\n";
    }
    ByteBlock block = ByteBlock::CopyOf(bytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit =
            pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{24} << 20);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_AS, &rl) != 0) {
            ::_exit(3);
        }
        CatalogueList list(20'000);
        try {
            LoadCatalogueFromBytes(list, std::move(block));
        } catch (const ListInsertError&) {
            ::_exit(list.Count() == 20'000 ? 0 : 4);
        } catch (const std::bad_alloc&) {
            ::_exit(1);
        }
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: out of memory, 2: no refusal, 4: not full";
#endif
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
