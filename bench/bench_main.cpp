// phonodex_bench: the speed and memory figures of Phonodex on large generated catalogues.
// Prints one line "name value" per figure, then one line "target_<name> ok|MISSED" per
// target. With --no-ui only the figures of the catalogue core are taken. The hidden flags
// --rss-child FILE [SAVED] and --ui-child MODE DIR LABEL run one measurement in a fresh
// process.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/catalogue_generator.h"
#include "bench/core_figures.h"
#include "bench/program_figures.h"
#include "bench/report.h"
#include "bench/storage_figures.h"
#include "bench/ui_figures.h"
#include "catalogue/catalogue_list.h"
#include "storage/catalogue_file.h"
#include "tests/support/plain_load_and_save.h"

namespace {

// The load, save and scaling comparisons take this run count; the one against the pipeline has its
// own, so either can change alone.
constexpr int kLoadSaveRuns = 7;
constexpr int kPipelineRuns = 7;

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The write may have gone no further than the stream's buffer, so the flush comes before the
    // verdict. A failed open or write leaves the stream in error, and the same test catches it.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

// mkdtemp writes the chosen name over the six X's, so it needs a writable, zero-terminated copy of
// the pattern. The caller owns the directory and removes it.
std::string MakeWorkDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "phonodex_bench.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    return name.data();
}

// The iterators read the stream's buffer directly and leave the stream's state alone, so an empty
// file gives an empty string, while a file that cannot be opened raises.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

// Replaces the file by the catalogue as the program saves it: loaded, then written back
// sorted; returns its bytes.
std::string SaveAsTheProgramDoes(const std::string& file) {
    catalogue::CatalogueList list;
    testing_support::LoadCatalogue(list, file);
    testing_support::SaveCatalogue(list, file);
    return ReadFile(file);
}

