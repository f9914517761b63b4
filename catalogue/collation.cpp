/*
 * Builds two byte tables at start-up and compares texts through them. BuildWeights gives each byte
 * a sort weight, and BuildRanks renumbers those weights densely, so both tables order bytes alike.
 * CompareText reads the weights, while CollationRanks hands the ranks to callers that want one
 * byte per character.
 */
#include "catalogue/collation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace catalogue {

namespace {

// The accented and related letters of Windows-1252 that sort after a base letter, in the
// order in which they follow it. Capital and small forms share a place.
struct Variant {
    unsigned char capital;
    unsigned char small;
};

struct LetterVariants {
    char base;
    std::initializer_list<Variant> variants;
};

std::array<std::uint16_t, 256> BuildWeights() {
    std::array<std::uint16_t, 256> weight{};
    // Every byte keeps its own place, spaced so that variants fit behind a letter.
    for (int b = 0; b < 256; ++b) {
        // The step of 32 leaves 31 free places behind each byte, and the longest variant list
        // takes 7. A weighs 65 * 32 = 2080, À 2081, Æ 2087 and B 2112.
        weight[b] = static_cast<std::uint16_t>(b << 5);
    }
    // Small letters weigh as their capitals.
    for (int b = 'a'; b <= 'z'; ++b) {
        weight[b] = weight[b - 0x20];
    }
    const LetterVariants table[] = {
        {'A',
         {{0xC0, 0xE0},
          {0xC1, 0xE1},
          {0xC2, 0xE2},
          {0xC3, 0xE3},
          {0xC4, 0xE4},
          {0xC5, 0xE5},
          {0xC6, 0xE6}}},
        {'C', {{0xC7, 0xE7}}},
        {'D', {{0xD0, 0xF0}}},
        {'E', {{0xC8, 0xE8}, {0xC9, 0xE9}, {0xCA, 0xEA}, {0xCB, 0xEB}}},
        {'I', {{0xCC, 0xEC}, {0xCD, 0xED}, {0xCE, 0xEE}, {0xCF, 0xEF}}},
        {'N', {{0xD1, 0xF1}}},
        {'O',
         {{0xD2, 0xF2},
          {0xD3, 0xF3},
          {0xD4, 0xF4},
          {0xD5, 0xF5},
          {0xD6, 0xF6},
          {0xD8, 0xF8},
          {0x8C, 0x9C}}},
        {'S', {{0x8A, 0x9A}, {0xDF, 0xDF}}},
        {'T', {{0xDE, 0xFE}}},
        {'U', {{0xD9, 0xF9}, {0xDA, 0xFA}, {0xDB, 0xFB}, {0xDC, 0xFC}}},
        {'Y', {{0xDD, 0xFD}, {0x9F, 0xFF}}},
        {'Z', {{0x8E, 0x9E}}},
    };
    for (const LetterVariants& letter : table) {
        std::uint16_t next = weight[static_cast<unsigned char>(letter.base)];
        for (const Variant& v : letter.variants) {
            ++next;
            weight[v.capital] = next;
            weight[v.small] = next;
        }
    }
    return weight;
}

const std::array<std::uint16_t, 256> kWeights = BuildWeights();

std::array<std::uint8_t, 256> BuildRanks() {
    std::array<std::uint16_t, 256> distinct = kWeights;
    std::sort(distinct.begin(), distinct.end());
    const auto end = std::unique(distinct.begin(), distinct.end());
    std::array<std::uint8_t, 256> ranks{};
    for (int b = 0; b < 256; ++b) {
        // Equal weights find the same slot, so A and a share a rank. Merging capitals with small
        // letters leaves 196 distinct weights, so ranks run from 1 to 196 and fit in a byte.
        ranks[b] = static_cast<std::uint8_t>(
            1 + (std::lower_bound(distinct.begin(), end, kWeights[b]) - distinct.begin()));
    }
    return ranks;
}

// Must stay below kWeights: these constants are initialised in their order of definition, and
// BuildRanks reads kWeights.
const std::array<std::uint8_t, 256> kRanks = BuildRanks();

}  // namespace

const std::array<std::uint8_t, 256>& CollationRanks() {
    return kRanks;
}

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    const char* pa = a.data();
    const char* pb = b.data();
    // Bytes that differ but weigh the same, such as b and B, decide nothing, so the search resumes
    // one byte further on. When no difference is left, i reaches common and the lengths decide.
    for (std::size_t i = FirstDifference(pa, pb, common); i < common;
         i += 1 + FirstDifference(pa + i + 1, pb + i + 1, common - i - 1)) {
        const std::uint16_t ca = kWeights[static_cast<unsigned char>(pa[i])];
        const std::uint16_t cb = kWeights[static_cast<unsigned char>(pb[i])];
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace catalogue
