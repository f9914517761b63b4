#include "app/system_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

#include "catalogue/windows1252.h"
#include "platform/guard.h"
#include "storage/storage.h"

namespace app {

namespace {

using namespace catalogue::literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the watcher writes to the event loop: a quit signal came, or only "are you there?".
constexpr char kSignalByte = 1;
constexpr char kKnockByte = 2;

// [0] is read by the event loop, [1] written by the watcher, never blocking.
int g_socket[2] = {-1, -1};

// Where the frame is: not yet made, running (a SystemSignals exists), or done.
enum FrameState : int { kNoFrame, kFrameLive, kFrameEnded };
std::atomic<int> g_frame{kNoFrame};
// How many frames have ended: a watch that began under one frame ends with it.
std::atomic<unsigned> g_frames_ended{0};
// A signal came that no event loop has read yet.
std::atomic<bool> g_pending{false};
// How many times the event loop has read what the watcher wrote.
std::atomic<unsigned> g_answers{0};
// True in the watcher while it holds the command gate.
thread_local bool t_holds_gate = false;
// True once the watcher has begun its save, after which it ends the process itself.
std::atomic<bool> g_watcher_saving{false};

// A save of last resort must end: should it never do so (an abort that came with the
// allocator's lock held), the process ends after this many seconds all the same.
constexpr unsigned kAbortSaveSeconds = 30;

sigset_t QuitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kQuitSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

void SetDisposition(int signal, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

void Write(char byte) {
    // When the socket is full (a burst of signals) the write fails, and one byte is enough.
    [[maybe_unused]] const ssize_t wrote = ::write(g_socket[1], &byte, 1);
}

// Reads every byte already waiting in the socket, without blocking; true when one of them
// stood for a signal.
bool Drain() {
    bool signalled = false;
    char bytes[64];
    for (ssize_t n; (n = ::recv(g_socket[0], bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            signalled = signalled || bytes[i] == kSignalByte;
        }
    }
    return signalled;
}

// Waits `time`, or less when a quit signal comes meanwhile; such a signal is handed to the
// event loop as the first was (it ends a box that the quit left open), until the frame is
// done.
void TakeSignalsFor(milliseconds time) {
    const sigset_t set = QuitSignalSet();
    const timespec wait{static_cast<time_t>(time.count() / 1000),
                        static_cast<long>(time.count() % 1000) * 1'000'000};
    if (::sigtimedwait(&set, nullptr, &wait) > 0 && g_frame.load() != kFrameEnded) {
        g_pending = true;
        Write(kSignalByte);
    }
}

// True once the frame that was there when `ended` was read has ended.
bool FrameGone(unsigned ended) {
    return g_frame.load() == kFrameEnded || g_frames_ended.load() != ended;
}

// The event loop has left the watcher unanswered for kStuckLoop. Takes the command gate,
// waiting as long as a command runs, and then, unless the loop answers after all, saves and
// ends the process with exit code 0. Returns when the loop answered or the frame ended.
void SaveIfStillStuck(unsigned ended) {
    const unsigned before = g_answers.load();
    while (!platform::TakeCommandGate(milliseconds(200))) {
        if (FrameGone(ended) || g_answers.load() != before) {
            return;
        }
        Write(kKnockByte);
    }
    t_holds_gate = true;
    // The loop may have been busy in a long command that has just ended.
    Write(kKnockByte);
    TakeSignalsFor(milliseconds(300));
    if (g_answers.load() == before && !FrameGone(ended) && g_frame.load() == kFrameLive) {
        g_watcher_saving = true;
        storage::RunSaveAtProcessExit();  // once only, and it raises nothing
        ::_exit(0);
    }
    t_holds_gate = false;
    platform::LetGoOfCommandGate();
}

// After a quit signal: knocks on the event loop every tenth of a second until the frame
// has ended, and saves from here when the loop stops answering.
void WatchTheShutdown() {
    const unsigned ended = g_frames_ended.load();
    auto last_answer = Clock::now();
    unsigned seen = g_answers.load();
    for (;;) {
        const int frame = g_frame.load();
        if (FrameGone(ended)) {
            return;
        }
        const unsigned answers = g_answers.load();
        if (frame == kNoFrame || answers != seen) {
            seen = answers;
            last_answer = Clock::now();
        } else if (Clock::now() - last_answer >= kStuckLoop) {
            SaveIfStillStuck(ended);
            seen = g_answers.load();
            last_answer = Clock::now();
        }
        Write(kKnockByte);
        TakeSignalsFor(milliseconds(100));
    }
}

void WatchSignals() {
    const sigset_t set = QuitSignalSet();
    for (;;) {
        int signal = 0;
        if (::sigwait(&set, &signal) != 0 || g_frame.load() == kFrameEnded) {
            continue;  // once the frame is done, the signals change nothing
        }
        g_pending = true;
        Write(kSignalByte);
        WatchTheShutdown();
    }
}

void SaveBeforeAbort(int) {
    const int saved_errno = errno;
    ::alarm(kAbortSaveSeconds);
    SaveBetweenCommands(kStuckLoop);
    errno = saved_errno;
    // On return, abort() ends the program with the signal's default action.
}

// The warnings of Qt's Wayland plugin after which it calls _exit(1): the connection to
// the compositor broke, or failed otherwise (platform/README.md lists it with Qt's others).
bool EndsTheWaylandConnection(QtMsgType type, const QString& text) {
    return type == QtWarningMsg &&
           (text.startsWith(QLatin1String("The Wayland connection broke")) ||
            text.startsWith(QLatin1String("The Wayland connection experienced a fatal error")));
}

QtMessageHandler g_previous_handler = nullptr;

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    g_previous_handler(type, context, text);
    if (EndsTheWaylandConnection(type, text)) {
        SaveBetweenCommands(kStuckLoop);
    }
}

}  // namespace

void IgnoreWriteSignals() {
    for (int signal : {SIGXFSZ, SIGPIPE}) {
        SetDisposition(signal, SIG_IGN);
    }
}

void TakeQuitSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_socket) != 0) {
            return;  // the signals keep their default action
        }
        ::fcntl(g_socket[1], F_SETFL, O_NONBLOCK);
        const sigset_t set = QuitSignalSet();
        sigset_t previous;
        ::pthread_sigmask(SIG_BLOCK, &set, &previous);
        try {
            std::thread(WatchSignals).detach();
        } catch (...) {
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        }
    });
}

