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

}  // namespace
}  // namespace catalogue
