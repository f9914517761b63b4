#include "platform/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QWidget>
#include <optional>

#include "platform/key_copies.h"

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

// The keys as the windows' own platform has them, whatever platform theme Qt loaded. The
// program's keys are those of the Windows keyboard scheme, which Qt uses where no desktop is
// named; a desktop's theme changes some of them, and the rules below undo that. What each
// theme does, where in Qt, and the test that shows it: the table of Qt workarounds in
// platform/README.md (the window tests also run under Qt's GTK 3 theme).

// True when Qt would give the key to `widget` as a press of it (a drop-down list opening its
// list, a button pressed) under a theme whose button press keys take Enter, where the
// Windows scheme lets the key go on to the window: Enter and Return on a drop-down list that
// is not editable, or on a button other than a push button that takes its own Enter (an
// auto-default or default one clicks on Enter under every theme, and so does one marked
// kRunsItselfOnEnter).
bool EnterPressesIt(const QWidget* widget, const QKeyEvent& key) {
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) {
        return false;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return !combo->isEditable();
    }
    if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
        return !push->autoDefault() && !push->isDefault() &&
               !push->property(kRunsItselfOnEnter).toBool();
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr;
}

// The text field that takes a key sent to `widget`: a line edit, or the field of an editable
// drop-down list (which hands its keys to its field without an event of its own), or nullptr.
QLineEdit* TextFieldOf(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit;
    }
    auto* combo = qobject_cast<QComboBox*>(widget);
    return combo && combo->isEditable() ? combo->lineEdit() : nullptr;
}

// What a key does in a text field under the Windows scheme, for the keys that another
// scheme binds otherwise: the standard key it stands for, or nothing (std::nullopt: the
// field lets the key go on to its window).
struct FieldKey {
    QKeyCombination combination;
    std::optional<QKeySequence::StandardKey> meaning;
};

const FieldKey kFieldKeys[] = {
    {Qt::ALT | Qt::Key_Backspace, QKeySequence::Undo},
    {Qt::CTRL | Qt::Key_Y, QKeySequence::Redo},
    {Qt::ALT | Qt::SHIFT | Qt::Key_Backspace, QKeySequence::Redo},
    {Qt::CTRL | Qt::Key_D, std::nullopt},
    {Qt::CTRL | Qt::Key_E, std::nullopt},
    {Qt::CTRL | Qt::Key_K, std::nullopt},
    {Qt::CTRL | Qt::Key_U, std::nullopt},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Insert, std::nullopt},
    {QKeyCombination(Qt::Key_F14), std::nullopt},
    {QKeyCombination(Qt::Key_F16), std::nullopt},
    {QKeyCombination(Qt::Key_F18), std::nullopt},
    {QKeyCombination(Qt::Key_F20), std::nullopt},
};

// True for a key that the Windows scheme binds to nothing and another scheme to a command.
bool IsUnboundKey(const QKeyEvent& key) {
    const QKeyCombination pressed(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key()));
    for (const FieldKey& row : kFieldKeys) {
        if (row.combination == pressed && !row.meaning) {
            return true;
        }
    }
    return false;
}

