/*
 * Puts a window back to its normal state when it enters a refused one, through an event filter
 * that is a child of that window and so is deleted with it.
 */
#include "platform/no_minimize.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

class Restorer : public QObject {
public:
    Restorer(QWidget* window, Qt::WindowStates refused)
        : QObject(window), window_(window), refused_(refused) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowStateChange &&
            (window_->windowState() & refused_)) {
            // Restored once the window system has finished the change.
            QMetaObject::invokeMethod(
                this,
                [window = window_, refused = refused_] {
                    // Checked again because the queued call runs later: by then the window may be
                    // destroyed (the QPointer is null), hidden or already restored.
                    if (window && window->isVisible() && (window->windowState() & refused)) {
                        window->showNormal();
                        window->activateWindow();
                    }
                },
                Qt::QueuedConnection);
        }
        // The event is only observed, so the window still handles its own state change.
        return false;
    }

private:
    QPointer<QWidget> window_;
    Qt::WindowStates refused_;
};

}  // namespace

void KeepFromMinimizing(QWidget* window) {
    window->installEventFilter(
        new Restorer(window, Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void KeepFromMaximizing(QWidget* window) {
    window->installEventFilter(new Restorer(window, Qt::WindowMaximized | Qt::WindowFullScreen));
}

}  // namespace platform
