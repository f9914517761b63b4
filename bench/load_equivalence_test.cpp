// The load takes a whole file's bytes at once; the result must be exactly what the plain
// line-by-line load gives: the list cleared, then for each line read, the line dropped
// when EntryExists finds its entry key, else put in by Add. Checked on generated files
// holding repeated entry keys, copies of lines with letters (accented ones too) in the other
// case, which the order ranks equal to the line they copy, and lines shorter than an entry
// key or longer than 255 bytes; each file is loaded from memory and from the disk, in the
// order generated and in the order the program saves it.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/catalogue_generator.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/collation.h"
#include "catalogue/line_reader.h"
#include "storage/catalogue_file.h"
#include "tests/core/reference_load.h"
#include "tests/core/scratch_files.h"
#include "tests/support/plain_load_and_save.h"

namespace {

using catalogue::CatalogueList;
using catalogue::Text;
using catalogue_test::LoadLineByLine;
using catalogue_test::Texts;

// Neighbours that the order ranks equal but whose bytes differ: their order in the list is
// the order in which they came, so they show a load that does not keep it.
std::size_t EqualNeighbours(const std::vector<Text>& lines) {
    std::size_t count = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] != lines[i] && catalogue::CompareText(lines[i - 1], lines[i]) == 0) {
            ++count;
        }
    }
    return count;
}

class ScratchFile {
public:
    explicit ScratchFile(const std::string& bytes) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "load_equivalence.XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            throw std::runtime_error("cannot make a scratch file");
        }
        ::close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Equal lists, or where they first differ.
testing::AssertionResult SameLines(const CatalogueList& actual, const CatalogueList& expected) {
    const std::vector<Text> a = Texts(actual);
    const std::vector<Text> b = Texts(expected);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return testing::AssertionFailure()
                   << "line " << i << " is \"" << a[i] << "\", expected \"" << b[i] << "\"";
        }
    }
    if (a.size() != b.size()) {
        return testing::AssertionFailure() << a.size() << " lines, expected " << b.size();
    }
    return testing::AssertionSuccess();
}

struct Case {
    const char* name;
    bench::CatalogueShape shape;
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class LoadEquivalence : public testing::TestWithParam<Case> {};

TEST_P(LoadEquivalence, LoadGivesTheLineByLineResult) {
    const std::string bytes = bench::GenerateCatalogue(GetParam().shape);
    const std::vector<Text> read = catalogue_test::ReadLines(bytes);
    const CatalogueList expected = LoadLineByLine(bytes);

    // The fixture holds what it is meant to show.
    ASSERT_LT(expected.Count(), read.size()) << "no repeated entry key was dropped";
    ASSERT_GT(EqualNeighbours(Texts(expected)), 0u) << "no lines ranked equal";

    CatalogueList from_memory;
    catalogue::LoadCatalogueFromBytes(from_memory, bytes);
    EXPECT_TRUE(SameLines(from_memory, expected));

    const ScratchFile file(bytes);
    CatalogueList from_disk;
    from_disk.Add("a line from before the load");
    testing_support::LoadCatalogue(from_disk, file.path());
    EXPECT_TRUE(SameLines(from_disk, expected));

    // The file as the program saves it, which is taken without a sort, and the same with
    // some lines repeated right after themselves, whole or with the year 9999: still in
    // order, the repeats dropped.
    const std::string saved = catalogue_test::SavedBytes(expected);
    CatalogueList from_saved;
    catalogue::LoadCatalogueFromBytes(from_saved, saved);
    EXPECT_TRUE(SameLines(from_saved, expected));
    std::string repeated;
    for (std::size_t i = 0; i < expected.Count(); ++i) {
        const Text line(expected.Get(i));
        repeated += line + "\r\n";
        if (i % 7 == 0) {
            repeated += line + "\r\n";
        } else if (i % 7 == 3 && line.size() >= 56) {
            repeated += line.substr(0, 52) + "9999" + line.substr(56) + "\r\n";
        }
    }
    CatalogueList from_repeated;
    catalogue::LoadCatalogueFromBytes(from_repeated, repeated);
    EXPECT_TRUE(SameLines(from_repeated, LoadLineByLine(repeated)));
}

bench::CatalogueShape Shape(std::size_t entries, std::size_t artists, double repeats,
                            std::size_t odd, double variants, std::uint32_t seed) {
    bench::CatalogueShape shape;
    shape.entries = entries;
    shape.artists = artists;
    shape.repeat_share = repeats;
    shape.short_lines = odd / 2;
    shape.long_lines = odd - odd / 2;
    shape.case_variant_share = variants;
    shape.seed = seed;
    return shape;
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedFiles, LoadEquivalence,
    testing::Values(Case{"BenchmarkLike", Shape(4000, 600, 0.01, 40, 0.02, 7)},
                    Case{"ManyRepeatsAndVariants", Shape(3000, 40, 0.2, 60, 0.3, 11)},
                    Case{"FewArtists", Shape(600, 3, 0.3, 30, 0.3, 13)}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LoadEquivalence, OverlongLinesAreCutAsAddCutsThem) {
    // The generated files hold lines beyond 255 bytes; both loads keep 255 of them.
    const std::string bytes = bench::GenerateCatalogue(Shape(800, 50, 0.05, 200, 0.0, 17));
    CatalogueList loaded;
    catalogue::LoadCatalogueFromBytes(loaded, bytes);
    std::size_t capped = 0;
    for (const std::string_view line : loaded.Lines()) {
        ASSERT_LE(line.size(), catalogue::kMaxTextLength);
        capped += line.size() == catalogue::kMaxTextLength ? 1 : 0;
    }
    EXPECT_GT(capped, 0u);
    EXPECT_TRUE(SameLines(loaded, LoadLineByLine(bytes)));
}

}  // namespace
