// Quitting through the system: SIGTERM, SIGINT and SIGHUP, and the session manager at
// logout, end the event loop as closing the main window does, so the catalogue is saved.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace app {

class SystemSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; quitRequested() is emitted on the event loop.
    explicit SystemSignals(QObject* parent = nullptr);
    ~SystemSignals() override;

    // True once a quit was asked for.
    bool QuitRequested() const { return requested_; }

signals:
    void quitRequested();

private:
    void OnSignal();

    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
};

}  // namespace app
