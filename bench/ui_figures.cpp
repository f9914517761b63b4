#include "bench/ui_figures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include "app/application.h"
#include "bench/child_process.h"
#include "bench/timing.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/collation.h"
#include "catalogue/text.h"
#include "platform/guarded_application.h"
#include "platform/message_boxes.h"
#include "platform/text_bridge.h"
#include "storage/catalogue_file.h"
#include "ui/Unit1.h"
#include "ui/Unit4.h"

namespace bench {

namespace {

using catalogue::Text;

constexpr int kSearchRuns = 3;
constexpr std::size_t kKeystrokes = 41;
constexpr int kAdds = 41;
constexpr int kOpenings = 5;

// Answers every box at once (Yes to a confirmation) and notes the first few on standard
// error, so a figure that went through an unexpected box can be told.
class SilentDialogs : public platform::DialogService {
public:
    SilentDialogs() { platform::SetDialogService(this); }
    ~SilentDialogs() override { platform::SetDialogService(nullptr); }
    SilentDialogs(const SilentDialogs&) = delete;
    SilentDialogs& operator=(const SilentDialogs&) = delete;

    platform::Answer ShowMessage(platform::MessageKind kind, const QString& text) override {
        Note(text);
        return kind == platform::MessageKind::Confirmation ? platform::Answer::Yes
                                                           : platform::Answer::Ok;
    }
    void ShowErrorBox(const QString& text) override { Note(text); }
    void ShowApplicationError(const QString& text) override { Note(text); }

private:
    void Note(const QString& text) {
        if (++shown_ <= 3) {
            std::fprintf(stderr, "phonodex_bench: box: %s\n", text.toLocal8Bit().constData());
        }
    }
    int shown_ = 0;
};

// The control of that name that belongs to the window itself (not to a window within it).
template <typename Control>
Control* FindControl(QWidget* window, const char* name) {
    if (!window) {
        return nullptr;
    }
    for (Control* control : window->findChildren<Control*>(QString::fromLatin1(name))) {
        if (control->window() == window) {
            return control;
        }
    }
    return nullptr;
}

// Runs every pending event, posted events included.
void Settle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs events until the window is exposed; false when it is not within `timeout_ms`.
bool WaitExposed(QWidget* window, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void HidePopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->hide();
    }
}

void PrintFigure(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
}
// The cost's milliseconds as `name` ("<stem>_ms"), with "<stem>_faults" and "<stem>_sys_ms".
void PrintCost(const std::string& name, const Cost& cost) {
    const std::string stem = name.substr(0, name.size() - 3);
    PrintFigure(name.c_str(), cost.ms);
    std::printf("%s_faults %.0f\n%s_sys_ms %.3f\n", stem.c_str(), cost.faults, stem.c_str(),
                cost.sys_ms);
}
void PrintSkipped(const char* name) {
    std::printf("%s skipped\n", name);
}

// Up to `count` distinct artists spread over the catalogue, as the artist combo shows them,
// each at least two bytes long and ending in a letter or digit from a to z, A to Z, 0 to 9,
// so that its last character can be typed as one key.
std::vector<Text> SampleArtists(const catalogue::CatalogueList& list, std::size_t count) {
    std::vector<Text> artists;
    std::set<Text> seen;
    const std::size_t n = list.Count();
    for (std::size_t i = 0; i < count && n > 0; ++i) {
        for (std::size_t at = i * n / count; at < n; ++at) {
            const Text artist = catalogue::RightTrim(catalogue::ArtistField(list.Get(at)));
            const char last = artist.empty() ? '\0' : artist.back();
            const bool typeable = (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z') ||
                                  (last >= '0' && last <= '9');
            if (artist.size() >= 2 && typeable && seen.insert(artist).second) {
                artists.push_back(artist);
                break;
            }
        }
    }
    return artists;
}

// One typed character in the artist combo, its change reaction included: for each sampled
// artist the combo holds all of its name but the last character (set by the program,
// which runs no reaction), and the last one is typed.
void MeasureKeystroke(const std::string& label) {
    const std::string name = "artist_keystroke_" + label + "_ms";
    const char* figure = name.c_str();
    auto* combo = FindControl<QComboBox>(Form1, "ComboBox1");
    if (!combo || !combo->lineEdit()) {
        PrintSkipped(figure);
        return;
    }
    QLineEdit* edit = combo->lineEdit();
    const std::vector<Text> artists = SampleArtists(Form1->Catalogue(), kKeystrokes);
    if (artists.empty()) {
        std::fprintf(stderr, "phonodex_bench: the main window holds no artist\n");
        return;
    }
    Form1->activateWindow();
    combo->setFocus();
    Settle();
    std::vector<double> samples;
    int unexpected = 0;
    for (const Text& artist : artists) {
        HidePopups();
        edit->setText(platform::ToQt(std::string_view(artist).substr(0, artist.size() - 1)));
        edit->end(false);
        Settle();
        samples.push_back(TimeMs([&] {
            QTest::keyClick(edit, artist.back());
            Settle();
        }));
        if (!edit->text().startsWith(platform::ToQt(artist))) {
            ++unexpected;
        }
    }
    HidePopups();
    if (unexpected > 0) {
        std::fprintf(stderr, "phonodex_bench: %d keystrokes did not give the typed artist\n",
                     unexpected);
    }
    PrintFigure(figure, Median(samples));
}

// One Add: the four fields filled by the program, then a click on "Ajouter" with its
// refreshes. Half of the adds bring a new artist, half a new album of a known artist.
void MeasureAdd(const std::string& label) {
    const std::string name = "add_" + label + "_ms";
    const char* figure = name.c_str();
    auto* artist = FindControl<QComboBox>(Form1, "ComboBox1");
    auto* album = FindControl<QComboBox>(Form1, "ComboBox3");
    auto* year = FindControl<QLineEdit>(Form1, "Edit2");
    auto* medium = FindControl<QComboBox>(Form1, "ComboBox2");
    auto* add = FindControl<QAbstractButton>(Form1, "Button1");
    if (!artist || !album || !year || !medium || !add || !artist->isEditable() ||
        !album->isEditable()) {
        PrintSkipped(figure);
        return;
    }
    const std::vector<Text> known = SampleArtists(Form1->Catalogue(), kAdds / 2 + 1);
    std::vector<double> samples;
    int refused = 0;
    for (int i = 0; i < kAdds; ++i) {
        const auto half = static_cast<std::size_t>(i / 2);
        const Text artist_text = i % 2 == 0 && half < known.size()
                                     ? known[half]
                                     : "ARTISTE NOUVEAU " + std::to_string(i);
        artist->setEditText(platform::ToQt(artist_text));
        album->setEditText(QStringLiteral("ALBUM DE MESURE %1").arg(i));
        year->setText(QStringLiteral("1999"));
        medium->setCurrentIndex(medium->count() > 0 ? i % medium->count() : -1);
        Settle();
        const std::size_t before = Form1->Catalogue().Count();
        const double ms = TimeMs([&] {
            QTest::mouseClick(add, Qt::LeftButton);
            Settle();
        });
        if (Form1->Catalogue().Count() == before + 1) {
            samples.push_back(ms);
        } else {
            ++refused;
        }
    }
    if (refused > 0) {
        std::fprintf(stderr, "phonodex_bench: %d of %d adds did not add a line\n", refused, kAdds);
    }
    if (!samples.empty()) {
        PrintFigure(figure, Median(samples));
    }
}

// Selects only row 0 ("Toutes") of the year list.
bool SelectAllYears(QAbstractItemView* years) {
    QAbstractItemModel* model = years->model();
    if (!model || model->rowCount() == 0 || !years->selectionModel()) {
        return false;
    }
    const QModelIndex first = model->index(0, 0);
    if (first.data().toString() != QStringLiteral("Toutes")) {
        std::fprintf(stderr, "phonodex_bench: row 0 of ListBox3 is not \"Toutes\"\n");
    }
    years->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
    years->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    return true;
}

// The floor of a search over everything: one pass over the search source writing a
// reference per line into fresh memory of the kind the result list takes, then a stable
// sort of those references by artist run (neighbours whose artist fields rank equal) and
// year, each run counted into year order (the cheapest stable sort of a few years): what any
// search that lists the whole catalogue in result order does at least.
void SearchFloor(const catalogue::CatalogueList& source) {
    std::vector<std::string_view> references;
    references.reserve(source.Count());
    for (const std::string_view line : source.Lines()) {
        references.push_back(line);
    }
    const auto artist = [](std::string_view line) {
        return catalogue::ReadField(line, catalogue::kEntryLine.artist);
    };
    const auto year_of = [](std::string_view line) {
        int year = 0;
        for (const char c : catalogue::ReadField(line, catalogue::kEntryLine.year)) {
            year = year * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
        }
        return year;
    };
    std::vector<int> years;
    std::vector<std::uint32_t> count;
    std::vector<std::string_view> sorted;
    for (auto run = references.begin(); run != references.end();) {
        const std::string_view first = artist(*run);
        years.assign(1, year_of(*run));
        auto end = run + 1;
        for (; end != references.end() &&
               (artist(*end) == first || catalogue::CompareText(artist(*end), first) == 0);
             ++end) {
            years.push_back(year_of(*end));
        }
        const auto [low, high] = std::minmax_element(years.begin(), years.end());
        count.assign(static_cast<std::size_t>(*high - *low) + 2, 0);
        for (const int year : years) {
            ++count[static_cast<std::size_t>(year - *low) + 1];
        }
        std::partial_sum(count.begin(), count.end(), count.begin());
        sorted.resize(years.size());
        for (std::size_t i = 0; i < years.size(); ++i) {
            sorted[count[static_cast<std::size_t>(years[i] - *low)]++] =
                run[static_cast<std::ptrdiff_t>(i)];
        }
        std::copy(sorted.begin(), sorted.end(), run);
        run = end;
    }
}

// The opening of the search view without its modal loop, then two searches over
// everything ("TOUS", "Tous", "Toutes"), each with the refresh of the result grid, the
// first one right after its floor (SearchFloor), and the peak memory of the process after
// the first.
void MeasureSearch(const std::string& label) {
    const std::string open_name = "open_view_" + label + "_ms";
    const std::string search_names[] = {"search_all_" + label + "_ms",
                                        "search_all_again_" + label + "_ms"};
    const std::string rss_name = "peak_rss_search_all_" + label + "_mb";
    const std::string floor_name = "search_floor_" + label + "_ms";
    const std::string ratio_name = "ratio_search_all_vs_floor_" + label;
    const char* open_figure = open_name.c_str();
    const char* search_figures[] = {search_names[0].c_str(), search_names[1].c_str()};
    if (!Form4) {
        PrintSkipped(open_figure);
        for (const char* figure : search_figures) {
            PrintSkipped(figure);
        }
        return;
    }
    std::vector<double> openings;
    try {
        for (int i = 0; i < kOpenings; ++i) {
            openings.push_back(TimeMs([] {
                Form4->PrepareOpening(Form1->Catalogue());
                Settle();
            }));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "phonodex_bench: opening the search view failed: %s\n", error.what());
        return;
    }
    PrintFigure(open_figure, Median(openings));

    auto* search = FindControl<QAbstractButton>(Form4, "Button1");
    auto* years = FindControl<QAbstractItemView>(Form4, "ListBox3");
    Form4->show();
    if (!search || !years || !WaitExposed(Form4, 10000) || !SelectAllYears(years)) {
        for (const char* figure : search_figures) {
            PrintSkipped(figure);
        }
        return;
    }
    for (const char* figure : search_figures) {
        SelectAllYears(years);
        Settle();
        Cost floor;
        if (figure == search_figures[0]) {
            floor = CostOf([] { SearchFloor(Form1->Catalogue()); });
            PrintCost(floor_name, floor);
        }
        const Cost cost = CostOf([&] {
            QTest::mouseClick(search, Qt::LeftButton);
            Settle();
        });
        PrintCost(figure, cost);
        if (figure == search_figures[0]) {
            PrintFigure(rss_name.c_str(), PeakRssMb());
            PrintFigure(ratio_name.c_str(), cost.ms / std::max(floor.ms, 1e-6));
        }
    }
    Form4->hide();
}

// A fresh directory holding a copy of `source` as liste_cd.txt.
std::string PrepareDirectory(const std::string& workdir, const std::string& name,
                             const std::string& source) {
    const std::filesystem::path dir = std::filesystem::path(workdir) / name;
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(source, dir / storage::kCatalogueFileName,
                               std::filesystem::copy_options::overwrite_existing);
    return dir.string();
}

// Runs `runs` children of `mode` and reports the median of each figure, renamed by
// `names` (child's name to report's name). A figure that any child skipped is skipped; one
// that a child did not give is failed.
void RunChildren(Report& report, const std::string& workdir, const std::string& mode,
                 const std::string& label, const std::string& file, int runs,
                 const std::vector<std::pair<std::string, std::string>>& names) {
    std::map<std::string, std::vector<double>> samples;
    std::set<std::string> skipped;
    std::set<std::string> failed;
    for (int i = 0; i < runs; ++i) {
        const std::string dir = PrepareDirectory(workdir, "ui_" + mode + "_" + label, file);
        const ChildResult child = RunSelf({"--ui-child", mode, dir, label});
        if (child.status != 0) {
            std::fprintf(stderr, "phonodex_bench: the %s process ended with status %d\n",
                         mode.c_str(), child.status);
        }
        for (const auto& [child_name, name] : names) {
            const std::string value = ValueOf(child.output, child_name);
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            if (value == "skipped") {
                skipped.insert(name);
            } else if (value.empty() || *end != '\0') {
                failed.insert(name);
            } else {
                samples[name].push_back(number);
            }
        }
    }
    for (const auto& [child_name, name] : names) {
        if (skipped.count(name) > 0) {
            report.Skipped(name);
        } else if (failed.count(name) > 0) {
            report.Failed(name);
        } else {
            report.Figure(name, Median(samples[name]));
        }
    }
}

}  // namespace

void MeasureUi(Report& report, const std::string& workdir, const std::string& file_100k,
               const std::string& sorted_file_1m) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = workdir + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    for (const char* label : {"100k", "1m"}) {
        const std::string size = label;
        const std::string& file = size == "100k" ? file_100k : sorted_file_1m;
        RunChildren(report, workdir, "keystroke", size, file, 1,
                    {{"artist_keystroke_" + size + "_ms", "artist_keystroke_" + size + "_ms"}});
        if (size == "100k") {
            RunChildren(report, workdir, "add", size, file, 1, {{"add_100k_ms", "add_100k_ms"}});
        }
        const std::vector<std::pair<std::string, std::string>> search = {
            {"search_all_" + size + "_ms", "search_all_" + size + "_ms"},
            {"search_all_again_" + size + "_ms", "search_all_again_" + size + "_ms"},
            {"open_view_" + size + "_ms", "open_view_" + size + "_ms"},
            {"peak_rss_search_all_" + size + "_mb", "peak_rss_search_all_" + size + "_mb"}};
        std::vector<std::pair<std::string, std::string>> names = search;
        names.push_back({"search_floor_" + size + "_ms", "search_floor_" + size + "_ms"});
        for (const std::string& stem : {"search_floor_" + size, "search_all_" + size}) {
            names.push_back({stem + "_faults", stem + "_faults"});
            names.push_back({stem + "_sys_ms", stem + "_sys_ms"});
        }
        names.push_back({"ratio_search_all_vs_floor_" + size, "ratio_search_all_vs_floor_" + size});
        RunChildren(report, workdir, "search", size, file, kSearchRuns, names);
    }
}

