// Loading and saving the catalogue file, in a fresh scratch directory per test: what a
// load keeps and in which order, the file errors and their French messages, the exact bytes
// of a save, and the save that never loses the old file: read-only file or directory,
// permissions, symbolic links and a full disk.
#include "storage/catalogue_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/text.h"
#include "tests/core/reference_load.h"
#include "tests/core/scratch_files.h"
#include "tests/support/plain_load_and_save.h"

namespace storage {
namespace {

using namespace catalogue;
using testing_support::LoadCatalogue;
using testing_support::SaveCatalogue;

using catalogue_test::DirectoryEntries;
using catalogue_test::kNobody;
using catalogue_test::Letters;
using catalogue_test::LoadLineByLine;
using catalogue_test::ReadBytes;
using catalogue_test::ScratchDir;
using catalogue_test::SetImmutable;
using catalogue_test::Texts;
using catalogue_test::WriteBytes;
using namespace std::string_literals;
using Lines = std::vector<Text>;

// 0 after a save, else the failure code of the file error it raised.
int SaveCode(const CatalogueList& list, const std::string& path) {
    // Only FileError becomes a code. Another exception passes through and fails the calling test,
    // so 0 stands for a save that returned normally.
    try {
        SaveCatalogue(list, path);
        return 0;
    } catch (const FileError& e) {
        return e.Code();
    }
}

CatalogueList ListOf(const Lines& lines) {
    CatalogueList list;
    for (const Text& line : lines) {
        list.Add(line);
    }
    return list;
}

// n lines as the program builds them, in sorted order.
CatalogueList SystemLines(int n) {
    // The album number i makes each key distinct, so no line is dropped as a repeat and n calls
    // give n lines. The media index i % 6 - 1 runs from -1 to 4, and the year keeps four digits
    // (1950 to 2049).
    CatalogueList list;
    for (int i = 0; i < n; ++i) {
        list.Add(BuildEntryLine("ARTISTE " + std::to_string(i % 7), "ALBUM " + std::to_string(i),
                                std::to_string(1950 + i % 100), i % 6 - 1));
    }
    return list;
}

// The bytes a save of this list must give: the lines in list order, each closed by CR LF, the last
// one too, with nothing after it.
std::string CrLfBytes(const CatalogueList& list) {
    std::string bytes;
    for (const Text& line : Texts(list)) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// stat follows symbolic links, so a link gives the mode of its target. The mask drops the file
// type bits and keeps the permission bits with setuid, setgid and sticky. When stat fails the
// expectation is recorded and the zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each test gets its own directory, which starts without a catalogue file. dir_ must stay declared
// before path_, because members are initialised in declaration order and path_ is built from it.
// The old content has 3 lines and the new list 100, so their bytes can't be confused when a test
// asks which of them is on disk.
class CatalogueFileTest : public testing::Test {
protected:
    ScratchDir dir_;
    const std::string path_ = dir_.File(kCatalogueFileName);
    const std::string old_bytes_ = CrLfBytes(SystemLines(3));
    const CatalogueList new_list_ = SystemLines(100);
};

// ---- Loading ---------------------------------------------------------------------------

TEST(FileError, MessagesByFailureCode) {
    struct Case {
        int code;
        std::string message;
    };
    const Case cases[] = {
        {2, "Fichier non trouv\xE9"},
        {3, "Nom de fichier incorrect"},
        {4, "Trop de fichiers ouverts"},
        {5, "Acc\xE8s au fichier refus\xE9"},
        {15, "Lecteur incorrect"},
        {100, "Lecture au del\xE0 de la fin de fichier"},
        {101, "Disque plein"},
        {106, "Saisie num\xE9rique incorrecte"},
        {1, "Erreur E/S 1"},
        {29,
         "Erreur d'\xE9"
         "criture sur le disque"},
        {1028, "Erreur E/S 1028"},
    };
    for (const Case& c : cases) {
        const FileError error(c.code);
        EXPECT_EQ(error.Code(), c.code);
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_EQ(FileError::MessageFor(c.code), c.message);
    }
}

// What the system reports, where it reports it, and the words the user reads: the table's
// own messages where the failure is the table's, the program's words for the rest.
TEST(FileError, SystemErrorsAreToldInWords) {
    struct Case {
        const char* name;
        int error;
        bool writing;
        FailureContext where;
        std::string message;
    };
    const FailureContext none;
    FailureContext immutable_file;
    immutable_file.immutable_file = true;
    FailureContext append_only_file;
    append_only_file.append_only_file = true;
    FailureContext immutable_folder;
    immutable_folder.immutable_folder = true;
    FailureContext append_only_folder;
    append_only_folder.append_only_folder = true;
    FailureContext both = immutable_file;  // the file's own attribute is told first
    both.append_only_folder = true;
    FailureContext remote;
    remote.remote = true;
    FailureContext creating;
    creating.creating = true;
    const Case cases[] = {
        {"missing file", ENOENT, false, none, "Fichier non trouv\xE9"},
        {"permission", EACCES, true, none, "Acc\xE8s au fichier refus\xE9"},
        {"refused without an attribute", EPERM, true, none, "Acc\xE8s au fichier refus\xE9"},
        {"full disk", ENOSPC, true, none, "Disque plein"},
        {"size limit", EFBIG, true, none, "Disque plein"},
        {"no file left", ENOSPC, true, creating,
         "Plus aucun fichier ne peut \xEAtre cr\xE9\xE9 sur ce disque"},
        {"quota", EDQUOT, true, none, "Quota de disque atteint"},
        {"quota at create", EDQUOT, true, creating, "Quota de disque atteint"},
        {"read-only file system", EROFS, true, none, "Disque en lecture seule"},
        {"immutable file", EPERM, true, immutable_file,
         "Fichier prot\xE9g\xE9 contre toute modification (attribut immuable)"},
        {"append-only file", EPERM, true, append_only_file,
         "Fichier prot\xE9g\xE9 en ajout seul : il ne peut pas \xEAtre r\xE9\xE9"
         "crit"},
        {"immutable folder", EPERM, true, immutable_folder,
         "Dossier prot\xE9g\xE9 contre toute modification (attribut immuable)"},
        {"append-only folder", EPERM, true, append_only_folder,
         "Dossier prot\xE9g\xE9 en ajout seul : aucun fichier ne peut y \xEAtre remplac\xE9"},
        {"immutable file in an append-only folder", EPERM, true, both,
         "Fichier prot\xE9g\xE9 contre toute modification (attribut immuable)"},
        {"local write fault", EIO, true, none,
         "Erreur d'\xE9"
         "criture sur le disque"},
        {"local read fault", EIO, false, none, "Erreur de lecture sur le disque"},
        {"network or FUSE fault", EIO, true, remote, "Connexion au disque perdue"},
        {"FUSE daemon gone", ENOTCONN, true, none, "Connexion au disque perdue"},
        {"connection aborted", ECONNABORTED, false, none, "Connexion au disque perdue"},
        {"stale handle", ESTALE, true, remote, "Connexion au disque perdue"},
        {"busy", ETXTBSY, true, none, "Fichier occup\xE9 par un autre programme"},
        {"not supported", ENOSYS, true, none,
         "Op\xE9ration impossible sur ce syst\xE8me de fichiers"},
        {"anything else", EDEADLK, true, none, "Erreur inattendue du syst\xE8me de fichiers"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileError::MessageFor(FailureCodeFor(c.error, c.writing, c.where)), c.message)
            << c.name;
    }
    // No error number the system may report reaches the user as a number.
    for (int error = 1; error < 200; ++error) {
        for (const bool writing : {false, true}) {
            const std::string message =
                FileError::MessageFor(FailureCodeFor(error, writing, remote));
            EXPECT_EQ(message.find_first_of("0123456789"), std::string::npos)
                << "errno " << error << ": " << message;
        }
    }
}

// The list starts with a line in it, so the final count of 0 shows that a failed load also drops
// what was there before.
TEST_F(CatalogueFileTest, MissingFileRaisesFileNotFoundAndLeavesTheListEmpty) {
    CatalogueList list = ListOf({"LEFT OVER"});
    try {
        LoadCatalogue(list, path_);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), 2);
        EXPECT_EQ(std::string(e.what()), "Fichier non trouv\xE9");
    }
    EXPECT_EQ(list.Count(), 0u);
}

// The resident memory's peak of this process so far, in bytes.
std::size_t PeakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// A file of far more lines than the list takes (400 MB of lines, the first keys each twice)
// is read a piece at a time: the list holds what the plain load leaves in it, the first keys
// up to its capacity, and the load ends before most of the file is in memory.
TEST_F(CatalogueFileTest, AFileOfFarTooManyLinesIsRefusedBeforeItIsReadWhole) {
    constexpr std::size_t kCapacity = 300'000;
    constexpr std::size_t kLines = 33'000'000;
    {
        std::string bytes;
        bytes.reserve(kLines * 12);
        char line[16];
        for (std::size_t i = 0; i < kLines; ++i) {
            const std::size_t key = i < 2 * kCapacity ? i / 2 : i - kCapacity;
            std::snprintf(line, sizeof line, "%010zu\r\n", key);
            bytes.append(line, 12);
        }
        WriteBytes(path_, bytes);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::size_t before = PeakResident();
        CatalogueList list(kCapacity);
        try {
            LoadCatalogue(list, path_);
            ::_exit(2);
        } catch (const ListInsertError&) {
        }
        char last[16];
        std::snprintf(last, sizeof last, "%010zu", kCapacity - 1);
        if (list.Count() != kCapacity || list.Get(0) != "0000000000" ||
            list.Get(kCapacity - 1) != last) {
            ::_exit(3);
        }
        ::_exit(PeakResident() - before < kLines * 12 / 2 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no refusal, 3: other lines, 4: read whole";
}

// "A" is both in the old list and in the file, and must come out once. The second load shows that
// an empty file is no error and empties the list.
TEST_F(CatalogueFileTest, LoadReplacesWhatTheListHeld) {
    WriteBytes(path_, "B\r\nA\r\n");
    CatalogueList list = ListOf({"LEFT OVER", "A"});
    LoadCatalogue(list, path_);
    EXPECT_EQ(Texts(list), (Lines{"A", "B"}));
    WriteBytes(path_, "");
    LoadCatalogue(list, path_);
    EXPECT_EQ(list.Count(), 0u);
}

struct LoadFixture {
    const char* name;
    std::string bytes;
    Lines list;  // the catalogue list after the load
};

// The first two share artist and album and differ in year and media, which are not part of the
// key, so they count as the same entry. The third differs from kGold92 only in the case of the
// artist, which is enough for a separate key.
const Text kGold92 = BuildEntryLine("ABBA", "GOLD", "1992", 0);
const Text kGold99 = BuildEntryLine("ABBA", "GOLD", "1999", 3);
const Text kGoldSmall = BuildEntryLine("Abba", "GOLD", "1992", 0);

// Where a letter from A to F follows a hex escape, the literal is split, because "\xC9DITH" would
// read the D as another hex digit. In the case test the third line, kGold99, is dropped since
// kGold92 came before it with the same key, while kGoldSmall stays. The NUL row needs the s
// suffix: without it the string would be built from a C string and stop after "B", so the hidden
// text and the line "A" would never reach the loader.
const LoadFixture kLoadFixtures[] = {
    {"EmptyFile", "", {}},
    {"SortsTheLines", "PIAF\r\nbrel\r\nMOUSTAKI\r\n", {"brel", "MOUSTAKI", "PIAF"}},
    {"ThreeEmptyLinesKeepOne", "\r\nB\r\n\r\n\r\nA\r\n", {"", "A", "B"}},
    {"RepeatedKeyKeepsTheFirst", kGold99 + "\r\n" + kGold92 + "\r\n", {kGold99}},
    {"RepeatedWholeLineKeepsOne", kGold92 + "\r\n" + kGold92 + "\r\n", {kGold92}},
    {"KeysThatDifferInCaseAreBothKept",
     kGoldSmall + "\r\n" + kGold92 + "\r\n" + kGold99 + "\r\n",
     {kGoldSmall, kGold92}},
    {"ShortLinesAreWholeKeys", "AB\r\nABC\r\nAB\r\nab\r\n", {"AB", "ab", "ABC"}},
    {"MixedCaseAndAccentsOrder",
     "FRANCE GALL\r\n\xC9"
     "DITH\r\nedith\r\nEDDY\r\nzaz\r\n\xE9"
     "dith\r\nETIENNE\r\n"
     "\xC7"
     "A\r\nCZ\r\nDA\r\n\x9C"
     "IL\r\nOZ\r\nPA\r\n",
     {"CZ",
      "\xC7"
      "A",
      "DA", "EDDY", "edith", "ETIENNE",
      "\xC9"
      "DITH",
      "\xE9"
      "dith",
      "FRANCE GALL", "OZ",
      "\x9C"
      "IL",
      "PA", "zaz"}},
    {"LfLineEnds", "B\nA\nC\n", {"A", "B", "C"}},
    {"LoneCrLineEnds", "B\rA\rC", {"A", "B", "C"}},
    {"CtrlZAfterTheLastLine", "B\r\nA\r\n\x1A", {"A", "B"}},
    {"CtrlZInTheMiddle",
     "B\r\nA\r\n\x1A"
     "C\r\n",
     {"A", "B"}},
    {"Line300KeepsItsFirst255AndTheNextLineIsRead",
     "Z\r\n" + Letters(300) + "\r\nB\r\n",
     {Letters(255), "B", "Z"}},
    {"NulEndsTheLine", "B\0HIDDEN\r\nA\r\n"s, {"A", "B"}},
    {"LastLineWithoutBreak", "B\r\nA", {"A", "B"}},
};

// GoogleTest finds this overload by argument-dependent lookup and shows the name in its messages,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const LoadFixture& f, std::ostream* os) {
    *os << f.name;
}

class LoadCatalogueFixture : public testing::TestWithParam<LoadFixture> {};

// Every fixture goes through both entry points, the file and the bytes in memory, and both must
// give the same list. The scratch directory is local because this suite does not derive from
// CatalogueFileTest.
TEST_P(LoadCatalogueFixture, ListAfterLoad) {
    ScratchDir dir;
    const std::string path = dir.File(kCatalogueFileName);
    WriteBytes(path, GetParam().bytes);
    CatalogueList list;
    LoadCatalogue(list, path);
    EXPECT_EQ(Texts(list), GetParam().list);

    CatalogueList from_bytes;
    LoadCatalogueFromBytes(from_bytes, GetParam().bytes);
    EXPECT_EQ(Texts(from_bytes), GetParam().list);
}

// The fixture name becomes part of the test name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, LoadCatalogueFixture, testing::ValuesIn(kLoadFixtures),
                         [](const testing::TestParamInfo<LoadFixture>& info) {
                             return std::string(info.param.name);
                         });

// A catalogue as a hand-edited file might hold it: artists in several spellings, repeated
// keys with other years and media, short and overlong lines, every kind of line end.
std::string GeneratedCatalogue(std::mt19937& rng, int lines) {
    // The 18 artists and 8 albums give 144 pairs, so a few thousand lines are bound to repeat
    // keys. The spellings differ by case, accent, ligature or leading blanks, which puts the
    // ordering and the key comparison under strain.
    const std::vector<std::string> artists = {
        "ABBA",
        "Abba",
        "abba",
        "\xC9"
        "DITH PIAF",
        "\xE9"
        "dith piaf",
        "EDITH PIAF",
        "FRAN\xC7OISE HARDY",
        "Fran\xE7oise Hardy",
        "FRANCOIS",
        "\x8C"
        "DIPE",
        "OZ",
        "ZAZ",
        "STRA\xDF"
        "E",
        "STRASSE",
        "  ZAZ",
        "",
        "Y\xFF",
        "\x9F"
        "VES",
    };
    const std::vector<std::string> albums = {"GOLD", "Gold", "L'\xC9T\xC9", "l'\xE9t\xE9", "ETE",
                                             "LIVE", "",     "  LIVE"};
    // CR LF is listed three times to make it the usual break, at 3 in 5, with LF and CR at 1 in 5
    // each.
    const std::vector<std::string> breaks = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
    std::uniform_int_distribution<std::size_t> artist(0, artists.size() - 1);
    std::uniform_int_distribution<std::size_t> album(0, albums.size() - 1);
    std::uniform_int_distribution<std::size_t> brk(0, breaks.size() - 1);
    std::uniform_int_distribution<int> year(1985, 1995);
    std::uniform_int_distribution<int> media(-1, 4);
    std::uniform_int_distribution<int> shape(0, 19);
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
        Text line = BuildEntryLine(artists[artist(rng)], albums[album(rng)],
                                   std::to_string(year(rng)), media(rng));
        // Four of the 20 shapes change the line, so about one line in five is unusual. A whole
        // entry line has 58 characters: case 0 cuts it to 30, and case 1 to 57, just one short of
        // whole.
        switch (shape(rng)) {
            case 0:
                line = line.substr(0, 30);
                break;
            case 1:
                line = line.substr(0, 57);
                break;
            case 2:
                // The years 1985 to 1995 modulo 250 give 235 to 245 extra letters, so the line
                // grows to 293 to 303 characters and always passes the 255 that a load keeps.
                line += Letters(static_cast<std::size_t>(year(rng)) % 250);
                break;
            case 3:
                line = "";
                break;
            default:
                break;
        }
        // A line that ends in CR followed by an empty line that ends in LF leaves the two bytes
        // side by side, where they form one CR LF. The expected list is therefore worked out from
        // the bytes and not from the lines generated here.
        bytes += line + breaks[brk(rng)];
    }
    return bytes;
}

