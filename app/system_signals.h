// Quitting through the system: SIGTERM, SIGINT and SIGHUP, and the session manager at
// logout, end the event loop as closing the main window does, so the catalogue is saved.
// Once caught, the three signals stay caught, and then ignored, until the process ends:
// one that comes during or after the save neither breaks the save nor kills the program.
// The session manager's quit reaches the application as a quit event, on which Qt would
// first close every window itself: the about window refuses that, so the quit would be
// dropped, and an open box would end as if the user had closed it. That event is taken here
// instead and handled like the signals.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace app {

// Ignores, from now until the process ends, the signals that a failed write sends: SIGXFSZ
// (a file-size limit reached), so that the write fails with EFBIG and the save reports a
// full disk instead of the program being killed halfway, and SIGPIPE (a connection to a
// display that has gone), so that the write fails instead. Call it first thing in main.
void IgnoreWriteSignals();

// Makes a fatal message of Qt (qFatal, or a warning under QT_FATAL_WARNINGS, such as the
// broken connection to the display) run the save armed for the process's exit before Qt
// aborts the program: an abort runs no exit handler. Every message is then handled as
// before. Call it first thing in main.
void SaveOnFatalMessage();

class SystemSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals and the application's quit event from now on; quitRequested() is
    // emitted on the event loop. Signals caught before this object existed are dropped.
    explicit SystemSignals(QObject* parent = nullptr);
    // From now on the three signals are ignored: the program is ending.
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
