// The reading of catalogue lines: where a line ends (CR LF, lone CR, lone LF), where the
// file ends (its last byte or its first Ctrl-Z), the 255-byte cap with the rest of a long
// line skipped, a NUL ending the kept text. Every fixture is read both from memory and
// from a real file, the latter also with line breaks split across the reader's buffer.
#include "line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "scratch_files.h"

namespace catalogue {
namespace {

using catalogue_test::Letters;
using catalogue_test::ScratchDir;
using catalogue_test::WriteBytes;
using namespace std::string_literals;
using Lines = std::vector<Text>;

Lines ReadFileLines(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    LineReader reader(fd);
    Lines lines;
    while (reader.HasMore()) {
        lines.push_back(reader.ReadLine());
    }
    ::close(fd);
    return lines;
}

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
    EXPECT_EQ(ReadAllLines(GetParam().bytes), GetParam().lines);
}

TEST_P(LineReaderFixture, FromAFile) {
    ScratchDir dir;
    WriteBytes(dir.File("liste_cd.txt"), GetParam().bytes);
    EXPECT_EQ(ReadFileLines(dir.File("liste_cd.txt")), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Rules, LineReaderFixture, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param.name);
                         });

// A file is read in blocks, so a line, its break or a Ctrl-Z may be split between two
// reads. Starting the short lines at every offset just below 64 KiB puts each of their
// bytes and breaks on that boundary once (and on any smaller power-of-two boundary).
TEST(LineReader, BreaksSplitAcrossReadsOfAFile) {
    ScratchDir dir;
    const std::string path = dir.File("liste_cd.txt");
    for (const std::string& brk : {"\r\n"s, "\r"s, "\n"s}) {
        for (std::size_t start = 65536 - 9; start <= 65536 + 1; ++start) {
            SCOPED_TRACE("break " + std::to_string(brk.size()) + " byte(s), line at " +
                         std::to_string(start));
            // A long first line whose break ends at `start`, then two short lines.
            const std::string first = std::string(start - brk.size(), 'f');
            WriteBytes(path, first + brk + "HELLO" + brk + "WORLD" + brk);
            EXPECT_EQ(ReadFileLines(path), (Lines{Text(255, 'f'), "HELLO", "WORLD"}));

            WriteBytes(path, first + brk + "HELLO" + brk + "\x1A" + "WORLD" + brk);
            EXPECT_EQ(ReadFileLines(path), (Lines{Text(255, 'f'), "HELLO"}));
        }
    }
}

TEST(LineReader, LargeFileReadsEveryLine) {
    ScratchDir dir;
    std::string bytes;
    Lines expected;
    for (int i = 0; i < 5000; ++i) {
        const Text line = std::to_string(i) + Letters(static_cast<std::size_t>(i % 90));
        bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        expected.push_back(line);
    }
    WriteBytes(dir.File("big.txt"), bytes);
    EXPECT_EQ(ReadFileLines(dir.File("big.txt")), expected);
}

TEST(LineReader, AFailedReadRaisesFileError) {
    ScratchDir dir;
    const int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    LineReader reader(fd);
    try {
        reader.HasMore();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), 5);  // reading a directory: access denied
    }
    ::close(fd);
}

}  // namespace
}  // namespace catalogue
