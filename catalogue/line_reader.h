// Reads the lines of a catalogue file from its bytes in memory. A line is the bytes up to
// the next CR, LF or Ctrl-Z; CR LF, a lone CR and a lone LF each end one line. Only the
// first 255 bytes of a line are kept, a NUL ends what is kept, and the file ends at its
// last byte or at its first Ctrl-Z.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalogue/text.h"

namespace catalogue {

class LineReader {
public:
    // Reads from bytes that outlive the reader.
    explicit LineReader(std::string_view bytes) : window_(bytes), begin_(bytes.data()) {}

    // True while the file has another line: neither its end nor a Ctrl-Z is reached.
    // Raises nothing.
    bool HasMore() noexcept {
        return !at_end_ && !window_.empty() && (window_.front() != '\x1A' || AtEndMark());
    }

    // The next line as a piece of the bytes, without a copy. Only call after HasMore().
    // Raises nothing.
    std::string_view NextLine() noexcept {
#if defined(__SSE2__)
        // Most lines are entry lines: a line of under 64 bytes ended by CR LF or LF, with no
        // other byte below a space before its end, is told from one test of 64 bytes, inline.
        if (window_.size() > 64) {
            const char* const bytes = window_.data();
            const std::uint64_t low = ControlBytes(bytes);
            if (low != 0) {
                const auto at = static_cast<std::size_t>(__builtin_ctzll(low));
                if (bytes[at] == '\n' || (bytes[at] == '\r' && bytes[at + 1] == '\n')) {
                    window_.remove_prefix(at + (bytes[at] == '\r' ? 2 : 1));
                    return {bytes, at};
                }
            }
        }
#endif
        return NextLineInFull();
    }

    // True when a line read so far lost bytes: past its 255th, or from a NUL on. Raises
    // nothing.
    bool CutLines() const noexcept {
        return cut_;
    }
    // Where the Ctrl-Z that ended the reading is, when other bytes follow it; else npos.
    // Raises nothing.
    std::size_t EndMark() const noexcept {
        return end_mark_;
    }

private:
#if defined(__SSE2__)
    // One bit per byte of the 64 at `bytes` that lies below a space. Raises nothing.
    static std::uint64_t ControlBytes(const char* bytes) noexcept {
        const __m128i below_space = _mm_set1_epi8(0x1F);
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            const auto low = static_cast<std::uint64_t>(static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v))));
            bits |= low << (16 * i);
        }
        return bits;
    }
#endif
    // HasMore at a Ctrl-Z: the reading ends there. Returns false.
    bool AtEndMark() noexcept;
    // NextLine for any line, by every rule above.
    std::string_view NextLineInFull() noexcept;

    std::string_view window_;  // the unread bytes
    const char* begin_;
    bool at_end_ = false;  // Ctrl-Z seen
    bool cut_ = false;
    std::size_t end_mark_ = std::string_view::npos;
};

}  // namespace catalogue
