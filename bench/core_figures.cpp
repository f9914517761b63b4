#include "core_figures.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <vector>

#include "catalogue_file.h"
#include "catalogue_list.h"
#include "child_process.h"
#include "timing.h"

namespace bench {

double LoadSaveMs(const std::string& input, const std::string& output, int runs) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        catalogue::CatalogueList list;
        samples.push_back(TimeMs([&] {
            catalogue::LoadCatalogue(list, input);
            catalogue::SaveCatalogue(list, output);
        }));
    }
    return Median(samples);
}

double PipelineMs(const std::string& input, const std::string& output, int runs) {
    const std::string command = "awk '!seen[substr($0,1,51)]++' " + ShellQuoted(input) +
                                " | LC_ALL=C sort -f -s > " + ShellQuoted(output);
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        int status = -1;
        samples.push_back(TimeMs([&] { status = RunShell(command).status; }));
        if (status != 0) {
            throw std::runtime_error("the awk | sort pipeline failed");
        }
    }
    return Median(samples);
}

double ChildPeakRssMb(const std::string& file) {
    const ChildResult child = RunSelf({"--rss-child", file});
    const std::string value = ValueOf(child.output, "peak_rss_mb");
    if (child.status != 0 || value.empty()) {
        throw std::runtime_error("the memory probe process failed");
    }
    return std::stod(value);
}

int RssChildMain(const std::string& file) {
    catalogue::CatalogueList list;
    try {
        catalogue::LoadCatalogue(list, file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "phonodex_bench: loading %s failed: %s\n", file.c_str(), error.what());
        return 1;
    }
    std::printf("peak_rss_mb %.2f\n", PeakRssMb());
    return 0;
}

}  // namespace bench
