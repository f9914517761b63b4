// Wall-clock timing for the benchmark: the time a piece of work takes, in milliseconds, and
// the median of several runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds from `start` to now.
inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds that one call of `work` takes.
template <typename Work>
double TimeMs(Work&& work) {
    const Clock::time_point start = Clock::now();
    std::forward<Work>(work)();
    return MillisecondsSince(start);
}

// The median of the samples (the mean of the middle two for an even count); 0 for none.
inline double Median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t mid = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2.0;
}

}  // namespace bench
