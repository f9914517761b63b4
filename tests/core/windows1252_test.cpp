// The conversion of the program's UTF-8 texts to Windows-1252 bytes: French letters, the
// characters of 0x80 to 0x9F, plain ASCII, the texts it refuses, and the literal suffix that
// the messages are written with. The expected bytes are spelled as bytes.
#include "catalogue/windows1252.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

namespace catalogue {
namespace {

// The bytes of the text, or "(refused)" when Windows1252Of refuses it.
std::string Converted(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    const std::size_t size = Windows1252Of(utf8, out.data());
    if (size == kNotWindows1252) {
        return "(refused)";
    }
    out.resize(size);
    return out;
}

TEST(Windows1252Of, ConvertsFrenchLettersTheHighRangeAndAscii) {
    struct Case {
        std::string_view utf8;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"Disque plein", "Disque plein"},
        {"\r\n\t\x1A !~", "\r\n\t\x1A !~"},
        {"àâäçéèêëîïôöùûüÿ", "\xE0\xE2\xE4\xE7\xE9\xE8\xEA\xEB\xEE\xEF\xF4\xF6\xF9\xFB\xFC\xFF"},
        {"ÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ", "\xC0\xC2\xC4\xC7\xC9\xC8\xCA\xCB\xCE\xCF\xD4\xD6\xD9\xDB\xDC"},
        {"æÆœŒŸ", "\xE6\xC6\x9C\x8C\x9F"},
        {"«\u00A0»", "\xAB\xA0\xBB"},  // the guillemets around a no-break space
        {"Fichier non trouvé", "Fichier non trouv\xE9"},
        {"Phonodex s'est arrêté", "Phonodex s'est arr\xEAt\xE9"},
        // 0x80 to 0x9F but the five undefined bytes.
        {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ", "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"},
        {"‘’“”•–—˜™š›œžŸ", "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
        // The undefined bytes stand for the control characters of the same value.
        {"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},
        // Windows-1252 has no byte for these characters.
        {"Ω", "(refused)"},
        {"Łódź", "(refused)"},
        {"€ et ₽", "(refused)"},
        {"\U0001F3B5", "(refused)"},
        // Not well-formed UTF-8: a Windows-1252 byte in place of the letter, a cut sequence,
        // a bad continuation, an overlong form, a surrogate, a code above U+10FFFF.
        {"trouv\xE9", "(refused)"},
        {"trouv\xC3", "(refused)"},
        {"\xC3(", "(refused)"},
        {"\xC1\xA9", "(refused)"},
        {"\xED\xA0\x80", "(refused)"},
        {"\xF4\x90\x80\x80", "(refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.utf8));
        EXPECT_EQ(Converted(c.utf8), c.bytes);
    }
}

// Every defined byte, turned into UTF-8 by the system's own Windows-1252 table, converts back
// to itself.
TEST(Windows1252Of, AgreesWithTheSystemTableOnEveryDefinedByte) {
    iconv_t to_utf8 = iconv_open("UTF-8", "WINDOWS-1252");
    ASSERT_NE(to_utf8, reinterpret_cast<iconv_t>(-1));
    for (int b = 1; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            continue;
        }
        char in[1] = {static_cast<char>(b)};
        char utf8[8] = {};
        char* in_at = in;
        char* out_at = utf8;
        std::size_t in_left = 1;
        std::size_t out_left = sizeof utf8;
        ASSERT_NE(iconv(to_utf8, &in_at, &in_left, &out_at, &out_left),
                  static_cast<std::size_t>(-1))
            << b;
        EXPECT_EQ(Converted(std::string_view(utf8, sizeof utf8 - out_left)),
                  std::string(1, static_cast<char>(b)))
            << b;
    }
    iconv_close(to_utf8);
}

TEST(Windows1252Literal, GivesTheBytesWhileCompiling) {
    static_assert(std::string_view("Accès refusé"_cp1252) == "Acc\xE8s refus\xE9");
    static_assert(std::string_view("Mémoire insuffisante"_cp1252) == "M\xE9moire insuffisante");
    static_assert(std::string_view("«€»"_cp1252) == "\xAB\x80\xBB");
    static_assert(std::string_view("Disque plein"_cp1252) == "Disque plein");
    static_assert(std::string_view(""_cp1252).empty());
    // A text the suffix refuses does not compile.
    static_assert(Windows1252Text<"éèêà">);
    static_assert(!Windows1252Text<"Ω">);
    static_assert(!Windows1252Text<"trouv\xE9">);
    static_assert(!Windows1252Text<"a\0b">);
    // One text, one copy of its bytes.
    EXPECT_EQ(static_cast<const void*>("Erreur de mémoire"_cp1252),
              static_cast<const void*>("Erreur de mémoire"_cp1252));
}

}  // namespace
}  // namespace catalogue
