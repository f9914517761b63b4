// Windows-1252, the bytes of every text of the catalogue, and the one road from the program's
// own texts to those bytes. Every source file is UTF-8 and spells its French texts as they
// read ("Fichier non trouvé"); where the catalogue, the storage or a window needs the bytes,
// the literal suffix _cp1252 turns the text into them while the program is compiled:
//   constexpr std::string_view kYear = "Année "_cp1252;  // the bytes 41 6E 6E E9 65 20
// A text that is not well-formed UTF-8, or holds a character that Windows-1252 has no byte
// for, does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace catalogue {

// The characters of the bytes 0x80 to 0x9F. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same value, so each
// of the 256 bytes has one character; every byte outside 0x80 to 0x9F is the character of
// the same value.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of the character, from 0 to 255, or -1 when it has none.
constexpr int Windows1252ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// What Windows1252Of returns for a text it cannot convert.
inline constexpr std::size_t kNotWindows1252 = std::string_view::npos;

// Converts the UTF-8 text to Windows-1252: writes its bytes to `out` (room for utf8.size()
// bytes; nullptr only checks) and returns how many. Returns kNotWindows1252 when the text is
// not well-formed UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate,
// a code above U+10FFFF) or holds a character with no Windows-1252 byte. Raises nothing.
constexpr std::size_t Windows1252Of(std::string_view utf8, char* out) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return kNotWindows1252;
        }
        if (utf8.size() - at < length) {
            return kNotWindows1252;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[at + k]);
            if ((next & 0xC0) != 0x80) {
                return kNotWindows1252;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return kNotWindows1252;
        }
        const int byte = Windows1252ByteOf(c);
        if (byte < 0) {
            return kNotWindows1252;
        }
        if (out != nullptr) {
            out[written] = static_cast<char>(byte);
        }
        ++written;
        at += length;
    }
    return written;
}

// The program's narrow literals must hold the UTF-8 of the source.
static_assert(std::string_view("é") == std::string_view("\xC3\xA9", 2),
              "compile with UTF-8 as the source and the execution character set");

// A UTF-8 text written in the source, taken as a template argument.
template <std::size_t N>
struct Utf8Literal {
    char utf8[N]{};
    consteval Utf8Literal(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            utf8[i] = text[i];
        }
    }
    constexpr std::string_view View() const { return {utf8, N - 1}; }
};

// True when the text holds no NUL and converts to Windows-1252. Raises nothing.
constexpr bool IsWindows1252Text(std::string_view utf8) {
    // A plain loop: find() goes through memchr, which a sanitizer build cannot evaluate
    // while compiling.
    for (const char c : utf8) {
        if (c == '\0') {
            return false;
        }
    }
    return Windows1252Of(utf8, nullptr) != kNotWindows1252;
}
template <Utf8Literal S>
concept Windows1252Text = IsWindows1252Text(S.View());

// The Windows-1252 bytes of a source text, ended by a NUL, made once while compiling.
template <std::size_t N>
struct Windows1252Bytes {
    char bytes[N]{};
};
template <Utf8Literal S>
requires Windows1252Text<S>
inline constexpr Windows1252Bytes<sizeof S.utf8> kWindows1252Of = [] {
    Windows1252Bytes<sizeof S.utf8> converted;
    Windows1252Of(S.View(), converted.bytes);
    return converted;
}();

inline namespace literals {

// "Mémoire insuffisante"_cp1252: the text's Windows-1252 bytes, ended by a NUL, in storage
// that lasts as long as the program. Only for a Windows1252Text; any other does not compile.
template <Utf8Literal S>
requires Windows1252Text<S>
constexpr const char* operator""_cp1252() {
    return kWindows1252Of<S>.bytes;
}

}  // namespace literals

}  // namespace catalogue
