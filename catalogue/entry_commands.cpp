/*
 * Reads fields out of entry lines to word what changed between two of them, and turns a media code
 * into an index. ModifySummary appends its album, year and medium parts in that order, so a
 * carriage return closes each of the first two and the medium can end the text. EntryNames works
 * on texts that its caller passes in.
 */
#include "catalogue/entry_commands.h"

#include "catalogue/windows1252.h"

namespace catalogue {

namespace {

constexpr std::string_view kBecomes = " en ";
constexpr std::string_view kYear = "Année "_cp1252;

std::string_view MediaNameOrEmpty(int media_code) {
    const char* name = MediaName(media_code);
    // A string_view must not be built from a null pointer, hence the test.
    return name ? std::string_view(name) : std::string_view();
}

}  // namespace

Text ModifySummary(std::string_view old_line, std::string_view new_line) {
    Text summary;
    const std::string_view old_album = ReadField(old_line, kEntryLine.album);
    const std::string_view new_album = ReadField(new_line, kEntryLine.album);
    // The fields are compared untrimmed; trailing blanks are dropped only for the text.
    if (new_album != old_album) {
        summary.append(RightTrim(old_album)).append(kBecomes).append(RightTrim(new_album));
        summary += '\r';
    }
    const std::string_view old_year = ReadField(old_line, kEntryLine.year);
    const std::string_view new_year = ReadField(new_line, kEntryLine.year);
    if (new_year != old_year) {
        summary.append(kYear).append(old_year).append(kBecomes).append(new_year);
        summary += '\r';
    }
    const int old_code = MediaCodeOf(old_line);
    const int new_code = MediaCodeOf(new_line);
    if (new_code != old_code) {
        summary.append(MediaNameOrEmpty(old_code))
            .append(kBecomes)
            .append(MediaNameOrEmpty(new_code));
    }
    return summary;
}

Text EntryNames(std::string_view artist, std::string_view album) {
    return "Artiste : " + RightTrim(artist) + "\rAlbum : " + RightTrim(album);
}

int MediaIndexOf(std::string_view line) {
    const int code = MediaCodeOf(line);
    return code >= 1 && code <= kMediaCount ? code - 1 : -1;
}

}  // namespace catalogue