TEST_F(CatalogueFileTest, LoadGivesWhatTheLineByLineLoadGives) {
    // The fixed seed makes a failure repeatable with the same build. The generator is shared by
    // the three sizes, so each continues the random sequence instead of starting with the lines of
    // the size before.
    std::mt19937 rng(1981);
    for (int lines : {1, 50, 3000}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        const std::string bytes = GeneratedCatalogue(rng, lines);
        WriteBytes(path_, bytes);
        CatalogueList list;
        LoadCatalogue(list, path_);
        // The line-by-line reference load reads the same bytes, so the two lists must agree in
        // content, order and choice among repeated keys.
        EXPECT_EQ(Texts(list), Texts(LoadLineByLine(bytes)));
    }
}

// ---- Saving ----------------------------------------------------------------------------

TEST_F(CatalogueFileTest, SavingAnEmptyListGivesAnEmptyFile) {
    // The first save has to create the file, the second has to empty one that holds data. The
    // directory listing then shows that no helper file stays behind.
    SaveCatalogue(CatalogueList(), path_);
    EXPECT_EQ(ReadBytes(path_), "");
    WriteBytes(path_, old_bytes_);
    SaveCatalogue(CatalogueList(), path_);
    EXPECT_EQ(ReadBytes(path_), "");
    EXPECT_EQ(DirectoryEntries(dir_.Path()), Lines{kCatalogueFileName});
}

