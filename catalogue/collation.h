// The order of every sorted list of the program: texts compared byte by byte by a weight
// for each of the 256 Windows-1252 bytes. A letter weighs the same in capital and small,
// each accented letter sorts right after its base letter and before the next letter
// (E < É = é < F, C < Ç < D, O < Œ < P, S < ß < T, Y < Ÿ < Z), and every other byte keeps
// its byte order. A text that is a prefix of another sorts first.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace catalogue {

// The weights renumbered densely from 1, indexed by byte: a rank fits in one byte, so that
// 0 can stand for "no byte", and ranks compare as the weights do.
const std::array<std::uint8_t, 256>& CollationRanks();

// The index of the first byte at which `a` and `b` differ among their first `n` bytes (both
// hold at least `n`), or `n` when they agree. Equal bytes weigh the same, so every comparison
// skips them, eight at a time; inline, since the scans of a whole list call it per line.
// Raises nothing.
inline std::size_t FirstDifference(const char* a, const char* b, std::size_t n) noexcept {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, a + i, 8);
            std::memcpy(&wb, b + i, 8);
            if (wa != wb) {
                return i + static_cast<std::size_t>(__builtin_ctzll(wa ^ wb)) / 8;
            }
        }
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// Negative, zero or positive as a sorts before, with, or after b.
int CompareText(std::string_view a, std::string_view b);

// a sorts strictly before b.
inline bool TextLess(std::string_view a, std::string_view b) {
    return CompareText(a, b) < 0;
}

}  // namespace catalogue
