// Arbitrary bytes as a catalogue file, through the line reader (from memory and from a file
// descriptor) and the load. Besides no crash and no sanitizer report, each input must give:
// lines of at most 255 bytes holding no CR, LF, Ctrl-Z or NUL, the same lines from both
// readers; a load equal to the line-by-line load (each line dropped when EntryExists finds
// its entry key, else put in by Add); and a saved load that loads back to the same list.
// A broken promise ends the run with __builtin_trap.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_file.h"
#include "catalogue_list.h"
#include "line_reader.h"
#include "text.h"

namespace {

using catalogue::CatalogueList;
using catalogue::Text;

void Check(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

// The lines that a LineReader over a file descriptor gives for the bytes.
std::vector<Text> ReadThroughFile(std::string_view bytes) {
    std::vector<Text> lines;
    const int fd = ::memfd_create("catalogue", MFD_CLOEXEC);
    if (fd < 0) {
        return catalogue::ReadAllLines(bytes);  // no memfd here: compare memory with itself
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        Check(wrote > 0);
        done += static_cast<std::size_t>(wrote);
    }
    Check(::lseek(fd, 0, SEEK_SET) == 0);
    {
        catalogue::LineReader reader(fd);
        while (reader.HasMore()) {
            lines.push_back(reader.ReadLine());
        }
    }
    ::close(fd);
    return lines;
}

CatalogueList LineByLine(const std::vector<Text>& lines) {
    CatalogueList list;
    for (const Text& line : lines) {
        if (!catalogue::EntryExists(list, line)) {
            list.Add(line);
        }
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<Text> lines = catalogue::ReadAllLines(bytes);
    for (const Text& line : lines) {
        Check(line.size() <= catalogue::kMaxTextLength);
        Check(line.find_first_of(std::string_view("\r\n\x1A\0", 4)) == Text::npos);
    }
    Check(ReadThroughFile(bytes) == lines);

    CatalogueList loaded;
    catalogue::LoadCatalogueFromBytes(loaded, bytes);
    Check(loaded.Lines() == LineByLine(lines).Lines());

    CatalogueList reloaded;
    catalogue::LoadCatalogueFromBytes(reloaded, catalogue::SerializeCatalogue(loaded));
    Check(reloaded.Lines() == loaded.Lines());
    return 0;
}
