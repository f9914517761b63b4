// The figures of the windows on Qt's offscreen platform, each taken in a fresh benchmark
// process so that one does not disturb another: one typed character in the main window's artist
// combo, one Add, and in the search view one opening and two searches over everything with the
// memory they take. The windows are reached by their object names; a figure whose control does not
// exist is skipped.
#pragma once

#include <string>

#include "bench/report.h"

namespace bench {

// Runs the child processes in directories under `workdir` and adds their figures to the
// report: the keystroke and the search figures with `file_100k` and `sorted_file_1m`, the Add with
// `file_100k`; each file copied in as liste_cd.txt.
void MeasureUi(Report& report, const std::string& workdir, const std::string& file_100k,
               const std::string& sorted_file_1m);

// The child's side: starts the program in `dir` (which holds liste_cd.txt) with every
// message box answered silently, and prints the figures of `mode`, named with `label`
// (100k, 1m, ...): "startup" (startup_ms), "keystroke" (artist_keystroke_<label>_ms),
// "add" (add_<label>_ms) or "search" (open_view_<label>_ms, search_all_<label>_ms,
// peak_rss_search_all_<label>_mb, search_all_again_<label>_ms). Returns the exit code: 0,
// or 1 when the program could not be started or shown.
int UiChildMain(const std::string& mode, const std::string& dir, const std::string& label);

}  // namespace bench
