/*
 * Lays out, cuts and reads the catalogue's fixed-width lines. Writing fits typed texts to their
 * widths and joins them with ";", so that fields land on the positions of kEntryLine; reading
 * takes those positions back through ReadField. The number readers report bad text by raising
 * ConversionError, which MediaCodeIsNumber turns into false. EntryKey gives a view into the
 * caller's line, not a copy, so that line must outlive it.
 */
#include "catalogue/text.h"

#include <cstdint>
#include <limits>

#include "catalogue/errors.h"

namespace catalogue {

Text Capped(std::string_view text) {
    return Text(text.substr(0, kMaxTextLength));
}

Text UpperCaseAscii(std::string_view text) {
    Text result(text.substr(0, kMaxTextLength));
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 0x20);
        }
    }
    return result;
}

Text FitToWidth(std::string_view text, std::size_t width) {
    Text result(text.substr(0, width));
    // The text holds at most `width` bytes here, so this only adds blanks: 5 bytes fitted to 20
    // gain 15. A width above 255 still gives 255 bytes.
    result.resize(width, ' ');
    return Capped(result);
}

Text RightTrim(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    if (last == std::string_view::npos) {
        return Text();
    }
    return Text(text.substr(0, last + 1));
}

bool IsValidYear(std::string_view text) {
    if (text.size() != 4) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

Text TypedEntryKey(std::string_view artist, std::string_view album) {
    return FitToWidth(artist, kArtistWidth) + ";" + FitToWidth(album, kAlbumWidth);
}

Text BuildEntryLine(std::string_view artist, std::string_view album, std::string_view year,
                    int media_index) {
    // The year goes in as it is: only one of four bytes puts the media code at byte 58 (20 + 1 +
    // 30 + 1 + 4 + 1 = 57 bytes before it). An index of -1 gives code 0.
    return Capped(TypedEntryKey(artist, album) + ";" + Text(year) + ";" +
                  std::to_string(media_index + 1));
}

Text ArtistField(std::string_view line) {
    return Text(ReadField(line, kEntryLine.artist));
}
Text AlbumField(std::string_view line) {
    return Text(ReadField(line, kEntryLine.album));
}
Text YearField(std::string_view line) {
    return Text(ReadField(line, kEntryLine.year));
}

std::string_view EntryKey(std::string_view line) {
    return ReadField(line, kEntryKeyField);
}

bool SameEntryKey(std::string_view a, std::string_view b) {
    return EntryKey(a) == EntryKey(b);
}

Text ResultLine(std::string_view line) {
    Text result;
    result.reserve(kEntryLineLength);
    result.append(ReadField(line, WithSeparator(kEntryLine.artist)))
        .append(ReadField(line, WithSeparator(kEntryLine.year)))
        .append(ReadField(line, WithSeparator(kEntryLine.album)))
        .append(ReadField(line, kEntryLine.media_code));
    return result;
}

int StrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Nothing is left to read: the text was empty, all blanks, or a sign alone.
    if (i == text.size()) {
        throw ConversionError(Text(text));
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            throw ConversionError(Text(text));
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so `value` cannot overflow its 64 bits. The bound is one above
        // the largest int to let the digits of -2147483648 through.
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) {
            throw ConversionError(Text(text));
        }
    }
    if (negative) {
        value = -value;
    }
    // Turns away 2147483648 without a minus, which the loop lets pass.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        throw ConversionError(Text(text));
    }
    return static_cast<int>(value);
}

int MediaCodeOf(std::string_view line) {
    // A single digit needs no conversion: a search reads every line's code.
    const std::string_view code = ReadField(line, kEntryLine.media_code);
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '9') {
        return code[0] - '0';
    }
    // An empty code, from a line shorter than 58 bytes, raises here too.
    return StrToInt(code);
}

bool MediaCodeIsNumber(std::string_view line) {
    try {
        MediaCodeOf(line);
        return true;
    } catch (const ConversionError&) {
        return false;
    }
}

const char* MediaName(int media_code) {
    static const char* const kNames[kMediaCount] = {"Compact Disk", "Cassette", "Vinyl 33 t.",
                                                    "Mini CD", "DAT"};
    if (media_code < 1 || media_code > kMediaCount) {
        return nullptr;
    }
    return kNames[media_code - 1];
}

}  // namespace catalogue
