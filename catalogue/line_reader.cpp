#include "line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "errors.h"

namespace catalogue {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1A';

// The bytes of `word` that are zero have their high bit set in the result; a byte above a
// zero byte may be marked too, so only the lowest mark is sure.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
}

// The index of the first CR, LF or Ctrl-Z in the bytes, or `size` when there is none. Eight
// bytes are tested at a time; the byte loop finds the exact place.
std::size_t FindLineEnd(const char* bytes, std::size_t size) {
    constexpr std::uint64_t kAll = 0x0101010101010101u;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (ZeroBytes(word ^ (kAll * kCR)) | ZeroBytes(word ^ (kAll * kLF)) |
            ZeroBytes(word ^ (kAll * kCtrlZ))) {
            break;
        }
    }
    for (; i < size; ++i) {
        const char c = bytes[i];
        if (c == kCR || c == kLF || c == kCtrlZ) {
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
    if (terminator == kCtrlZ) {
        at_end_ = true;
    } else if (terminator != 0) {
        window_.remove_prefix(1);
        // A CR takes one LF right after it along.
        if (terminator == kCR && Fill() && window_.front() == kLF) {
            window_.remove_prefix(1);
        }
    }
    // A NUL ends the text that is kept.
    const std::size_t nul = out.find('\0', start);
    if (nul != std::string::npos) {
        out.resize(nul);
    }
    return out.size() - start;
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
