// The program's French lines on the standard error, the one road every message takes there:
// the Windows-1252 text written as UTF-8, a carriage return starting a new line as in a box,
// the line ended by a line feed. Safe in a signal handler and in an exit handler: it takes
// no memory, no lock and no stdio, only write(2) on descriptor 2.
#pragma once

#include <initializer_list>
#include <string_view>

namespace storage {

// Writes the pieces one after the other as one line on the standard error, each taken as
// Windows-1252 bytes ("Fichier non trouvé"_cp1252), and a line feed after the last. A
// standard error that takes nothing (closed, a full pipe) loses the line. Raises nothing.
void TellOnStandardError(std::initializer_list<std::string_view> pieces) noexcept;

}  // namespace storage
