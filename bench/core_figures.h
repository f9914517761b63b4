// The figures of the catalogue core: LoadCatalogue and SaveCatalogue, each paired with the
// floor it is measured against (the file read whole into memory; the file copied as a safe
// save copies it; the shell pipeline that does the load's work of dropping repeated entry
// keys and sorting), and the peak memory of a fresh process that loads a catalogue, and saves
// it.
#pragma once

#include <string>

#include "bench/timing.h"

namespace bench {

// A smaller catalogue's LoadCatalogue then SaveCatalogue(output) paired with a larger one's
// (see MeasurePaired), each into a fresh list: the ratio tells how the time grows with the
// catalogue. Raises catalogue::FileError as they do.
PairedCost LoadSaveScaling(const std::string& smaller, const std::string& larger,
                           const std::string& output, int runs);

// The same for LoadCatalogue alone.
PairedCost LoadScaling(const std::string& smaller, const std::string& larger, int runs);

// The floor of a load, paired with it (see MeasurePaired): the whole file read into fresh
// memory of the kind the load keeps it in (on huge pages where offered), nothing else, which
// any load must do to hold the bytes in memory of its own; then LoadCatalogue(input) into a
// fresh list. Raises std::runtime_error when the file cannot be read, catalogue::FileError
// as the load does.
PairedCost LoadAgainstRead(const std::string& input, int runs);

// The floor of a safe save, paired with it: a durable copy of the file (read whole, written to
// a new file beside `output`, flushed to the disk, renamed over `output`, the directory
// flushed); then SaveCatalogue(output) of the list loaded from `input`. Raises
// std::runtime_error when a step of the copy fails, catalogue::FileError as the save does.
PairedCost SaveAgainstDurableCopy(const std::string& input, const std::string& output, int runs);

// The shell pipeline that does the load's work of dropping repeated entry keys and sorting,
//   awk '!seen[substr($0,1,51)]++' input | LC_ALL=C sort -f -s > pipeline_output
// through /bin/sh, paired with LoadCatalogue(input) then SaveCatalogue(output). Raises
// std::runtime_error when the pipeline fails, catalogue::FileError as the load and save do.
PairedCost LoadSaveAgainstPipeline(const std::string& input, const std::string& output,
                                   const std::string& pipeline_output, int runs);

// The peak resident memory, in MiB, of a fresh benchmark process that loads `file` into a
// catalogue list, and saves it as `save_to` when that is not empty. Raises
// std::runtime_error when that process fails.
double ChildPeakRssMb(const std::string& file, const std::string& save_to = "");

// The fresh process's side: loads `file`, saves it as `save_to` when that is not empty, and
// prints "peak_rss_mb <MiB>". Returns the exit code: 0, or 1 when the load or save failed.
int RssChildMain(const std::string& file, const std::string& save_to);

}  // namespace bench