// The same unit as PeakRssMb, so that file sizes can be added to memory figures: 1,572,864 bytes
// give 1.5.
double MiB(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Writes the input files into dir before the first measurement, takes the figures, then states the
// targets. The one shape object is altered step by step, so what each GenerateCatalogue call
// produces depends on the assignments above it.
void Measure(const std::string& dir, bool with_ui) {
    bench::CatalogueShape shape;
    // As a file edited by hand has: neighbours whose entry keys are equal but for the case
    // of some letters (1,330 or so in a million lines).
    shape.case_variant_share = 0.00133;
    const std::string file_100k = dir + "/catalogue_100k.txt";
    const std::string file_200k = dir + "/catalogue_200k.txt";
    const std::string file_1m = dir + "/catalogue_1m.txt";
    const std::string sorted_1m = dir + "/catalogue_sorted_1m.txt";
    const std::string empty_file = dir + "/catalogue_empty.txt";
    // The shape still has its default of 100,000 entries here. The bytes are kept because their
    // size sets rss_budget_100k_mb further down.
    const std::string catalogue_100k = bench::GenerateCatalogue(shape);
    WriteFile(file_100k, catalogue_100k);
    shape.entries = 200'000;
    WriteFile(file_200k, bench::GenerateCatalogue(shape));
    shape.entries = 1'000'000;
    WriteFile(file_1m, bench::GenerateCatalogue(shape));
    // Saving rewrites a file in sorted order, so it is done on a copy: file_1m must keep its
    // generated order for LoadScaling, which sets it against the 100k file, also unsorted.
    std::filesystem::copy_file(file_1m, sorted_1m);
    const std::string catalogue_sorted_1m = SaveAsTheProgramDoes(sorted_1m);
    WriteFile(empty_file, "");
    // A line too short to hold a media code stops the grid refresh with the conversion
    // error, as the program must; the windows are measured without such lines.
    const std::string ui_file_100k = dir + "/catalogue_100k_ui.txt";
    const std::string ui_sorted_1m = dir + "/catalogue_sorted_1m_ui.txt";
    // The short lines are turned into long ones, so the number of odd lines stays the same: 20 and
    // 20 become 0 and 40. The addition must come first, or the short count would already be zero.
    shape.long_lines += shape.short_lines;
    shape.short_lines = 0;
    // The shape still asks for a million entries, so this file is generated before the count goes
    // back to 100,000. The save below is wanted for the sorted file it leaves; the bytes it
    // returns are dropped.
    WriteFile(ui_sorted_1m, bench::GenerateCatalogue(shape));
    SaveAsTheProgramDoes(ui_sorted_1m);
    shape.entries = 100'000;
    WriteFile(ui_file_100k, bench::GenerateCatalogue(shape));

    bench::Report report;
    const std::string saved = dir + "/saved.txt";
    // The three names stand for the yardstick, the operation held against it, and the ratio of the
    // two.
    report.Paired(
        "pipeline_100k_ms", "load_save_100k_ms", "ratio_load_save_vs_pipeline",
        bench::LoadSaveAgainstPipeline(file_100k, saved, dir + "/pipeline.txt", kPipelineRuns));
    // The base of this pair is the load and save of the 100k file, which already has its figure
    // above, so just the 200k time and the ratio are reported.
    const bench::PairedCost scaling_200k =
        bench::LoadSaveScaling(file_100k, file_200k, saved, kLoadSaveRuns);
    report.Figure("load_save_200k_ms", scaling_200k.operation);
    report.Figure("scaling_200k_vs_100k", scaling_200k.ratio);

    report.Figure("file_1m_mb", MiB(catalogue_sorted_1m.size()));
    report.Paired("read_1m_ms", "load_sorted_1m_ms", "ratio_load_sorted_vs_read_1m",
                  bench::LoadAgainstRead(sorted_1m, kLoadSaveRuns));
    report.Paired("durable_copy_1m_ms", "save_1m_ms", "ratio_save_vs_durable_copy_1m",
                  bench::SaveAgainstDurableCopy(sorted_1m, dir + "/saved_1m.txt", kLoadSaveRuns));
    report.Paired("load_100k_ms", "load_1m_ms", "scaling_1m_vs_100k",
                  bench::LoadScaling(file_100k, file_1m, kLoadSaveRuns));
    bench::MeasureStorage(report, sorted_1m);

    // The peak with an empty catalogue stands for the program itself, and each budget adds a
    // multiple of the file size to it. With a base of 10 MiB and a file of 50 MiB, the factor 1.5
    // allows 85 MiB.
    const double empty_mb = bench::ChildPeakRssMb(empty_file);
    report.Figure("peak_rss_empty_mb", empty_mb);
    report.Figure("peak_rss_load_100k_mb", bench::ChildPeakRssMb(file_100k));
    report.Figure("rss_budget_100k_mb", empty_mb + 4.0 * MiB(catalogue_100k.size()));
    report.Figure("peak_rss_sorted_1m_mb", bench::ChildPeakRssMb(sorted_1m));
    report.Figure("peak_rss_load_save_sorted_1m_mb",
                  bench::ChildPeakRssMb(sorted_1m, dir + "/rss_saved_1m.txt"));
    const double file_1m_mb = MiB(catalogue_sorted_1m.size());
    report.Figure("rss_budget_sorted_1m_mb", empty_mb + 1.5 * file_1m_mb);
    report.Figure("rss_budget_load_save_sorted_1m_mb", empty_mb + 1.2 * file_1m_mb);
    // Reported in every full run, though a target is held against it only when the windows are
    // measured.
    report.Figure("rss_budget_search_all_1m_mb", empty_mb + 3.0 * file_1m_mb);

    if (with_ui) {
        bench::MeasureProgram(report, dir, empty_file, ui_file_100k, ui_sorted_1m);
        bench::MeasureUi(report, dir, ui_file_100k, ui_sorted_1m);
        // Ratios refer to figures by name, here to pipeline_100k_ms from above, so they follow the
        // measurements.
        report.Ratio("ratio_search_all_vs_pipeline", "search_all_100k_ms", "pipeline_100k_ms");
        report.Ratio("ratio_search_all_again_vs_first_1m", "search_all_again_1m_ms",
                     "search_all_1m_ms");
    }

    // A limit is either a number or the name of a budget reported above. The scaling limits leave
    // some room over linear growth: 2.3 for twice the entries is 15% more, 11.0 for ten times the
    // entries is 10% more.
    report.Target("ratio_load_save_vs_pipeline", 0.5);
    report.Target("scaling_200k_vs_100k", 2.3);
    report.Target("peak_rss_load_100k_mb", "rss_budget_100k_mb");
    report.Target("ratio_load_sorted_vs_read_1m", 3.0);
    report.Target("ratio_save_vs_durable_copy_1m", 1.5);
    report.Target("scaling_1m_vs_100k", 11.0);
    report.Target("peak_rss_sorted_1m_mb", "rss_budget_sorted_1m_mb");
    report.Target("peak_rss_load_save_sorted_1m_mb", "rss_budget_load_save_sorted_1m_mb");
    if (with_ui) {
        report.Target("artist_keystroke_100k_ms", 5.0);
        report.Target("add_100k_ms", 10.0);
        report.Target("ratio_search_all_vs_pipeline", 1.0);
        report.Target("ratio_startup_sorted_1m_vs_empty", 1.3);
        report.Target("startup_sorted_1m_p90_vs_median", 1.5);
        report.Target("ratio_exit_sorted_1m_vs_dd", 1.4);
        report.Target("ratio_search_all_vs_floor_1m", 2.0);
        report.Target("ratio_search_all_again_vs_first_1m", 1.5);
        report.Target("artist_keystroke_1m_ms", 5.0);
        report.Target("open_view_1m_ms", 20.0);
        report.Target("peak_rss_search_all_1m_mb", "rss_budget_search_all_1m_mb");
    }
    report.PrintTargets();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The child modes come before the usage check and return without making a work directory. Each
    // needs its exact number of arguments; otherwise the call falls through to the usage message.
    if ((args.size() == 2 || args.size() == 3) && args[0] == "--rss-child") {
        return bench::RssChildMain(args[1], args.size() == 3 ? args[2] : "");
    }
    if (args.size() == 3 && args[0] == "--program-child") {
        return bench::ProgramChildMain(args[1], std::atoll(args[2].c_str()));
    }
    if (args.size() == 4 && args[0] == "--ui-child") {
        return bench::UiChildMain(args[1], args[2], args[3]);
    }
    // False only for a lone --no-ui, so the next test lets through that and an empty command line.
    // "--no-ui extra" leaves with_ui true with arguments present, and ends with code 2.
    const bool with_ui = !(args.size() == 1 && args[0] == "--no-ui");
    if (!args.empty() && with_ui) {
        std::fputs("usage: phonodex_bench [--no-ui]\n", stderr);
        return 2;
    }
#ifndef NDEBUG
    // Sent to standard error, so that standard output holds nothing but the result lines.
    std::fputs("phonodex_bench: built without NDEBUG; build in Release for true figures\n", stderr);
#endif
    // Declared outside the try so that the handler can remove the directory; while it is empty,
    // none was made.
    std::string dir;
    try {
        dir = MakeWorkDirectory();
        Measure(dir, with_ui);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "phonodex_bench: %s\n", error.what());
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
        return 1;
    }
    // Measure hands back no verdict, so once it completes the exit code is 0, whatever the target
    // lines say.
    std::filesystem::remove_all(dir);
    return 0;
}
