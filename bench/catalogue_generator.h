// Synthetic catalogue files for the benchmark and the load test. French artist and album
// names with accents, in Windows-1252 bytes and upper-cased as the add command stores them,
// in random order, with a share of lines repeating the entry key of an earlier line, a few
// lines shorter or longer than an entry line (some beyond 255 bytes), optionally copies of
// earlier lines with some letters in the other case (as a file edited by hand may hold),
// each line followed by CR LF. The same shape always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct CatalogueShape {
    std::size_t entries = 100'000;    // lines in the file, every kind included
    std::size_t artists = 15'000;     // distinct artists to draw from
    double repeat_share = 0.01;       // lines with the entry key of an earlier line
    std::size_t short_lines = 20;     // lines of 0 to 50 bytes: no year, no media code
    std::size_t long_lines = 20;      // lines of 59 to 300 bytes
    double case_variant_share = 0.0;  // earlier lines copied with some letters' case changed
    std::uint32_t seed = 19'920'301;
};

// The bytes of the catalogue file of that shape. Raises std::invalid_argument when the
// shape asks for more short, long, repeated and variant lines than there are entries.
std::string GenerateCatalogue(const CatalogueShape& shape);

}  // namespace bench
