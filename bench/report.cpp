/*
 * Prints each figure as a "name value" line when it arrives and stores it by name, so that ratios
 * and targets can be worked out from earlier figures. Skipped and failed figures are printed but
 * not stored, and whatever depends on them comes out as skipped. Order therefore matters: Ratio
 * needs both its figures recorded before the call.
 */
#include "bench/report.h"

#include <cstdio>
#include <cstdlib>

#include "bench/child_process.h"

namespace bench {

void Report::Figure(const std::string& name, double value) {
    // A later figure of the same name replaces the earlier one.
    figures_[name] = value;
    std::printf("%s %.2f\n", name.c_str(), value);
    std::fflush(stdout);
}

void Report::Figure(const std::string& name, const Cost& cost) {
    Figure(name, cost.ms);
    // "load_ms" gives "load_faults" and "load_sys_ms"; a name without the ending is used whole.
    // These two are printed only, so Get does not find them.
    const std::string stem = name.size() > 3 && name.compare(name.size() - 3, 3, "_ms") == 0
                                 ? name.substr(0, name.size() - 3)
                                 : name;
    std::printf("%s_faults %.0f\n%s_sys_ms %.2f\n", stem.c_str(), cost.faults, stem.c_str(),
                cost.sys_ms);
}

void Report::Paired(const std::string& floor_name, const std::string& operation_name,
                    const std::string& ratio_name, const PairedCost& paired) {
    Figure(floor_name, paired.floor);
    Figure(operation_name, paired.operation);
    Figure(ratio_name, paired.ratio);
}

void Report::Skipped(const std::string& name) {
    std::printf("%s skipped\n", name.c_str());
    std::fflush(stdout);
}

void Report::Failed(const std::string& name) {
    std::printf("%s failed\n", name.c_str());
    std::fflush(stdout);
}

void Report::FromChild(const std::string& output, const std::string& name) {
    const std::string value = ValueOf(output, name);
    if (value == "skipped") {
        Skipped(name);
        return;
    }
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // Text left after the number, as in "12.5x", fails. Empty text needs its own test, since
    // strtod then stops at the terminating zero as if all had been read.
    if (value.empty() || *end != '\0') {
        Failed(name);
        return;
    }
    Figure(name, number);
}

std::optional<double> Report::Get(const std::string& name) const {
    const auto found = figures_.find(name);
    if (found == figures_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void Report::Ratio(const std::string& name, const std::string& numerator,
                   const std::string& denominator) {
    const std::optional<double> a = Get(numerator);
    const std::optional<double> b = Get(denominator);
    // A denominator of zero or less gives no usable ratio.
    if (!a || !b || *b <= 0.0) {
        Skipped(name);
        return;
    }
    Figure(name, *a / *b);
}

void Report::Target(const std::string& name, double limit) {
    targets_.emplace_back(name, limit);
}

void Report::Target(const std::string& name, const std::string& limit_figure) {
    // The limit is looked up now, so its figure must already be recorded, whereas the value of
    // name is looked up only in PrintTargets.
    targets_.emplace_back(name, Get(limit_figure));
}

void Report::PrintTargets() const {
    for (const auto& [name, limit] : targets_) {
        const std::optional<double> value = Get(name);
        // Reaching the limit exactly is ok. Unrounded values are compared, so 1.504 against 1.5 is
        // MISSED although it was printed as 1.50.
        const char* verdict = !value || !limit ? "skipped" : *value <= *limit ? "ok" : "MISSED";
        std::printf("target_%s %s\n", name.c_str(), verdict);
    }
    std::fflush(stdout);
}

}  // namespace bench
