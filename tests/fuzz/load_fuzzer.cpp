// Arbitrary bytes as a catalogue file, through the line reader and the load. Besides no
// crash and no sanitizer report, each input must give: lines of at most 255 bytes holding
// no CR, LF, Ctrl-Z or NUL; a load equal to the line-by-line load (each line dropped when
// EntryExists finds its entry key, else put in by Add), also into a list that takes only a
// few lines; and a saved load that loads back to the same list. A broken promise ends the
// run with __builtin_trap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/errors.h"
#include "catalogue/line_reader.h"
#include "catalogue/text.h"
#include "storage/catalogue_file.h"
#include "storage/content.h"
#include "tests/core/reference_load.h"

namespace {

using catalogue::CatalogueList;
using catalogue::Text;
using catalogue_test::LoadLineByLine;

void Check(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<Text> lines = catalogue_test::ReadLines(bytes);
    for (const Text& line : lines) {
        Check(line.size() <= catalogue::kMaxTextLength);
        Check(line.find_first_of(std::string_view("\r\n\x1A\0", 4)) == Text::npos);
    }

    CatalogueList loaded;
    catalogue::LoadCatalogueFromBytes(loaded, bytes);
    Check(loaded.Lines() == LoadLineByLine(bytes).Lines());

    // A list that takes three lines keeps those that the plain load puts in first.
    CatalogueList small(3);
    bool small_full = false;
    try {
        catalogue::LoadCatalogueFromBytes(small, bytes);
    } catch (const catalogue::ListInsertError&) {
        small_full = true;
    }
    bool expected_full = false;
    Check(small.Lines() == LoadLineByLine(bytes, 3, &expected_full).Lines());
    Check(small_full == expected_full);

    CatalogueList reloaded;
    std::string saved;
    storage::ListContent(loaded).WriteTo([&saved](std::string_view piece) { saved.append(piece); });
    catalogue::LoadCatalogueFromBytes(reloaded, saved);
    Check(reloaded.Lines() == loaded.Lines());
    return 0;
}
