// The reading of catalogue lines: where a line ends (CR LF, lone CR, lone LF), where the
// file ends (its last byte or its first Ctrl-Z), the 255-byte cap with the rest of a long
// line skipped, a NUL ending the kept text.
#include "catalogue/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/reference_load.h"
#include "tests/core/scratch_files.h"

namespace catalogue {
namespace {

using catalogue_test::Letters;
using namespace std::string_literals;
using Lines = std::vector<Text>;

struct Fixture {
    const char* name;
    std::string bytes;
    Lines lines;
};

const Fixture kFixtures[] = {
    {"Empty", "", {}},
    {"CrLf", "A\r\nB\r\n", {"A", "B"}},
    {"LoneCr", "A\rB\r", {"A", "B"}},
    {"LoneLf", "A\nB\n", {"A", "B"}},
    {"MixedBreaks", "A\r\n\nB\r\rC\n\rD", {"A", "", "B", "", "C", "", "D"}},
    {"LfThenCrIsTwoBreaks", "A\n\rB", {"A", "", "B"}},
    {"LastLineWithoutBreak", "A\r\nB", {"A", "B"}},
    {"OnlyABreak", "\r\n", {""}},
    {"ThreeEmptyLines", "\r\n\r\n\r\n", {"", "", ""}},
    {"CtrlZAfterLastLine", "A\r\nB\r\n\x1A", {"A", "B"}},
    {"CtrlZAfterLastLineThenMore",
     "A\r\n\x1A"
     "B\r\n",
     {"A"}},
    {"CtrlZInsideALine",
     "A\r\nBC\x1A"
     "DE\r\nF\r\n",
     {"A", "BC"}},
    {"CtrlZFirst",
     "\x1A"
     "A\r\n",
     {}},
    {"CtrlZInTheSkippedTailOfALongLine",
     Letters(300) + "\x1A"
                    "\r\nB\r\n",
     {Letters(255)}},
    {"Line300KeepsItsFirst255", Letters(300) + "\r\nNEXT\r\n", {Letters(255), "NEXT"}},
    {"Line300EndedByLf", Letters(300) + "\nNEXT\n", {Letters(255), "NEXT"}},
    {"Line300EndedByCr", Letters(300) + "\rNEXT", {Letters(255), "NEXT"}},
    {"Line255", Letters(255) + "\r\nNEXT", {Letters(255), "NEXT"}},
    {"Line70KeptWhole", Letters(70) + "\r\n", {Letters(70)}},
    {"NulEndsTheText", "AB\0CD\r\nE\r\n"s, {"AB", "E"}},
    {"NulFirst", "\0X\r\nE"s, {"", "E"}},
    {"OtherBytesUnchanged",
     "\t\x1B\x7F\x80\x81\x9C\xC9\xE9\xFF \r\n",
     {"\t\x1B\x7F\x80\x81\x9C\xC9\xE9\xFF "}},
};

void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.name;
}

class LineReaderFixture : public testing::TestWithParam<Fixture> {};

TEST_P(LineReaderFixture, FromMemory) {
    EXPECT_EQ(catalogue_test::ReadLines(GetParam().bytes), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Rules, LineReaderFixture, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param.name);
                         });

TEST(LineReader, LargeFileReadsEveryLine) {
    std::string bytes;
    Lines expected;
    for (int i = 0; i < 5000; ++i) {
        const Text line = std::to_string(i) + Letters(static_cast<std::size_t>(i % 90));
        bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        expected.push_back(line);
    }
    EXPECT_EQ(catalogue_test::ReadLines(bytes), expected);
}

// The rules read byte by byte, to hold the reader to them wherever a line ends.
Lines ReadByTheRules(const std::string& bytes) {
    Lines lines;
    Text text;
    bool started = false;  // a byte of the line was read
    bool kept = true;      // no NUL yet in the line
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1A') {
            break;
        }
        if (c == '\r' || c == '\n') {
            lines.push_back(text);
            text.clear();
            started = false;
            kept = true;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        started = true;
        kept = kept && c != '\0';
        if (kept && text.size() < 255) {
            text += c;
        }
    }
    if (started) {
        lines.push_back(text);
    }
    return lines;
}

// Entry lines are read by a quicker road when more than 64 bytes follow: each kind of byte
// that ends or cuts a line, at each place around the end of those 64 bytes, reads as the
// rules say.
TEST(LineReader, EveryBreakAtEveryPlaceOfALongWindow) {
    for (const Fixture& fixture : kFixtures) {
        ASSERT_EQ(ReadByTheRules(fixture.bytes), fixture.lines) << fixture.name;
    }
    const std::string marks[] = {"\r\n", "\r", "\n", "\n\r", "\r\r", "\0"s, "\t", "\x1A", "\r\x1A"};
    for (const std::string& mark : marks) {
        for (const std::size_t place : {0, 1, 50, 61, 62, 63, 64, 65, 66, 100}) {
            const std::string bytes =
                Letters(place) + mark + Letters(80) + "\r\n" + Letters(63) + "\n" + "TAIL";
            SCOPED_TRACE(testing::Message() << "place " << place << " mark " << int(mark[0]));
            EXPECT_EQ(catalogue_test::ReadLines(bytes), ReadByTheRules(bytes));
        }
    }
}

}  // namespace
}  // namespace catalogue
