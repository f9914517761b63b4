// The order of every sorted list of the program: texts compared byte by byte by a weight
// for each of the 256 Windows-1252 bytes. A letter weighs the same in capital and small,
// each accented letter sorts right after its base letter and before the next letter
// (E < É = é < F, C < Ç < D, O < Œ < P, S < ß < T, Y < Ÿ < Z), and every other byte keeps
// its byte order. A text that is a prefix of another sorts first.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace catalogue {

// The weights renumbered densely from 1, indexed by byte: a rank fits in one byte, so that
// 0 can stand for "no byte", and ranks compare as the weights do.
const std::array<std::uint8_t, 256>& CollationRanks();

// Negative, zero or positive as a sorts before, with, or after b.
int CompareText(std::string_view a, std::string_view b);

// a sorts strictly before b.
inline bool TextLess(std::string_view a, std::string_view b) {
    return CompareText(a, b) < 0;
}

}  // namespace catalogue
