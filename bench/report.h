// The benchmark's output: one line "name value" per figure, printed as soon as it is
// taken ("name skipped" when a window or control it needs does not exist, "name failed"
// when taking it went wrong), and at the end one line "target_<name> ok" or
// "target_<name> MISSED" per target, or "target_<name> skipped" when its figure is missing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/timing.h"

namespace bench {

class Report {
public:
    // Prints and keeps the figure.
    void Figure(const std::string& name, double value);
    // Prints and keeps the cost's milliseconds as `name` (which ends in "_ms"), and prints its
    // page faults and system time beside: "<stem>_faults", "<stem>_sys_ms".
    void Figure(const std::string& name, const Cost& cost);
    // The floor's and the operation's costs, and the median of their pairs' ratios as
    // `ratio_name`.
    void Paired(const std::string& floor_name, const std::string& operation_name,
                const std::string& ratio_name, const PairedCost& paired);
    // Prints "name skipped" or "name failed"; the figure stays missing.
    void Skipped(const std::string& name);
    void Failed(const std::string& name);
    // Takes the figure from a child's output line "name value": a number, "skipped", or
    // anything else (or no line at all) as failed.
    void FromChild(const std::string& output, const std::string& name);

    // The figure, when it was taken.
    std::optional<double> Get(const std::string& name) const;

    // The figure numerator / denominator, skipped when either is missing.
    void Ratio(const std::string& name, const std::string& numerator,
               const std::string& denominator);

    // Adds the target: the figure is at most `limit`.
    void Target(const std::string& name, double limit);
    // The same with a limit that is itself a figure.
    void Target(const std::string& name, const std::string& limit_figure);

    // Prints one line per target, in the order they were added.
    void PrintTargets() const;

private:
    std::map<std::string, double> figures_;
    std::vector<std::pair<std::string, std::optional<double>>> targets_;
};

}  // namespace bench
