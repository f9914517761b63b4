/*
 * Tells a posted copy of a key from the reported one by the event's spontaneous flag. Reported Alt
 * keys wait in a queue with their times, and a posted one of the same type uses up its entry. The
 * menu bar check keeps no state and works from the current focus.
 */
#include "platform/key_copies.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace platform {

KeyCopies::KeyCopies() {
    clock_.start();
}

bool KeyCopies::IsCopyOfCountedAlt(const QKeyEvent& key) {
    const qint64 now = clock_.elapsed();
    while (!reported_.empty() && now - reported_.front().second > kCopyDelayMs) {
        reported_.pop_front();
    }
    if (!key.spontaneous()) {
        for (auto it = reported_.begin(); it != reported_.end(); ++it) {
            if (it->first == key.type()) {
                reported_.erase(it);
                return true;
            }
        }
    } else if ((key.type() == QEvent::KeyPress) != alt_down_) {
        // (A second press, or release, reported without the other between is not a new key.)
        reported_.emplace_back(key.type(), now);
    }
    if (key.spontaneous()) {
        alt_down_ = key.type() == QEvent::KeyPress;
    }
    return false;
}

bool KeyCopies::ForwardCopyToMenuBar(QWidget* widget, const QKeyEvent& key) {
    auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
    const bool is_menu =
        qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget);
    // The copy sent below passes the application's event filter again: is_menu stops it at the
    // bar, and the ancestor test stops it when the bar ignores it and it climbs to the window.
    if (key.spontaneous() || !bar || !bar->activeAction() || is_menu ||
        widget->window() != bar->window() || widget->isAncestorOf(bar)) {
        return false;
    }
    QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                   key.count());
    QCoreApplication::sendEvent(bar, &copy);
    return true;
}

}  // namespace platform
