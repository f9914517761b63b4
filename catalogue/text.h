// Texts and entry lines. A text is a string of Windows-1252 bytes of at most 255 bytes;
// positions count from 1. An entry line is one album in 58 bytes:
//   artist (20) ";" album (30) ";" year (4) ";" media code (1)
// Every reader takes the fields by position, so lines of any length are safe to read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace catalogue {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 255;

// Where a field stands in a line: its first byte, counted from 1, and its width.
struct Field {
    std::size_t first;
    std::size_t width;
};

// Where the four fields of a line stand.
struct LineLayout {
    Field artist;
    Field album;
    Field year;
    Field media_code;
};

// The field positions of every line the program reads. Each field but the media code is
// followed by a ";" separator, which no reader examines.
//   entry line:  artist 1-20 ";" album 22-51 ";" year 53-56 ";" media code 58
//   result line: artist 1-20 ";" year 22-25 ";" album 27-56 ";" media code 58
inline constexpr LineLayout kEntryLine{{1, 20}, {22, 30}, {53, 4}, {58, 1}};
inline constexpr LineLayout kResultLine{{1, 20}, {27, 30}, {22, 4}, {58, 1}};
// A result line holds the entry line's artist, year and album, each with its separator, then
// its media code: kResultLine must say the same.
static_assert(kResultLine.artist.first == kEntryLine.artist.first &&
              kResultLine.artist.width == kEntryLine.artist.width);
static_assert(kResultLine.year.first == kResultLine.artist.first + kEntryLine.artist.width + 1 &&
              kResultLine.year.width == kEntryLine.year.width);
static_assert(kResultLine.album.first == kResultLine.year.first + kEntryLine.year.width + 1 &&
              kResultLine.album.width == kEntryLine.album.width);
static_assert(kResultLine.media_code.first ==
                  kResultLine.album.first + kEntryLine.album.width + 1 &&
              kResultLine.media_code.first == kEntryLine.media_code.first);

// The entry key: the artist field, its separator and the album field.
inline constexpr Field kEntryKeyField{1, 51};

inline constexpr std::size_t kArtistWidth = kEntryLine.artist.width;
inline constexpr std::size_t kAlbumWidth = kEntryLine.album.width;
inline constexpr std::size_t kEntryKeyLength = kEntryKeyField.width;
inline constexpr std::size_t kEntryLineLength =
    kEntryLine.media_code.first + kEntryLine.media_code.width - 1;

// The field together with the separator that follows it.
constexpr Field WithSeparator(Field field) {
    return {field.first, field.width + 1};
}

// The bytes of `field` in `line`, as far as they exist: a line too short for the field gives
// a shorter piece, or the empty text when it ends before the field. Every reader of a field
// goes through here, inline since the scans of the whole list call it for every line.
// Raises nothing.
constexpr std::string_view ReadField(std::string_view line, Field field) {
    if (field.first == 0 || field.first > line.size()) {
        return {};
    }
    return line.substr(field.first - 1, field.width);
}

// The text cut to its first 255 bytes.
Text Capped(std::string_view text);

// a..z become A..Z; every other byte, accented letters included, is kept.
Text UpperCaseAscii(std::string_view text);

// The first `width` bytes of the text, padded on the right with blanks to exactly `width`.
Text FitToWidth(std::string_view text, std::size_t width);

// The text up to its last byte that is not a blank (0x20); only the blank counts.
Text RightTrim(std::string_view text);

// True when the text is exactly four bytes, each from '0' to '9'.
bool IsValidYear(std::string_view text);

// FitToWidth(artist, 20) ";" FitToWidth(album, 30) ";" year ";" (media_index + 1), where
// media_index is the chosen medium, -1 for none.
Text BuildEntryLine(std::string_view artist, std::string_view album, std::string_view year,
                    int media_index);

// The entry key of typed texts: FitToWidth(artist, 20) ";" FitToWidth(album, 30).
Text TypedEntryKey(std::string_view artist, std::string_view album);

// The fields of an entry line, by kEntryLine; a line too short for a field gives what
// exists of it.
Text ArtistField(std::string_view line);
Text AlbumField(std::string_view line);
Text YearField(std::string_view line);

// The entry key: the first 51 bytes of a line (the whole line when it is shorter).
std::string_view EntryKey(std::string_view line);

// True when both lines have the same entry key (exact, case-sensitive).
bool SameEntryKey(std::string_view a, std::string_view b);

// The entry line as the search lists it, laid out by kResultLine: its artist field, year
// field and album field, each with the separator after it, then its media code. Of a short
// line only the bytes that exist are taken.
Text ResultLine(std::string_view line);

// The text read as a decimal whole number: leading blanks, an optional sign, then digits,
// within the 32-bit range. Raises ConversionError with the text otherwise.
int StrToInt(std::string_view text);

// The media code of an entry line as a number (a result line has it in the same place), read
// as StrToInt reads. Raises ConversionError when it is not a decimal whole number.
int MediaCodeOf(std::string_view line);
// True when MediaCodeOf would give a number. Raises std::bad_alloc.
bool MediaCodeIsNumber(std::string_view line);

// The media names by media code; code 0 and codes above 5 have none.
inline constexpr int kMediaCount = 5;
const char* MediaName(int media_code);

}  // namespace catalogue
