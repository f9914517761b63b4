// Wall-clock timing for the benchmark: the time a piece of work takes, in milliseconds, with
// the page faults and system time it cost; the median of several runs; and a floor measured
// paired with its operation, alternating, so that both meet the same state of the machine.
#pragma once

#include <sys/resource.h>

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

// What one piece of work cost: its milliseconds, the page faults of the process meanwhile
// (minor and major) and the system time.
struct Cost {
    double ms = 0;
    double faults = 0;
    double sys_ms = 0;
};

// The page faults and system time of this process so far.
inline Cost UsageSoFar() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {0, static_cast<double>(usage.ru_minflt + usage.ru_majflt),
            static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_stime.tv_usec) / 1e3};
}

// The cost of one call of `work`.
template <typename Work>
Cost CostOf(Work&& work) {
    const Cost before = UsageSoFar();
    const double ms = TimeMs(std::forward<Work>(work));
    const Cost after = UsageSoFar();
    return {ms, after.faults - before.faults, after.sys_ms - before.sys_ms};
}

// The medians of several costs, each part on its own.
inline Cost MedianCost(const std::vector<Cost>& costs) {
    std::vector<double> ms;
    std::vector<double> faults;
    std::vector<double> sys_ms;
    for (const Cost& cost : costs) {
        ms.push_back(cost.ms);
        faults.push_back(cost.faults);
        sys_ms.push_back(cost.sys_ms);
    }
    return {Median(ms), Median(faults), Median(sys_ms)};
}

// A floor and its operation measured in pairs: the median costs of each, and the median of
// the pairs' ratios (operation / floor).
struct PairedCost {
    Cost floor;
    Cost operation;
    double ratio = 0;
};

// Runs `floor` then `operation`, `runs` times in turn, in this process.
template <typename Floor, typename Operation>
PairedCost MeasurePaired(Floor&& floor, Operation&& operation, int runs) {
    std::vector<Cost> floors;
    std::vector<Cost> operations;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        floors.push_back(CostOf(floor));
        operations.push_back(CostOf(operation));
        ratios.push_back(operations.back().ms / std::max(floors.back().ms, 1e-6));
    }
    return {MedianCost(floors), MedianCost(operations), Median(ratios)};
}

}  // namespace bench
