// The figures of the windows on Qt's offscreen platform, each taken in a fresh benchmark
// process so that one does not disturb another: the start-up with an empty and with a large
// catalogue, one typed character in the main window's artist combo, one Add, and in the
// search view one opening and two searches over everything. The windows are reached by
// their object names; a figure whose control does not exist is skipped.
#pragma once

#include <string>

#include "report.h"

namespace bench {

// Runs the child processes in directories under `workdir` and adds their figures to the
// report: the start-up with `empty_file` and with `catalogue_file`, the other figures with
// `catalogue_file`, each copied in as liste_cd.txt.
void MeasureUi(Report& report, const std::string& workdir, const std::string& empty_file,
               const std::string& catalogue_file);

// The child's side: starts the program in `dir` (which holds liste_cd.txt) with every
// message box answered silently, and prints the figures of `mode`: "startup" (startup_ms),
// "keystroke" (artist_keystroke_100k_ms), "add" (add_100k_ms) or "search"
// (open_view_100k_ms, search_all_100k_ms, search_all_again_100k_ms). Returns the exit
// code: 0, or 1 when the program could not be started or shown.
int UiChildMain(const std::string& mode, const std::string& dir);

}  // namespace bench
