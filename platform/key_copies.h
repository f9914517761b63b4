// The keys that a screen reader's bridge delivers a second time. Qt's AT-SPI bridge holds
// each key that the window system reports, asks the screen reader over D-Bus whether it
// wants it, and, when it does not, posts a copy of it (not spontaneous) to the object that
// had it. Depending on whether the bridge's filter runs before or after the program's, the
// program sees a key as reported and then as a copy, or as the copy alone (see the table of
// Qt workarounds in platform/README.md). What this promises:
// - an Alt key seen as reported and then as its copy is counted once (IsCopyOfCountedAlt);
// - a key posted to a control after the menu bar of its window took the focus (the copy of
//   a key typed just after Alt) goes to the menu bar (ForwardCopyToMenuBar).
// Without a screen reader no key comes twice and both leave every key as it is.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <deque>
#include <utility>

class QKeyEvent;
class QWidget;

namespace platform {

class KeyCopies {
public:
    KeyCopies();

    // Takes in an Alt press or release that reaches the program's key rules, and returns
    // true when it is the copy of an Alt key already seen as reported, which is then
    // counted no more. Raises nothing.
    bool IsCopyOfCountedAlt(const QKeyEvent& key);

    // Sends a copy of `key` to the focused menu bar when `key` is a posted key that reaches
    // another control of the menu bar's window while the menu bar has an item highlighted:
    // Enter then opens the highlighted item and never reaches the window's default button.
    // Returns true when the key was sent on (the caller uses it up). Raises nothing.
    static bool ForwardCopyToMenuBar(QWidget* widget, const QKeyEvent& key);

private:
    // The copy of a key comes within the bridge's wait for the screen reader (a tenth of a
    // second) and the time the event loop takes to deliver it.
    static constexpr qint64 kCopyDelayMs = 500;
    QElapsedTimer clock_;
    std::deque<std::pair<QEvent::Type, qint64>> reported_;  // Alt keys as reported, with when
    bool alt_down_ = false;                                 // Alt is down, as reported
};

}  // namespace platform