TEST_F(CatalogueFileTest, SavingNSystemLinesGives60NBytes) {
    for (int n : {1, 3, 100}) {
        const CatalogueList list = SystemLines(n);
        SaveCatalogue(list, path_);
        const std::string bytes = ReadBytes(path_);
        // An entry line of 58 characters plus CR LF takes 60 bytes, so 3 lines give 180 and 100
        // lines give 6000.
        EXPECT_EQ(bytes.size(), 60u * static_cast<std::size_t>(n));
        EXPECT_EQ(bytes, CrLfBytes(list));
    }
    EXPECT_EQ(DirectoryEntries(dir_.Path()), Lines{kCatalogueFileName});
}

TEST_F(CatalogueFileTest, LoadThenSaveWritesTheFileBackSortedWithCrLf) {
    // 58 characters plus the 12 of "EXTRA TWELVE" make 70: longer than an entry line but under the
    // limit of 255, so the extra text must survive the round trip.
    const Text line70 = BuildEntryLine("ZAZ", "JE VEUX", "2010", 0) + "EXTRA TWELVE";
    ASSERT_EQ(line70.size(), 70u);
    // The input mixes LF, CR and CR LF and ends without a break. kGold92 is lost because kGold99
    // stands before it with the same key, and the 300 letters are cut to 255, so six lines come
    // back as five, each with CR LF.
    WriteBytes(path_, line70 + "\n" + kGold99 + "\r" + kGold92 + "\r\n" + Letters(300) + "\n" +
                          "\x9F"
                          "VES" +
                          "\r\n" + "LAST WITHOUT BREAK");
    CatalogueList list;
    LoadCatalogue(list, path_);
    SaveCatalogue(list, path_);
    EXPECT_EQ(ReadBytes(path_), kGold99 + "\r\n" + Letters(255) + "\r\n" +
                                    "LAST WITHOUT BREAK\r\n" +
                                    "\x9F"
                                    "VES\r\n" +
                                    line70 + "\r\n");
}

