/*
 * Watches a window's state changes through an event filter and queues a restore whenever the
 * window turns up minimized.
 */
#include "platform/no_minimize.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

class Restorer : public QObject {
public:
    explicit Restorer(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowStateChange &&
            window_->isMinimized()) {
            // Restored once the window system has finished the change.
            QMetaObject::invokeMethod(
                this,
                [window = window_] {
                    // Checked again because the window may have been hidden, restored or destroyed
                    // before the queued call runs; the QPointer is then null for a destroyed one.
                    if (window && window->isVisible() && window->isMinimized()) {
                        window->showNormal();
                        window->activateWindow();
                    }
                },
                Qt::QueuedConnection);
        }
        // The event is only observed and still reaches the window.
        return false;
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

void KeepFromMinimizing(QWidget* window) {
    // The window is the filter's parent and deletes it.
    window->installEventFilter(new Restorer(window));
}

}  // namespace platform
