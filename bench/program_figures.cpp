/*
 * Measures the start and close of the program by running the benchmark itself as a child, round
 * after round, on three catalogues. MeasureProgram prepares the display and copies the catalogue
 * into place, and RunProgram starts the child with the time of its exec as an argument. In the
 * child, ProgramChildMain keeps that time in g_exec_ns, and FirstPaint prints the start time and
 * the moment of closing, then closes the window. The parent parses those lines and subtracts the
 * moment of closing from its own clock at the child's end, so both processes must read the same
 * clock.
 */
#include "bench/program_figures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/application.h"
#include "bench/child_process.h"
#include "bench/timing.h"
#include "platform/message_boxes.h"
#include "storage/catalogue_file.h"
#include "ui/Unit1.h"

namespace bench {

namespace {

constexpr int kRounds = 15;

// The steady clock on Linux has one origin for all processes of a machine, so values taken in the
// parent and in the child can be subtracted.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// An X server of the benchmark's own, for as long as it lives; Display() is empty when none
// could be started.
class XServer {
public:
    // With -displayfd the server picks a free display number itself and writes it to the pipe once
    // it is ready, so reading the number is also the wait for its start: "99" and a newline give
    // ":99".
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // The write end stays open across the exec, since pipe() sets no close-on-exec flag,
            // and Xvfb is told its number as text.
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        // Ends at the newline, after 10 seconds without a byte, or at the end of the pipe when
        // Xvfb is absent or dies. That last case shows only because the parent has closed its own
        // write end.
        while (::poll(&wait, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~XServer() {
        // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// One run of the program child: the steady clock at its start, and at its end.
struct ProgramRun {
    std::string output;
    int status = -1;
    std::int64_t started_ns = 0;
    std::int64_t ended_ns = 0;
};

// Starts the benchmark as a program child in `dir`, the clock read in the child just before
// its exec, and waits for its end.
ProgramRun RunProgram(const std::string& self, const std::string& dir) {
    // `out` carries the child's standard output, `clock_pipe` the one start time.
    int out[2];
    int clock_pipe[2];
    if (::pipe(out) != 0 || ::pipe(clock_pipe) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    // The start time goes in an argument written after the fork, so the fork's own cost of
    // copying this process's mappings is not counted.
    std::string stamp(20, '0');
    std::vector<std::string> argv_text{self, "--program-child", dir, stamp};
    // These pointers lead into the strings of argv_text, which must not be changed in length or
    // moved until the exec.
    std::vector<char*> argv;
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // Looked up before the fork, so that the child only has to overwrite digits in place between
    // reading the clock and the exec.
    char* const digits = argv[3];
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start a process");
    }
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::close(clock_pipe[0]);
        std::int64_t now = NowNs();
        (void)!::write(clock_pipe[1], &now, sizeof now);
        ::close(clock_pipe[1]);
        // Fills from the right, so 1234 becomes sixteen zeros and then 1234. A 64-bit count has at
        // most 19 digits, so 20 places hold it.
        for (int i = 19; i >= 0; --i, now /= 10) {
            digits[i] = static_cast<char>('0' + now % 10);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(clock_pipe[1]);
    ProgramRun run;
    // Blocks until the child has written its time. If the child ended without writing, the read
    // comes up short and the start stays 0.
    if (::read(clock_pipe[0], &run.started_ns, sizeof run.started_ns) != sizeof run.started_ns) {
        run.started_ns = 0;
    }
    ::close(clock_pipe[0]);
    ChildResult child = ReadAndWait(pid, out[0]);
    run.ended_ns = NowNs();
    run.output = std::move(child.output);
    run.status = child.status;
    return run;
}

// The value at the given share of the sorted samples (nearest rank).
double Quantile(std::vector<double> samples, double share) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    // With 15 samples a share of 0.9 gives 13.5, rounded up to rank 14, the second largest; a
    // share of 1.0 gives the largest.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

// Answers every box at once (Yes to a confirmation).
class QuietDialogs : public platform::DialogService {
public:
    platform::Answer ShowMessage(platform::MessageKind kind, const QString& text) override {
        std::fprintf(stderr, "phonodex_bench: box: %s\n", text.toLocal8Bit().constData());
        return kind == platform::MessageKind::Confirmation ? platform::Answer::Yes
                                                           : platform::Answer::Ok;
    }
    void ShowErrorBox(const QString& text) override { ShowMessage({}, text); }
    void ShowApplicationError(const QString& text) override { ShowMessage({}, text); }
};

// A global because the Qt startup routine that installs the filter takes no arguments; set before
// app::Main runs.
std::int64_t g_exec_ns = 0;

// Watches the main window's first paint: once it is on the screen, prints the start's time
// and closes the window.
class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sits on the application and so sees events of all its objects. A paint of any
        // widget inside Form1 counts, and isWidgetType makes the cast valid.
        if (!seen_ && event->type() == QEvent::Paint && Form1 != nullptr &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == Form1) {
            // Set at once, so further paints before the timer fires do not queue a second report.
            seen_ = true;
            // The paint is flushed to the screen before the loop runs the next timer.
            QTimer::singleShot(0, [] {
                std::printf("startup_ms %.3f\n", static_cast<double>(NowNs() - g_exec_ns) / 1e6);
                std::printf("closing_ns %lld\n", static_cast<long long>(NowNs()));
                // Output to a pipe is buffered, so it is pushed out before the close begins.
                std::fflush(stdout);
                Form1->close();
            });
        }
        // Passes the event on; the filter runs before the widget has painted, hence the timer
        // above.
        return false;
    }

private:
    bool seen_ = false;
};

void WatchFirstPaint() {
    qApp->installEventFilter(new FirstPaint(qApp));
}

}  // namespace

// The alarm ends a child that hangs after 120 seconds, so the parent does not wait for ever.
int ProgramChildMain(const std::string& dir, std::int64_t exec_ns) {
    if (::chdir(dir.c_str()) != 0) {
        return 1;
    }
    ::alarm(120);
    g_exec_ns = exec_ns;
    // Static, so the pointer handed over stays valid until the process exits.
    static QuietDialogs dialogs;
    platform::SetDialogService(&dialogs);
    // Must be registered before app::Main creates the application, since Qt calls such routines
    // while setting it up.
    qAddPreRoutine(WatchFirstPaint);
    char name[] = "phonodex";
    char* argv[] = {name, nullptr};
    return app::Main(1, argv);
}

void MeasureProgram(Report& report, const std::string& workdir, const std::string& empty_file,
                    const std::string& file_100k, const std::string& sorted_file_1m) {
    // Lives to the end of the function, so the server outlasts the children that draw on it.
    const XServer x;
    if (!x.Display().empty()) {
        ::setenv("DISPLAY", x.Display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    report.Figure("program_platform_xvfb", x.Display().empty() ? 0 : 1);
    const std::string self = SelfPath();
    // The empty catalogue must stay first: its start in a round divides the other starts of that
    // round.
    const std::vector<std::pair<std::string, std::string>> catalogues = {
        {"empty", empty_file}, {"100k", file_100k}, {"sorted_1m", sorted_file_1m}};
    std::map<std::string, std::vector<double>> starts;
    std::map<std::string, std::vector<double>> ratios;
    std::vector<double> exits;
    std::vector<double> dds;
    std::vector<double> exit_ratios;
    bool failed = false;
    // One start of each catalogue per round, so a slow spell of the machine tends to touch both
    // sides of a ratio.
    for (int round = 0; round < kRounds && !failed; ++round) {
        double empty_ms = 0;
        for (const auto& [label, file] : catalogues) {
            const std::filesystem::path dir = std::filesystem::path(workdir) / ("program_" + label);
            std::filesystem::create_directories(dir);
            // Copied anew before each start, since the program may have saved over the file when
            // it last closed.
            std::filesystem::copy_file(file, dir / storage::kCatalogueFileName,
                                       std::filesystem::copy_options::overwrite_existing);
            const ProgramRun run = RunProgram(self, dir.string());
            char* end = nullptr;
            const std::string start_text = ValueOf(run.output, "startup_ms");
            const double start_ms = std::strtod(start_text.c_str(), &end);
            const long long closing = std::atoll(ValueOf(run.output, "closing_ns").c_str());
            // strtod must have used the whole text, and atoll gives 0 for a missing closing_ns
            // line, so 0 counts as a failure.
            if (run.status != 0 || start_text.empty() || *end != '\0' || closing == 0) {
                std::fprintf(stderr, "phonodex_bench: the program on %s ended with status %d\n",
                             label.c_str(), run.status);
                failed = true;
                break;
            }
            starts[label].push_back(start_ms);
            if (label == "empty") {
                empty_ms = start_ms;
            } else {
                ratios[label].push_back(start_ms / empty_ms);
            }
            if (label == "sorted_1m") {
                // Runs from just before the window's close until the parent has seen the child
                // end, so the save at exit is included.
                const double exit_ms = static_cast<double>(run.ended_ns - closing) / 1e6;
                const std::string copy = (dir / "dd_copy.txt").string();
                // The copy goes to the directory the program saved in, and conv=fsync puts the
                // flush inside the timed span.
                const double dd_ms = TimeMs([&] {
                    RunShell("dd if=" + ShellQuoted(file) + " of=" + ShellQuoted(copy) +
                             " bs=1M conv=fsync status=none");
                });
                std::filesystem::remove(copy);
                exits.push_back(exit_ms);
                dds.push_back(dd_ms);
                exit_ratios.push_back(exit_ms / std::max(dd_ms, 1e-6));
            }
        }
    }
    for (const auto& [label, file] : catalogues) {
        const std::string name = "startup_" + label + "_ms";
        // One failed run fails all the starts, even those that already have samples.
        if (failed) {
            report.Failed(name);
            continue;
        }
        report.Figure(name, Median(starts[label]));
        if (label != "empty") {
            report.Figure("ratio_startup_" + label + "_vs_empty", Median(ratios[label]));
        }
    }
    if (failed) {
        report.Failed("exit_sorted_1m_ms");
        return;
    }
    // A reference into a std::map stays valid when other keys are looked up or added later.
    const std::vector<double>& big = starts["sorted_1m"];
    report.Figure("startup_sorted_1m_p90_vs_median", Quantile(big, 0.9) / Median(big));
    report.Figure("startup_sorted_1m_max_ms", Quantile(big, 1.0));
    // The same spread of the empty starts of the same rounds: what the machine itself adds to
    // a start now and then, with no file to read.
    const std::vector<double>& empty = starts["empty"];
    report.Figure("startup_empty_p90_vs_median", Quantile(empty, 0.9) / Median(empty));
    report.Figure("exit_sorted_1m_ms", Median(exits));
    report.Figure("dd_fsync_1m_ms", Median(dds));
    report.Figure("ratio_exit_sorted_1m_vs_dd", Median(exit_ratios));
}

}  // namespace bench
