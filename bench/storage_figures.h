// The figures of the storage layer: what the check of the file's bytes costs, the hash of a
// catalogue in memory taken at its load and the same file read again and hashed before the
// save at exit.
#pragma once

#include <string>

#include "bench/report.h"

namespace bench {

// Adds content_hash_1m_ms (the hash of the sorted 1M file's bytes in memory, median of 7)
// and exit_check_1m_ms (the file read from its start in pieces and hashed, as the save at
// exit checks it, median of 7). Raises std::runtime_error when the file cannot be read.
void MeasureStorage(Report& report, const std::string& sorted_1m);

}  // namespace bench
