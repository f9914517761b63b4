// The program's lines on the standard error: Windows-1252 bytes written as UTF-8, a carriage
// return as a new line, the pieces of a line joined, a line longer than the writer's buffer
// whole, and a standard error that takes nothing. The descriptor 2 is a pipe for each case.
#include "storage/standard_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

#include "catalogue/windows1252.h"

namespace storage {
namespace {
using catalogue::operator""_cp1252;

// What TellOnStandardError writes for `pieces`, read from a pipe in place of the standard
// error.
std::string Told(std::initializer_list<std::string_view> pieces) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    ::close(pipe_ends[1]);
    TellOnStandardError(pieces);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string told;
    char bytes[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], bytes, sizeof bytes)) > 0;) {
        told.append(bytes, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    return told;
}

TEST(TellOnStandardError, WritesTheWindows1252TextAsUtf8Lines) {
    struct Case {
        const char* name;
        std::initializer_list<std::string_view> pieces;
        std::string utf8;
    };
    const Case cases[] = {
        {"nothing", {}, "\n"},
        {"French letters",
         {"Fichier non trouvé : liste_cd.txt n'a pas été modifié."_cp1252},
         "Fichier non trouvé : liste_cd.txt n'a pas été modifié.\n"},
        {"the bytes 0x80 to 0x9F", {"€ œ Ÿ …"_cp1252}, "€ œ Ÿ …\n"},
        {"an undefined byte as its control character", {"\x81"}, "\xC2\x81\n"},
        {"a carriage return starts a line",
         {"n'a pas été modifié.\rLes modifications"_cp1252},
         "n'a pas été modifié.\nLes modifications\n"},
        {"pieces on one line",
         {"Phonodex : aucun module."_cp1252, " Sur une session Wayland.", ""},
         "Phonodex : aucun module. Sur une session Wayland.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Told(c.pieces), c.utf8) << c.name;
    }
}

// Far longer than the writer's buffer, in two- and three-byte characters, so that the
// buffer fills at every offset: no character is cut or lost at a refill.
TEST(TellOnStandardError, WritesALongLineWhole) {
    std::string bytes;
    std::string utf8;
    for (int i = 0; i < 700; ++i) {
        bytes += i % 3 == 0 ? "é"_cp1252 : i % 3 == 1 ? "€"_cp1252 : "a";
        utf8 += i % 3 == 0 ? "é" : i % 3 == 1 ? "€" : "a";
    }
    EXPECT_EQ(Told({bytes, "\r"}), utf8 + "\n\n");
}

// A closed standard error loses the line and leaves errno as it was.
TEST(TellOnStandardError, AClosedStandardErrorLosesTheLineQuietly) {
    const int saved = ::dup(STDERR_FILENO);
    ::close(STDERR_FILENO);
    errno = ENOENT;
    TellOnStandardError({"Phonodex s'est arrêté."_cp1252});
    const int after = errno;
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(after, ENOENT);
}

}  // namespace
}  // namespace storage
