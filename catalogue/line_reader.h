// Reads the lines of a catalogue file from its bytes in memory. A line is the bytes up to
// the next CR, LF or Ctrl-Z; CR LF, a lone CR and a lone LF each end one line. Only the
// first 255 bytes of a line are kept, a NUL ends what is kept, and the file ends at its
// last byte or at its first Ctrl-Z.
#pragma once

#include <string_view>
#include <vector>

#include "catalogue/text.h"

namespace catalogue {

class LineReader {
public:
    // Reads from bytes that outlive the reader.
    explicit LineReader(std::string_view bytes) : window_(bytes), begin_(bytes.data()) {}

    // True while the file has another line: neither its end nor a Ctrl-Z is reached.
    // Raises nothing.
    bool HasMore() noexcept;

    // The next line as a piece of the bytes, without a copy. Only call after HasMore().
    // Raises nothing.
    std::string_view NextLine() noexcept;

    // True when a line read so far lost bytes: past its 255th, or from a NUL on. Raises
    // nothing.
    bool CutLines() const noexcept { return cut_; }
    // Where the Ctrl-Z that ended the reading is, when other bytes follow it; else npos.
    // Raises nothing.
    std::size_t EndMark() const noexcept { return end_mark_; }

private:
    std::string_view window_;  // the unread bytes
    const char* begin_;
    bool at_end_ = false;  // Ctrl-Z seen
    bool cut_ = false;
    std::size_t end_mark_ = std::string_view::npos;
};

// Every line of the bytes, by the rules above, each a text of its own.
std::vector<Text> ReadAllLines(std::string_view bytes);

}  // namespace catalogue
