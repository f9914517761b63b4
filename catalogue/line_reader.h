// Reads the lines of a catalogue file from a file descriptor or from bytes in memory.
// A line is the bytes up to the next CR, LF or Ctrl-Z; CR LF, a lone CR and a lone LF
// each end one line. Only the first 255 bytes of a line are kept, a NUL ends what is
// kept, and the file ends at its last byte or at its first Ctrl-Z.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "text.h"

namespace catalogue {

class LineReader {
public:
    // Reads from an open file descriptor, which stays the caller's to close.
    explicit LineReader(int fd);
    // Reads from bytes that outlive the reader.
    explicit LineReader(std::string_view bytes);

    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True while the file has another line: neither its end nor a Ctrl-Z is reached.
    // Raises FileError when reading fails.
    bool HasMore();

    // The next line. Raises FileError when reading fails. Only call after HasMore().
    Text ReadLine();

    // Appends the next line to `out` and returns its length; the same line as ReadLine()
    // without a text of its own. Raises FileError when reading fails.
    std::size_t AppendLine(std::string& out);

    // The next line as a piece of the bytes the reader was made over, without a copy; the
    // same line as ReadLine(). Only for a reader over bytes in memory: raises
    // std::logic_error on one over a file descriptor. Only call after HasMore().
    std::string_view NextLine();

private:
    // Makes at least one unread byte available; false at the end of the file.
    bool Fill();
    // Skips the CR, LF or Ctrl-Z that ended a line (0 when the file ended it), and one LF
    // right after a CR. Raises FileError when reading fails.
    void SkipBreak(char terminator);

    int fd_ = -1;
    std::vector<char> buffer_;
    std::string_view window_;  // the unread bytes
    bool at_end_ = false;      // Ctrl-Z seen
};

// Every line of the bytes, by the rules above.
std::vector<Text> ReadAllLines(std::string_view bytes);

}  // namespace catalogue
