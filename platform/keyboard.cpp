#include "platform/keyboard.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

bool IsMenu(const QObject* object) {
    return qobject_cast<const QMenuBar*>(object) || qobject_cast<const QMenu*>(object);
}

// The first control of the window's Tab order that can take the focus now, or nullptr.
QWidget* FirstControl(QWidget* window) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(window) && !IsMenu(w)) {
            return w;
        }
    }
    return nullptr;
}

// A visible top-level window's menu bar, or nullptr.
QMenuBar* MenuBarOf(QWidget* window) {
    auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar && bar->isVisible() ? bar : nullptr;
}

// True for a key with Alt, Ctrl and the logo key up, that a field would take as typed or a
// window as its default button's: a letter, digit or sign, or Enter.
bool IsAltChord(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        return false;
    }
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
           (!key.text().isEmpty() && key.text().at(0).isPrint());
}

class Keyboard : public QObject {
public:
    explicit Keyboard(QApplication& app) : QObject(&app) {
        connect(&app, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { Remember(now); });
        app.installEventFilter(this);
    }

    // The control to which the focus goes back once a modal window opened now is closed:
    // the focused control, or, when a menu has the focus, the control it took it from.
    QWidget* ControlToReturnTo() const {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !IsMenu(focused)) {
            return focused;
        }
        return LastControlOf(focused->window());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress) {
            return KeyPress(widget, static_cast<QKeyEvent&>(*event));
        }
        if (event->type() == QEvent::FocusIn) {
            FocusIn(widget, static_cast<QFocusEvent&>(*event));
        }
        if (event->type() == QEvent::Leave || event->type() == QEvent::MouseMove) {
            return KeepsHighlight(widget, *event);
        }
        return false;
    }

private:
    // Keeps, for each window, the last control that had the focus, menus aside.
    void Remember(QWidget* now) {
        if (now && !IsMenu(now)) {
            last_control_[now->window()] = now;
        }
    }

    QWidget* LastControlOf(QWidget* window) const {
        const QPointer<QWidget> last = last_control_.value(window);
        if (last && last->window() == window && last->isEnabled() && last->isVisibleTo(window)) {
            return last;
        }
        return FirstControl(window);
    }

    // Returns true when the key is used up here.
    bool KeyPress(QWidget* widget, const QKeyEvent& key) {
        if (IsAltChord(key)) {
            // Every access key is a shortcut, matched before the key is delivered: a chord that
            // arrives here is claimed by none. An open menu takes letters with Alt as its own.
            return !IsMenu(widget);
        }
        if (key.key() == Qt::Key_F10 && key.modifiers() == Qt::NoModifier) {
            if (MenuBarOf(widget->window())) {
                ToggleMenuBar(widget);
                return true;
            }
            return false;
        }
        if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
            // A menu bar with nothing highlighted lets Enter go on to its window, whose default
            // button would run a command that the user did not ask for.
            auto* bar = qobject_cast<QMenuBar*>(widget);
            return bar && !bar->activeAction();
        }
        return false;
    }

    // The menu bar enters its keyboard mode as Alt pressed and released alone puts it there,
    // or leaves it when it is in it: Qt's menu bar watches the keys that reach its window for
    // exactly this. (The event of a modifier key reports the modifiers after the key, so Alt
    // going down is made without Alt and comes out with it.)
    static void ToggleMenuBar(QWidget* focused) {
        QKeyEvent alt_down(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
        alt_down.ignore();  // as the shortcut map sends it: on up to the window
        QCoreApplication::sendEvent(focused, &alt_down);
        QKeyEvent alt_up(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(focused, &alt_up);
    }

    // Returns true for a pointer event that would take the highlight off a menu bar that the
    // keyboard has: the pointer leaving it (a screen reader's pointer, a window closing under
    // the pointer) or passing where no item lies. Qt drops the highlight then, and Enter
    // would find nothing to open.
    static bool KeepsHighlight(QWidget* widget, const QEvent& event) {
        auto* bar = qobject_cast<QMenuBar*>(widget);
        if (!bar || !bar->hasFocus() || !bar->activeAction()) {
            return false;
        }
        if (event.type() == QEvent::Leave) {
            return true;
        }
        const auto& move = static_cast<const QMouseEvent&>(event);
        return !bar->actionAt(move.position().toPoint());
    }

    // A menu bar focused outside its keyboard mode (its window activated again while it had
    // the focus) hands the focus back to the window's last control.
    void FocusIn(QWidget* widget, const QFocusEvent& focus) {
        auto* bar = qobject_cast<QMenuBar*>(widget);
        if (!bar || bar->activeAction() || focus.reason() == Qt::MenuBarFocusReason) {
            return;
        }
        QPointer<QWidget> control = LastControlOf(bar->window());
        QMetaObject::invokeMethod(
            bar,
            [bar, control] {
                if (control && bar->hasFocus() && !bar->activeAction()) {
                    control->setFocus(Qt::ActiveWindowFocusReason);
                }
            },
            Qt::QueuedConnection);
    }

    QHash<const QWidget*, QPointer<QWidget>> last_control_;
};

Keyboard* g_keyboard = nullptr;

}  // namespace

void InstallKeyboard(QApplication& app) {
    if (!g_keyboard) {
        g_keyboard = new Keyboard(app);
        QObject::connect(g_keyboard, &QObject::destroyed, [] { g_keyboard = nullptr; });
    }
}

int RunModal(QDialog& dialog) {
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> control =
        g_keyboard ? g_keyboard->ControlToReturnTo() : QApplication::focusWidget();
    if (control && IsMenu(control)) {
        control = nullptr;  // never back onto a menu bar outside its keyboard mode
    }
    const int result = dialog.exec();
    if (control && control->isVisible() && control->isEnabled()) {
        // In a window that is not active yet, the control becomes the one that gets the
        // focus when the window manager activates it.
        control->window()->activateWindow();
        control->setFocus(Qt::ActiveWindowFocusReason);
    } else if (active && active->isVisible()) {
        active->activateWindow();
    }
    return result;
}

}  // namespace platform
