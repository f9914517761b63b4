#include "line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors.h"

namespace catalogue {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1A';

#if !defined(__SSE2__)
// The bytes of `word` that are zero have their high bit set in the result; a byte above a
// zero byte may be marked too, so only the lowest mark is sure.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
}
#endif

// The index of the first CR, LF or Ctrl-Z in the bytes, or of the first NUL when it comes
// before them and `kNulToo`; `size` when there is none. Sixteen bytes (eight without SSE2)
// are tested at a time; the byte loop finds the rest.
template <bool kNulToo = false>
std::size_t FindLineEnd(const char* bytes, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(kCR);
    const __m128i lf = _mm_set1_epi8(kLF);
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                    _mm_cmpeq_epi8(v, ctrl_z));
        if constexpr (kNulToo) {
            ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        }
        if (const int found = _mm_movemask_epi8(ends)) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
        }
    }
#else
    constexpr std::uint64_t kAll = 0x0101010101010101u;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (ZeroBytes(word ^ (kAll * kCR)) | ZeroBytes(word ^ (kAll * kLF)) |
            ZeroBytes(word ^ (kAll * kCtrlZ)) | (kNulToo ? ZeroBytes(word) : 0)) {
            break;
        }
    }
#endif
    for (; i < size; ++i) {
        const char c = bytes[i];
        if (c == kCR || c == kLF || c == kCtrlZ || (kNulToo && c == '\0')) {
            return i;
        }
    }
    return size;
}

}  // namespace

LineReader::LineReader(int fd) : fd_(fd), buffer_(kChunk) {}

LineReader::LineReader(std::string_view bytes) : window_(bytes) {}

bool LineReader::Fill() {
    if (!window_.empty()) {
        return true;
    }
    if (fd_ < 0) {
        return false;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            window_ = std::string_view(buffer_.data(), static_cast<std::size_t>(got));
            return true;
        }
        if (got == 0) {
            return false;
        }
        if (errno != EINTR) {
            throw FileError(FailureCodeForErrno(errno, false));
        }
    }
}

bool LineReader::HasMore() {
    if (at_end_ || !Fill()) {
        return false;
    }
    if (window_.front() == kCtrlZ) {
        at_end_ = true;
        return false;
    }
    return true;
}

Text LineReader::ReadLine() {
    Text line;
    AppendLine(line);
    return line;
}

std::size_t LineReader::AppendLine(std::string& out) {
    const std::size_t start = out.size();
    std::size_t kept = 0;
    char terminator = 0;
    // The text: bytes up to CR, LF or Ctrl-Z, of which the first 255 are kept.
    while (terminator == 0 && Fill()) {
        const std::size_t n = FindLineEnd(window_.data(), window_.size());
        if (n < window_.size()) {
            terminator = window_[n];
        }
        if (kept < kMaxTextLength) {
            const std::size_t take = std::min(n, kMaxTextLength - kept);
            out.append(window_.data(), take);
            kept += take;
        }
        window_.remove_prefix(n);
    }
    SkipBreak(terminator);
    // A NUL ends the text that is kept.
    const std::size_t nul = out.find('\0', start);
    if (nul != std::string::npos) {
        out.resize(nul);
    }
    return out.size() - start;
}

std::string_view LineReader::NextLine() {
    if (fd_ >= 0) {
        throw std::logic_error("NextLine needs a reader over bytes in memory");
    }
    // All the unread bytes are in the window. A NUL ends the text that is kept, not the line.
    const char* const bytes = window_.data();
    const std::size_t size = window_.size();
    const std::size_t kept = FindLineEnd<true>(bytes, size);
    std::size_t n = kept;
    if (n < size && bytes[n] == '\0') {
        n += FindLineEnd(bytes + n, size - n);
    }
    const std::string_view text(bytes, std::min(kept, kMaxTextLength));
    const char terminator = n < size ? bytes[n] : 0;
    window_.remove_prefix(n);
    SkipBreak(terminator);
    return text;
}

void LineReader::SkipBreak(char terminator) {
    if (terminator == kCtrlZ) {
        at_end_ = true;
    } else if (terminator != 0) {
        window_.remove_prefix(1);
        // A CR takes one LF right after it along.
        if (terminator == kCR && Fill() && window_.front() == kLF) {
            window_.remove_prefix(1);
        }
    }
}

std::vector<Text> ReadAllLines(std::string_view bytes) {
    LineReader reader(bytes);
    std::vector<Text> lines;
    while (reader.HasMore()) {
        lines.push_back(reader.ReadLine());
    }
    return lines;
}

}  // namespace catalogue
