/*
 * Times the hash of a catalogue's content over bytes already in memory and over an open file, and
 * reports the median of seven runs for both.
 */
#include "bench/storage_figures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "bench/timing.h"
#include "storage/catalogue_file.h"
#include "storage/content.h"

namespace bench {

void MeasureStorage(Report& report, const std::string& sorted_1m) {
    constexpr int kRuns = 7;
    std::ifstream in(sorted_1m, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        throw std::runtime_error("cannot read " + sorted_1m);
    }
    // Writes to a volatile cannot be left out, so the compiler has to keep hashes whose result is
    // not otherwise used.
    volatile std::uint64_t sink = 0;
    std::vector<double> samples;
    for (int run = 0; run < kRuns; ++run) {
        samples.push_back(TimeMs([&] { sink = sink + storage::HashOf(bytes); }));
    }
    report.Figure("content_hash_1m_ms", Median(samples));

    samples.clear();
    for (int run = 0; run < kRuns; ++run) {
        // Opened afresh for each run, so the descriptor starts at offset 0; opening, fstat and
        // closing stay outside the timed span.
        const int fd = ::open(sorted_1m.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            throw std::runtime_error("cannot open " + sorted_1m);
        }
        samples.push_back(TimeMs([&] {
            sink =
                sink + storage::HashOfFile(fd, static_cast<std::uint64_t>(st.st_size)).value_or(0);
        }));
        ::close(fd);
    }
    report.Figure("exit_check_1m_ms", Median(samples));
}

}  // namespace bench
