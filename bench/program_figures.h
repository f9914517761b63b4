// The start and the close of the whole program as a user meets them, each in a fresh
// process: from the process's start (exec) to the main window's first paint, and from the
// main window's close to the process's end, with the save at exit. They run on an X server
// of their own (Xvfb) when one can be started, else on Qt's offscreen platform; the figure
// `program_platform_xvfb` says which (1 or 0).
#pragma once

#include <cstdint>
#include <string>

#include "bench/report.h"

namespace bench {

// Starts the program on the empty, the 100k and the sorted 1M catalogue in turn, 15 rounds,
// each file copied in as liste_cd.txt under `workdir`, with a durable copy by dd of the 1M
// file beside each 1M close. Adds startup_<label>_ms (medians), ratio_startup_<label>_vs_empty
// (median over the rounds of each start / the empty start of that round),
// startup_sorted_1m_p90_vs_median, exit_sorted_1m_ms, dd_fsync_1m_ms and
// ratio_exit_sorted_1m_vs_dd (median of the rounds' ratios).
void MeasureProgram(Report& report, const std::string& workdir, const std::string& empty_file,
                    const std::string& file_100k, const std::string& sorted_file_1m);

// The child's side: runs the program (app::Main) in `dir` with every box answered silently;
// prints startup_ms (from `exec_ns`, the steady clock when the process was started, to the
// end of the main window's first paint), then closes the main window and prints closing_ns
// (the steady clock at the close). Returns the program's exit code.
int ProgramChildMain(const std::string& dir, std::int64_t exec_ns);

}  // namespace bench
