// Rules of the main window's entry commands that need no window: the texts that the Modify
// and Delete commands build from the entries they change, and the medium that an entry shows.
#pragma once

#include <string_view>

#include "catalogue/text.h"

namespace catalogue {

// The summary of what Modify changes from `old_line` (the current entry) to `new_line` (a
// line built by BuildEntryLine), up to three parts, each only when that field differs:
//   the old album field and the new one, both without trailing blanks: "<old> en <new>\r"
//   the year fields: "Année <old> en <new>\r"
//   the media names of the codes: "<old> en <new>", with no carriage return; a code with no
//   medium (0, or above 5) has the empty name.
// The empty text when nothing differs. Raises ConversionError when the media code of
// `old_line` is not a decimal whole number.
Text ModifySummary(std::string_view old_line, std::string_view new_line);

// The entry that Delete names in its messages, from the typed texts without their trailing
// blanks: "Artiste : <artist>\rAlbum : <album>".
Text EntryNames(std::string_view artist, std::string_view album);

// The position of the line's medium among the media (0 for code 1 ... 4 for code 5), or -1 for
// a code with no medium (0, or above 5). Raises ConversionError when the media code is not a
// decimal whole number.
int MediaIndexOf(std::string_view line);

}  // namespace catalogue