int UiChildMain(const std::string& mode, const std::string& dir, const std::string& label) {
    if (::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "phonodex_bench: cannot enter %s\n", dir.c_str());
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::alarm(300);  // a box or loop that never ends must not hold the benchmark
    SilentDialogs dialogs;
    int argc = 1;
    char name[] = "phonodex";
    char* argv[] = {name, nullptr};

    const Cost usage_at_start = UsageSoFar();
    const Clock::time_point start = Clock::now();
    platform::GuardedApplication application(argc, argv);
    app::SetUpApplication(application);
    app::CreateWindows();
    Form1->show();
    const bool exposed = WaitExposed(Form1, 10000);
    const double startup_ms = MillisecondsSince(start);
    const Cost usage_at_window = UsageSoFar();
    if (!exposed) {
        std::fprintf(stderr, "phonodex_bench: the main window was never exposed\n");
        app::DestroyWindows();
        return 1;
    }
    Settle();
    if (mode == "startup") {
        PrintCost("startup_ms", {startup_ms, usage_at_window.faults - usage_at_start.faults,
                                 usage_at_window.sys_ms - usage_at_start.sys_ms});
    } else if (mode == "keystroke") {
        MeasureKeystroke(label);
    } else if (mode == "add") {
        MeasureAdd(label);
    } else if (mode == "search") {
        MeasureSearch(label);
    }
    std::fflush(stdout);
    app::DestroyWindows();
    return 0;
}

}  // namespace bench
