// "When a modal window shows, do this" for the widget tests, and the rescue that ends a
// modal window left open, so that a missed key or click fails a test instead of hanging it.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace testing_support {

// Runs `act` with the modal window once one is shown and visible (`window` itself when it is
// given, and nothing once `window` is gone), looking every 10 ms while the event loop runs,
// `tries` times at most. Raises nothing.
inline void WhenModalShown(std::function<void(QWidget*)> act, QWidget* window = nullptr,
                           int tries = 500) {
    QObject* context = window != nullptr ? static_cast<QObject*>(window) : qApp;
    QTimer::singleShot(10, context, [act = std::move(act), window, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (window == nullptr || modal == window)) {
            act(modal);
        } else if (tries > 0) {
            WhenModalShown(act, window, tries - 1);
        }
    });
}

// Hides whatever modal window is still shown, which ends its modal run.
inline void HideTheModalWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->hide();
    }
}

// Runs `rescue` (by default, hides the modal window still shown) after `milliseconds`
// unless it is destroyed first; Fired() tells a test that it had to.
class ModalRescue {
public:
    explicit ModalRescue(std::function<void()> rescue = HideTheModalWindow,
                         int milliseconds = 10000) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, rescue = std::move(rescue)] {
            fired_ = true;
            rescue();
        });
        timer_.start(milliseconds);
    }
    ModalRescue(const ModalRescue&) = delete;
    ModalRescue& operator=(const ModalRescue&) = delete;

    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

}  // namespace testing_support