TEST_F(CatalogueFileTest, SaveKeepsThePermissionsOfTheFile) {
    // chmod sets these modes whatever the umask is. 0666 holds write bits that a common umask
    // would take from a newly created file, and 0604 gives others more than the group, so a
    // default mode would not pass for the kept one.
    for (mode_t mode : {0640, 0604, 0666}) {
        WriteBytes(path_, old_bytes_);
        ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
        SaveCatalogue(new_list_, path_);
        EXPECT_EQ(ModeOf(path_), mode);
        EXPECT_EQ(ReadBytes(path_), CrLfBytes(new_list_));
    }
}

TEST_F(CatalogueFileTest, SaveAsRootKeepsTheOwnerOfTheFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    // A file newly created by root would belong to root, so a save that replaces the old file has
    // to hand the new one over to the former user and group.
    WriteBytes(path_, old_bytes_);
    ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
    SaveCatalogue(new_list_, path_);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(CatalogueFileTest, ANewFileTakesTheUmask) {
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
    // whole process, so it is put back for the tests that follow.
    const mode_t previous = ::umask(027);
    SaveCatalogue(new_list_, path_);
    ::umask(previous);
    EXPECT_EQ(ModeOf(path_), 0640u);
}

TEST_F(CatalogueFileTest, ASymbolicLinkStaysALinkToTheUpdatedFile) {
    ASSERT_EQ(::mkdir(dir_.File("data").c_str(), 0755), 0);
    const std::string real = dir_.File("data/real.txt");
    WriteBytes(real, old_bytes_);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // A chain of two relative links: liste_cd.txt -> data/link.txt -> real.txt
    ASSERT_EQ(::symlink("real.txt", dir_.File("data/link.txt").c_str()), 0);
    // A relative target is resolved from the directory that holds the link: "real.txt" inside data
    // means data/real.txt, not a file beside liste_cd.txt.
    ASSERT_EQ(::symlink("data/link.txt", path_.c_str()), 0);

    SaveCatalogue(new_list_, path_);

    // readlink adds no terminating NUL. The zeroed buffer and the size less one guarantee that the
    // text ends for the comparison.
    char target[256] = {};
    ASSERT_GT(::readlink(path_.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "data/link.txt");
    EXPECT_EQ(ReadBytes(real), CrLfBytes(new_list_));
    EXPECT_EQ(ModeOf(real), 0640u);
    // Both directories are listed, since a leftover temporary file could lie beside the link or
    // beside the real file.
    EXPECT_EQ(DirectoryEntries(dir_.Path()), (Lines{"data", kCatalogueFileName}));
    EXPECT_EQ(DirectoryEntries(dir_.File("data")), (Lines{"link.txt", "real.txt"}));
}

TEST_F(CatalogueFileTest, ALinkToAMissingFileCreatesThatFile) {
    ASSERT_EQ(::mkdir(dir_.File("data").c_str(), 0755), 0);
    // The data directory exists but the target does not. A load treats this as a missing file,
    // while a save must create the target and not put a plain file in place of the link.
    ASSERT_EQ(::symlink("data/real.txt", path_.c_str()), 0);
    CatalogueList list;
    EXPECT_THROW(LoadCatalogue(list, path_), FileError);

    SaveCatalogue(new_list_, path_);

    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report the regular file.
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir_.File("data/real.txt")), CrLfBytes(new_list_));
    EXPECT_EQ(DirectoryEntries(dir_.File("data")), Lines{"real.txt"});
}

