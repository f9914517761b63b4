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
inline constexpr std::size_t kArtistWidth = 20;
inline constexpr std::size_t kAlbumWidth = 30;
inline constexpr std::size_t kEntryKeyLength = 51;
inline constexpr std::size_t kEntryLineLength = 58;

// The text cut to its first 255 bytes.
Text Capped(std::string_view text);

// Bytes `from` to `to` (1-based, inclusive) of the text; only the bytes that exist, so a
// short text gives a shorter piece or the empty text.
Text Piece(std::string_view text, std::size_t from, std::size_t to);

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

// Fields of an entry line; a line too short for a field gives what exists of it.
Text ArtistField(std::string_view line);  // bytes 1-20
Text AlbumField(std::string_view line);   // bytes 22-51
Text YearField(std::string_view line);    // bytes 53-56
Text MediaCode(std::string_view line);    // byte 58

// The entry key: the first 51 bytes of a line (the whole line when it is shorter).
std::string_view EntryKey(std::string_view line);

// True when both lines have the same entry key (exact, case-sensitive).
bool SameEntryKey(std::string_view a, std::string_view b);

// The line as the search shows it: bytes 1-21, 53-57, 22-52, 58, so the year comes
// before the album.
Text ResultLine(std::string_view line);

// The text read as a decimal whole number: leading blanks, an optional sign, then digits,
// within the 32-bit range. Raises ConversionError with the text otherwise.
int StrToInt(std::string_view text);

// The media names by media code; code 0 and codes above 5 have none.
inline constexpr int kMediaCount = 5;
const char* MediaName(int media_code);

}  // namespace catalogue