void SaveBeforeQtEndsTheProgram() {
    if (g_previous_handler == nullptr) {
        g_previous_handler = qInstallMessageHandler(HandleMessage);
        SetDisposition(SIGABRT, SaveBeforeAbort, SA_RESETHAND);
        storage::RunExitSaveThrough([] { return SaveBetweenCommands(kStuckLoop); });
    }
}

bool SaveBetweenCommands(std::chrono::milliseconds patience) noexcept {
    if (t_holds_gate || platform::InsideCommand()) {
        return storage::RunSaveAtProcessExit();
    }
    // The watcher's save is under way: it ends the process once the catalogue is written,
    // which an end from here must not cut short.
    while (g_watcher_saving.load()) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    if (!platform::TakeCommandGate(patience)) {
        storage::TellOnStandardError(
            {"Phonodex s'est arrêté avant la fin normale. Le catalogue "
             "n'a pas été enregistré : une commande était en cours."_cp1252});
        return false;
    }
    const bool saved = storage::RunSaveAtProcessExit();
    platform::LetGoOfCommandGate();
    return saved;
}

SystemSignals::SystemSignals(QObject* parent) : QObject(parent) {
    TakeQuitSignals();
    if (g_socket[0] < 0) {
        return;
    }
    Drain();  // what an earlier run of the frame left behind
    notifier_ = new QSocketNotifier(g_socket[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SystemSignals::OnSignal);
    g_frame = kFrameLive;
    requested_ = g_pending.exchange(false);
    QCoreApplication::instance()->installEventFilter(this);
}

SystemSignals::~SystemSignals() {
    g_frame = kFrameEnded;
    ++g_frames_ended;
    g_pending = false;
}

bool SystemSignals::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        Request();
        return true;
    }
    return false;
}

void SystemSignals::OnSignal() {
    const bool signalled = Drain();
    ++g_answers;
    if (signalled) {
        g_pending = false;
        Request();
    }
}

void SystemSignals::Request() {
    requested_ = true;
    emit quitRequested();
}

}  // namespace app