TEST_F(CatalogueFileTest, ALinkThatLoopsIsRefusedAndLeftAlone) {
    // The two links point at each other, so the path never reaches a file. The save reports code
    // 3, an incorrect file name, and both links must still be there.
    ASSERT_EQ(::symlink("other.txt", path_.c_str()), 0);
    ASSERT_EQ(::symlink(kCatalogueFileName, dir_.File("other.txt").c_str()), 0);
    EXPECT_EQ(SaveCode(new_list_, path_), 3);
    struct stat st {};
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(DirectoryEntries(dir_.Path()), (Lines{kCatalogueFileName, "other.txt"}));
}

// A full disk, made by a file-size limit in a child process (SIGXFSZ ignored, as the
// program does): the save raises "Disque plein", and the old file is left exactly as it
// was, on the road through a temporary file and on the rewrite in place.
int SaveWithFileSizeLimit(const CatalogueList& list, const std::string& path, rlim_t limit) {
    // The hard limit is lowered as well, and an unprivileged process can't raise that again, so
    // the limit is set in a child and the test process keeps its own.
    return catalogue_test::RunInChild([&] {
        // By default SIGXFSZ kills the process. Ignored, it lets the write that passes the limit
        // fail with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) {
            // 250 matches neither 0 nor the 101 the tests expect, so a limit that could not be set
            // shows up as a failure.
            return 250;
        }
        return SaveCode(list, path);
    });
}

