/*
 * Turns Windows-1252 pieces into UTF-8 byte by byte in a small stack buffer and writes that to
 * descriptor 2. TellOnStandardError feeds each byte to Put, which flushes by itself when room runs
 * short, and a last Flush sends the rest. A long line may thus leave in several writes.
 */
#include "storage/standard_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "catalogue/windows1252.h"

namespace storage {

namespace {

// Bytes of UTF-8 gathered on the stack, written whenever they fill the buffer.
class StandardErrorLine {
public:
    // Appends the UTF-8 of one Windows-1252 byte.
    void Put(unsigned char byte) {
        if (byte == '\r') {
            byte = '\n';
        }
        // Only 0x80 to 0x9F need the table; elsewhere the byte equals its code point.
        const char32_t c =
            byte >= 0x80 && byte <= 0x9F ? catalogue::kWindows1252High[byte - 0x80] : byte;
        // Room for the longest form: é (0xE9) takes two bytes, C3 A9, but the euro sign takes
        // three.
        if (sizeof buffer_ - size_ < 3) {
            Flush();
        }
        if (c < 0x80) {
            buffer_[size_++] = static_cast<char>(c);
        } else if (c < 0x800) {
            buffer_[size_++] = static_cast<char>(0xC0 | (c >> 6));
            buffer_[size_++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            buffer_[size_++] = static_cast<char>(0xE0 | (c >> 12));
            buffer_[size_++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buffer_[size_++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Writes what is gathered; what the standard error refuses is dropped.
    void Flush() {
        // A signal handler must leave errno as the interrupted code had it.
        const int saved_errno = errno;
        std::size_t at = 0;
        while (at < size_) {
            const ssize_t wrote = ::write(STDERR_FILENO, buffer_ + at, size_ - at);
            if (wrote > 0) {
                at += static_cast<std::size_t>(wrote);
            } else if (wrote < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        // Emptied even after a failed write, or Put would run past the buffer.
        size_ = 0;
        errno = saved_errno;
    }

private:
    char buffer_[512];
    std::size_t size_ = 0;
};

}  // namespace

void TellOnStandardError(std::initializer_list<std::string_view> pieces) noexcept {
    StandardErrorLine line;
    for (const std::string_view piece : pieces) {
        for (const char byte : piece) {
            line.Put(static_cast<unsigned char>(byte));
        }
    }
    line.Put('\n');
    line.Flush();
}

}  // namespace storage
