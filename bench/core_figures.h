// The figures of the catalogue core: LoadCatalogue followed by SaveCatalogue, the shell
// pipeline that does the same work of dropping repeated entry keys and sorting, and the
// peak memory of a fresh process that loads a catalogue.
#pragma once

#include <string>

namespace bench {

// The median milliseconds of `runs` runs of LoadCatalogue(input) then
// SaveCatalogue(output), each into a fresh list. Raises catalogue::FileError as they do.
double LoadSaveMs(const std::string& input, const std::string& output, int runs);

// The median milliseconds of `runs` runs of
//   awk '!seen[substr($0,1,51)]++' input | LC_ALL=C sort -f -s > output
// through /bin/sh. Raises std::runtime_error when the pipeline fails.
double PipelineMs(const std::string& input, const std::string& output, int runs);

// The peak resident memory, in MiB, of a fresh benchmark process that loads `file` into a
// catalogue list. Raises std::runtime_error when that process fails.
double ChildPeakRssMb(const std::string& file);

// The fresh process's side: loads `file` and prints "peak_rss_mb <MiB>". Returns the exit
// code: 0, or 1 when the load failed.
int RssChildMain(const std::string& file);

}  // namespace bench