// Gives `field` the key as the Windows scheme binds it. Returns true when the key is used up
// here; sets the key ignored (so that it goes on to the field's parents) where the Windows
// scheme binds it to nothing.
bool FieldKeyAsWindowsHasIt(QWidget* widget, QLineEdit* field, QKeyEvent& key) {
    const QKeyCombination pressed(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key()));
    if ((pressed == QKeyCombination(Qt::Key_Left) || pressed == QKeyCombination(Qt::Key_Right)) &&
        field->hasSelectedText()) {
        // The Windows scheme moves one character from the cursor, the selection dropped.
        field->deselect();
        return false;
    }
    for (const FieldKey& row : kFieldKeys) {
        if (row.combination != pressed) {
            continue;
        }
        if (!row.meaning) {
            key.ignore();
            return true;
        }
        if (key.matches(*row.meaning)) {
            return false;  // the loaded scheme binds it the same way
        }
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(*row.meaning);
        if (bindings.isEmpty()) {
            return false;
        }
        const QKeyCombination as_bound = bindings.first()[0];
        QKeyEvent translated(key.type(), as_bound.key(), as_bound.keyboardModifiers());
        QCoreApplication::sendEvent(widget, &translated);
        return true;
    }
    return false;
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
        if (toggling_) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent&>(*event).key() == Qt::Key_Alt) {
            // Qt's menu bar takes Alt from this event and the release that follows; Alt is
            // taken here instead (AltKey), so Qt's menu bar never sees it.
            return true;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                // Alt alone is a key stroke in one control: a click or a change of focus or of
                // window between its press and release (Alt+F4, Alt+Tab: the window manager
                // takes the other key) makes it something else.
                alt_alone_ = false;
                break;
            default:
                break;
        }
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent&>(*event).key() == Qt::Key_Alt) {
            AltKey(widget, static_cast<QKeyEvent&>(*event));
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            auto& key = static_cast<QKeyEvent&>(*event);
            if (event->spontaneous() == alt_spontaneous_) {
                alt_alone_ = false;
            }
            if (KeyCopies::ForwardCopyToMenuBar(widget, key)) {
                return true;
            }
            return KeyPress(widget, key);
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

    // Alt pressed and released with no other key or button between puts the window's menu bar
    // in its keyboard mode, or takes it out. An Alt key that a screen reader's bridge
    // delivers once more as a copy is not counted twice (key_copies.h).
    void AltKey(QWidget* widget, const QKeyEvent& key) {
        QWidget* focused = QApplication::focusWidget();
        if (key.isAutoRepeat() || (focused && widget != focused && widget->isAncestorOf(focused))) {
            return;  // held down, or on its way up from the focused control to its window
        }
        if (copies_.IsCopyOfCountedAlt(key)) {
            return;  // the copy of a key already counted
        }
        if (key.type() == QEvent::KeyPress) {
            alt_alone_ =
                !(key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
            alt_spontaneous_ = key.spontaneous();
            alt_window_ = widget->window();
            return;
        }
        // Pressed in one window and released in another is Alt+F4 or Alt+Tab, whose other
        // key the window manager took.
        const bool toggle = alt_alone_ && key.spontaneous() == alt_spontaneous_ &&
                            alt_window_ == widget->window() && widget->window()->isActiveWindow();
        alt_alone_ = false;
        if (toggle && MenuBarOf(widget->window())) {
            ToggleMenuBar(focused && focused->window() == widget->window() ? focused : widget);
        }
    }

    // Returns true when the key is used up here; a key set ignored goes on to the parents.
    bool KeyPress(QWidget* widget, QKeyEvent& key) {
        if (EnterPressesIt(widget, key)) {
            // As under the Windows scheme: the control lets Enter go on to its window.
            key.ignore();
            return true;
        }
        if (QLineEdit* field = TextFieldOf(widget)) {
            if (FieldKeyAsWindowsHasIt(widget, field, key)) {
                return true;
            }
        } else if (qobject_cast<QAbstractItemView*>(widget) && IsUnboundKey(key)) {
            key.ignore();  // a list or grid copies its current item on F16 under GNOME's keys
            return true;
        }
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
    void ToggleMenuBar(QWidget* focused) {
        const QScopedValueRollback<bool> toggling(toggling_, true);
        QKeyEvent alt_down(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
        alt_down.ignore();  // as the shortcut map sends it: on up to the window
        QCoreApplication::sendEvent(focused, &alt_down);
        QKeyEvent alt_up(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(focused, &alt_up);
    }

    // Returns true for a pointer event that would take the highlight off a menu bar that the
    // keyboard has: the pointer leaving it (a screen reader's pointer, a window closing under
    // the pointer) or passing where no item lies. Qt drops the highlight then, and Enter
    // would find nothing to open (a Qt workaround: platform/README.md).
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

    KeyCopies copies_;              // the screen reader bridge's copies of the keys
    QPointer<QWidget> alt_window_;  // the window in which Alt went down
    bool alt_alone_ = false;        // Alt is down with no other key or button since
    bool alt_spontaneous_ = false;  // that Alt came as the window system reported it
    bool toggling_ = false;         // the keys of ToggleMenuBar are on their way
};

Keyboard* g_keyboard = nullptr;

}  // namespace

void InstallKeyboard(QApplication& app) {
    if (!g_keyboard) {
        g_keyboard = new Keyboard(app);
        QObject::connect(g_keyboard, &QObject::destroyed, [] { g_keyboard = nullptr; });
    }
}

int GivingTheFocusBack(const std::function<int()>& show_modally) {
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> control =
        g_keyboard ? g_keyboard->ControlToReturnTo() : QApplication::focusWidget();
    if (control && IsMenu(control)) {
        control = nullptr;  // never back onto a menu bar outside its keyboard mode
    }
    const int result = show_modally();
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
