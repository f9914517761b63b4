#include "line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "errors.h"

namespace catalogue {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1A';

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
    char terminator = 0;
    // The text: bytes up to CR, LF or Ctrl-Z, of which the first 255 are kept.
    while (terminator == 0 && Fill()) {
        std::size_t n = 0;
        while (n < window_.size()) {
            const char c = window_[n];
            if (c == kCR || c == kLF || c == kCtrlZ) {
                terminator = c;
                break;
            }
            ++n;
        }
        if (line.size() < kMaxTextLength) {
            line.append(window_.data(), std::min(n, kMaxTextLength - line.size()));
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
    const std::size_t nul = line.find('\0');
    if (nul != Text::npos) {
        line.resize(nul);
    }
    return line;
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