TEST_F(CatalogueFileTest, AFullDiskRaisesDiskFullAndKeepsTheOldFile) {
    const std::size_t size = CrLfBytes(new_list_).size();
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "through a temporary file");
        // In place, the journal must fit too: the new content and its Ctrl-Z, then the
        // journal's content and trailer.
        const std::size_t needed = in_place ? 2 * size + 1 + 48 : size;
        // With 6000 bytes of new content, the temporary file road needs 6000 and the rewrite in
        // place 2 * 6000 + 1 + 48 = 12049. The limits thus run from no byte at all to one byte
        // short, 5999 or 12048. In place, 5999 stops within the new content and 12048 at the very
        // end of the journal.
        for (rlim_t limit : {rlim_t{0}, rlim_t{1000}, rlim_t{size - 1}, rlim_t{needed - 1}}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            WriteBytes(path_, old_bytes_);
            ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
            // Refusing new files in the directory is what forces the save to rewrite in place. The
            // file is written and given its mode first, as it could not be created afterwards.
            if (in_place && catalogue_test::DenyNewFiles(dir_.Path()) != 0) {
                GTEST_SKIP() << "the directory cannot be made to refuse new files";
            }
            EXPECT_EQ(SaveWithFileSizeLimit(new_list_, path_, limit), 101);
            catalogue_test::AllowNewFiles(dir_.Path());
            EXPECT_EQ(ReadBytes(path_), old_bytes_);
            EXPECT_EQ(ModeOf(path_), 0640u);
            EXPECT_EQ(DirectoryEntries(dir_.Path()), Lines{kCatalogueFileName});
        }
        // A limit that the file just fits in is no full disk.
        WriteBytes(path_, old_bytes_);
        // The last round of the loop allowed new files again, so the refusal has to be set once
        // more for this save.
        if (in_place) {
            catalogue_test::DenyNewFiles(dir_.Path());
        }
        EXPECT_EQ(SaveWithFileSizeLimit(new_list_, path_, needed), 0);
        catalogue_test::AllowNewFiles(dir_.Path());
        EXPECT_EQ(ReadBytes(path_), CrLfBytes(new_list_));
    }
}

