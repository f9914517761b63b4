// Quitting through the system, and the save when Qt ends the program itself.
//
// SIGTERM, SIGINT and SIGHUP, and the session manager at logout, end the event loop as
// closing the main window does, so the catalogue is saved. The three signals are blocked in
// every thread and taken by a watcher thread of their own (sigwait), which asks the event
// loop to quit through a socket. When the event loop does not answer for a few seconds (it
// is stuck, in Qt's accessibility code for one), the watcher saves the catalogue itself, by
// the rules of the normal exit, and ends the process with exit code 0. It saves only while
// it holds the command gate (platform/guard.h): no command changes the list then, and none
// starts. A command that does not end keeps the save waiting: the list is never saved in
// the middle of a command. Once taken, the signals stay taken until the process ends: one
// that comes during or after the save neither breaks the save nor kills the program.
//
// The session manager's quit reaches the application as a quit event, on which Qt would
// first close every window itself: the about window refuses that, so the quit would be
// dropped, and an open box would end as if the user had closed it. That event is taken here
// instead and handled like the signals.
#pragma once

#include <QObject>
#include <chrono>

class QSocketNotifier;

namespace app {

// How long the event loop may leave a quit request or an end of the program unanswered
// before it counts as stuck.
inline constexpr std::chrono::milliseconds kStuckLoop{3000};

// Ignores, from now until the process ends, the signals that a failed write sends: SIGXFSZ
// (a file-size limit reached), so that the write fails with EFBIG and the save reports a
// full disk instead of the program being killed halfway, and SIGPIPE (a connection to a
// display that has gone), so that the write fails instead. Call it first thing in main.
void IgnoreWriteSignals();

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and starts the watcher thread
// that takes them, once per process. Call it first thing in main, before any other thread
// exists: the threads started later (Qt's own) inherit the block. A signal taken before a
// SystemSignals exists quits the frame as soon as it exists.
void TakeQuitSignals();

// Makes every way in which Qt ends the program run the save armed for the process's exit
// first, once:
// - an abort (qFatal, a warning made fatal by QT_FATAL_WARNINGS or QT_FATAL_CRITICALS, any
//   abort()): a SIGABRT handler, since an abort runs no exit handler;
// - the broken connection to a Wayland compositor, after which Qt's Wayland plugin calls
//   _exit(1), which runs no exit handler either: the plugin's warning about it, seen by the
//   message handler;
// - exit(), as when the X11 connection breaks: the exit handler of the armed save itself,
//   which runs the save through SaveBetweenCommands.
// A save from another thread than the UI thread waits a few seconds at most for a running
// command to end, and is not run when it does not. Call it first thing in main.
void SaveBeforeQtEndsTheProgram();

// Runs the save armed for the process's exit when no command can be changing the list:
// at once on the UI thread inside a guarded call (stopped in a call into Qt, between two
// changes of the list), else once the command gate is taken, waiting at most `patience`.
// Returns true when the save ran and succeeded. Raises nothing.
bool SaveBetweenCommands(std::chrono::milliseconds patience) noexcept;

class SystemSignals : public QObject {
    Q_OBJECT
public:
    // Receives the quit signals and the application's quit event from now on;
    // quitRequested() is emitted on the event loop. Takes the signals if nothing has yet.
    explicit SystemSignals(QObject* parent = nullptr);
    // From now on the signals change nothing: the program is ending.
    ~SystemSignals() override;

    // True once a quit was asked for.
    bool QuitRequested() const { return requested_; }

signals:
    void quitRequested();

protected:
    // Takes the quit event sent to the application; lets every other event through.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSignal();
    void Request();

    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
};

}  // namespace app
