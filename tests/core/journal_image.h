// The journal of a rewrite in place as a file holds it, written here from the format that
// storage/file_journal.h describes, so that a test can build any state a cut left: the
// trailers of this build (ContentHash) and those of earlier builds (64-bit FNV-1a), which a
// file may still end in after a crash under an earlier build.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/content.h"

namespace catalogue_test {

enum class JournalBuild { kThis, kEarlier };

// Where the journal's content starts for a rewrite of `old_size` bytes to `new_size`.
inline std::uint64_t JournalOffset(std::uint64_t old_size, std::uint64_t new_size) {
    return std::max<std::uint64_t>(old_size + 16, new_size + 1);
}

// The 48-byte trailer for `content` placed at `offset`, as `build` writes it.
inline std::string JournalTrailer(std::string_view content, std::uint64_t offset,
                                  JournalBuild build = JournalBuild::kThis) {
    const auto checksum = [build](std::string_view bytes) {
        if (build == JournalBuild::kThis) {
            return storage::HashOf(bytes);
        }
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (const char c : bytes) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        }
        return hash;
    };
    const auto put = [](std::string& to, std::size_t at, std::uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            to[at + static_cast<std::size_t>(i)] = static_cast<char>(word >> (8 * i));
        }
    };
    std::string trailer(48, '\0');
    trailer.replace(0, 16,
                    build == JournalBuild::kThis ? "\x1APhonodexJrnlH64" : "\x1APhonodexJournal");
    put(trailer, 16, offset);
    put(trailer, 24, content.size());
    put(trailer, 32, checksum(content));
    put(trailer, 40, checksum(std::string_view(trailer).substr(0, 40)));
    return trailer;
}

}  // namespace catalogue_test