TEST_F(CatalogueFileTest, AFullDiskWithoutAnOldFileLeavesNoFile) {
    // 100 bytes hold only part of the 6000, so the save fails midway, and neither a partial
    // catalogue nor a temporary file may stay.
    EXPECT_EQ(SaveWithFileSizeLimit(new_list_, path_, 100), 101);
    EXPECT_EQ(DirectoryEntries(dir_.Path()), Lines{});
}

// ---- Read-only file or directory --------------------------------------------------------

// Read-only through the immutable attribute (chattr +i), which stops root too, or through
// the permission bits, saved by a user without privileges: the user nobody in a child
// process when the tests run as root, else the user itself.
enum class ReadOnlyBy { kImmutableAttribute, kPermissions };

// Read-only through the permission bits, saved by a user without privileges: the user
// nobody in a child process when the tests run as root, else the user itself.
constexpr int kChildCannotRun = 200;

// Runs `save` in the child and returns its exit status: 0 after a save, the failure code
// of a file error, kChildCannotRun when the child could not become nobody or reach `dir`.
int RunUnprivileged(const std::string& dir, const std::function<int()>& save) {
    return catalogue_test::RunInChild([&] {
        // The order matters: the access check has to run after the change of user, since root
        // would pass it on directories that nobody can't enter.
        if (!catalogue_test::DropToNobody() || ::access(dir.c_str(), X_OK) != 0) {
            return kChildCannotRun;
        }
        return save();
    });
}

// The scratch directory made ready for read-only cases of one kind: why they cannot run
// there, or empty. For the permissions as root, the directory is given to nobody.
std::string WhyNoReadOnlyCases(ReadOnlyBy by, const ScratchDir& dir) {
    if (by == ReadOnlyBy::kImmutableAttribute) {
        const std::string probe = dir.File("probe");
        WriteBytes(probe, "");
        const int error = SetImmutable(probe, true);
        SetImmutable(probe, false);
        ::unlink(probe.c_str());
        if (error == 0) {
            return {};
        }
        return "chattr +i does not work in " + dir.Path() + " (" + std::strerror(error) +
               "): the read-only cases need root and a file system with the immutable attribute";
    }
    if (::geteuid() == 0 && ::chown(dir.Path().c_str(), kNobody, kNobody) != 0) {
        return "cannot give " + dir.Path() + " to the user nobody";
    }
    if (RunUnprivileged(dir.Path(), [] { return 0; }) != 0) {
        return "no child process can run as the user nobody and reach " + dir.Path();
    }
    return {};
}

