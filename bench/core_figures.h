// The figures of the catalogue core: LoadCatalogue and SaveCatalogue, the floors they are
// measured against (the file read whole into memory; the file copied as a safe save copies
// it), the shell pipeline that does the load's work of dropping repeated entry keys and
// sorting, and the peak memory of a fresh process that loads a catalogue.
#pragma once

#include <string>

namespace bench {

// The median milliseconds of `runs` runs of LoadCatalogue(input) then
// SaveCatalogue(output), each into a fresh list. Raises catalogue::FileError as they do.
double LoadSaveMs(const std::string& input, const std::string& output, int runs);

// The median milliseconds of `runs` runs of LoadCatalogue(input), each into a fresh list.
// Raises catalogue::FileError as it does.
double LoadMs(const std::string& input, int runs);

// The median milliseconds of `runs` runs of SaveCatalogue(output) of the list loaded from
// `input`. Raises catalogue::FileError as they do.
double SaveMs(const std::string& input, const std::string& output, int runs);

// The median milliseconds of `runs` readings of the whole file into fresh memory of the
// kind the load keeps it in (on huge pages where offered), nothing else: the floor of any
// load, which must hold the bytes in memory of its own. Raises std::runtime_error when the
// file cannot be read.
double ReadMs(const std::string& input, int runs);

// The median milliseconds of `runs` durable copies of the file: read whole, written to a
// new file beside `output`, flushed to the disk, renamed over `output`, the directory
// flushed: the floor of any safe save. Raises std::runtime_error when a step fails.
double DurableCopyMs(const std::string& input, const std::string& output, int runs);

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