class ReadOnlyFixture : public CatalogueFileTest {
protected:
    explicit ReadOnlyFixture(ReadOnlyBy by) : by_(by) {}
    void SetUp() override {
        const std::string why = WhyNoReadOnlyCases(by_, dir_);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override {
        if (by_ == ReadOnlyBy::kPermissions) {
            ::chmod(dir_.Path().c_str(), 0700);
        }
    }

    // Makes `path` read-only: the attribute, or the permissions of a file or a directory.
    void MakeReadOnly(const std::string& path, bool directory) {
        if (by_ == ReadOnlyBy::kImmutableAttribute) {
            ASSERT_EQ(SetImmutable(path, true), 0);
        } else {
            ASSERT_EQ(::chmod(path.c_str(), directory ? 0555 : 0444), 0);
        }
    }
    // Takes the attribute back, so that the file can be read and checked.
    void MakeWritable(const std::string& path) {
        if (by_ == ReadOnlyBy::kImmutableAttribute) {
            EXPECT_EQ(SetImmutable(path, false), 0);
        }
    }

    // Saves the new list, as nobody for the permissions; 0 or the failure code. The message
    // of a file error raised in this process goes to `message`.
    int Save(std::string* message = nullptr) {
        if (by_ == ReadOnlyBy::kImmutableAttribute) {
            try {
                SaveCatalogue(new_list_, path_);
                return 0;
            } catch (const FileError& e) {
                if (message) {
                    *message = e.what();
                }
                return e.Code();
            }
        }
        if (::geteuid() == 0 && ::access(path_.c_str(), F_OK) == 0) {
            EXPECT_EQ(::chown(path_.c_str(), kNobody, kNobody), 0);
        }
        return RunUnprivileged(dir_.Path(), [this] { return SaveCode(new_list_, path_); });
    }

    const ReadOnlyBy by_;
};

class ImmutableTest : public ReadOnlyFixture {
protected:
    ImmutableTest() : ReadOnlyFixture(ReadOnlyBy::kImmutableAttribute) {}
};

class UnprivilegedTest : public ReadOnlyFixture {
protected:
    UnprivilegedTest() : ReadOnlyFixture(ReadOnlyBy::kPermissions) {}
};

// What is read-only in one case, and what the save gives.
enum class ReadOnlyPart { kFile, kDirectoryWithTheFile, kDirectoryWithoutTheFile };

struct ReadOnlyCase {
    const char* name;
    ReadOnlyBy by;
    ReadOnlyPart part;
    int code;             // of the failure, 0 for a save
    mode_t file_mode;     // of the file before the save, kept by a save in place; 0: as made
    const char* message;  // of the error, where it is raised in this process
};

class ReadOnlyTest : public ReadOnlyFixture, public testing::WithParamInterface<ReadOnlyCase> {
protected:
    ReadOnlyTest() : ReadOnlyFixture(GetParam().by) {}
};

// A read-only file is refused and kept unchanged; a read-only directory that holds the file
// is saved in place, keeping the file's mode; a read-only directory without the file
// is refused and left empty.
TEST_P(ReadOnlyTest, SaveIsRefusedOrInPlace) {
    const ReadOnlyCase c = GetParam();
    const bool with_file = c.part != ReadOnlyPart::kDirectoryWithoutTheFile;
    if (with_file) {
        WriteBytes(path_, old_bytes_);
        if (c.file_mode != 0) {
            ASSERT_EQ(::chmod(path_.c_str(), c.file_mode), 0);
        }
    }
    const bool file = c.part == ReadOnlyPart::kFile;
    const std::string& read_only = file ? path_ : dir_.Path();
    MakeReadOnly(read_only, !file);
    std::string message;
    EXPECT_EQ(Save(&message), c.code);
    MakeWritable(read_only);
    if (c.message) {
        EXPECT_EQ(message, c.message);
    }
    if (with_file) {
        EXPECT_EQ(ReadBytes(path_), c.code == 0 ? CrLfBytes(new_list_) : old_bytes_);
        if (c.file_mode != 0) {
            EXPECT_EQ(ModeOf(path_), c.file_mode);
        }
        EXPECT_EQ(DirectoryEntries(dir_.Path()), Lines{kCatalogueFileName});
    } else {
        EXPECT_EQ(DirectoryEntries(dir_.Path()), Lines{});
    }
}

constexpr ReadOnlyCase kReadOnlyCases[] = {
    {"ImmutableFile", ReadOnlyBy::kImmutableAttribute, ReadOnlyPart::kFile, failure::kImmutableFile,
     0, "Fichier prot\xE9g\xE9 contre toute modification (attribut immuable)"},
    {"ImmutableDirectoryWithTheFile", ReadOnlyBy::kImmutableAttribute,
     ReadOnlyPart::kDirectoryWithTheFile, 0, 0604, nullptr},
    {"ImmutableDirectoryWithoutTheFile", ReadOnlyBy::kImmutableAttribute,
     ReadOnlyPart::kDirectoryWithoutTheFile, failure::kImmutableFolder, 0, nullptr},
    {"UnprivilegedFile", ReadOnlyBy::kPermissions, ReadOnlyPart::kFile, 5, 0, nullptr},
    {"UnprivilegedDirectoryWithTheFile", ReadOnlyBy::kPermissions,
     ReadOnlyPart::kDirectoryWithTheFile, 0, 0640, nullptr},
    {"UnprivilegedDirectoryWithoutTheFile", ReadOnlyBy::kPermissions,
     ReadOnlyPart::kDirectoryWithoutTheFile, 5, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Files, ReadOnlyTest, testing::ValuesIn(kReadOnlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImmutableTest, AReadOnlyFileBehindALinkIsRefused) {
    const std::string real = dir_.File("real.txt");
    WriteBytes(real, old_bytes_);
    ASSERT_EQ(::symlink("real.txt", path_.c_str()), 0);
    ASSERT_EQ(SetImmutable(real, true), 0);
    EXPECT_EQ(SaveCode(new_list_, path_), failure::kImmutableFile);
    EXPECT_EQ(SetImmutable(real, false), 0);
    EXPECT_EQ(ReadBytes(real), old_bytes_);
    EXPECT_EQ(DirectoryEntries(dir_.Path()), (Lines{kCatalogueFileName, "real.txt"}));
}

TEST_F(UnprivilegedTest, AWritableFileInAWritableDirectoryKeepsItsMode) {
    // Nothing is read-only here: this is the ordinary save by a plain user, which must keep the
    // unusual mode 0604 without help from root's rights.
    WriteBytes(path_, old_bytes_);
    ASSERT_EQ(::chmod(path_.c_str(), 0604), 0);
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(ReadBytes(path_), CrLfBytes(new_list_));
    EXPECT_EQ(ModeOf(path_), 0604u);
}

}  // namespace
}  // namespace storage
