// The program's own key rules, the same in every window of the program:
// - an Alt chord that no access key claims does nothing: a field or a list never takes its
//   letter, and Alt+Enter is not Enter (the access keys of buttons and menus are shortcuts,
//   matched before a field sees the key, so they keep working);
// - Alt alone (pressed and released) and F10 put a window's menu bar in its keyboard mode,
//   its first item highlighted, also when a screen reader's bridge delivers each key again
//   as a posted copy (Alt is taken here, never by Qt's menu bar; the copies are told apart
//   in key_copies.h); Enter there opens the highlighted item, and Enter on a menu bar with no
//   item highlighted does nothing (it never reaches the window's default button), and while
//   the keyboard has the menu bar the pointer does not take its highlight away;
// - the focus never rests on a menu bar outside its keyboard mode: a window that becomes
//   active with its menu bar focused gives the focus to its last control instead;
// - whatever platform theme Qt loaded (a GNOME desktop's GTK 3 theme, say), the keys act as
//   under the Windows keyboard scheme that Qt uses where no desktop is named: Enter in a
//   drop-down list or on a button that does not take its own Enter goes on to the window (its
//   default button), and a text field's keys (undo, redo, the keys other schemes add, Left and
//   Right over a selection) are the Windows ones;
// - a modal window (run through ExecModal, modal.h) gives the focus back, when it closes (by
//   any road, the window manager's close included), to the control that had it before it
//   opened; for a window opened from the menu bar, the control that had it before the menu
//   bar.
// What Qt does that these rules undo, per Qt version: platform/README.md.
#pragma once

#include <functional>

class QApplication;

namespace platform {

// The property of a push button that is not auto-default (so that the window's default button
// never moves with the focus) and yet runs itself on Enter while it has the focus: Enter on it
// is never passed on to the window.
inline constexpr char kRunsItselfOnEnter[] = "runsItselfOnEnter";

// Puts the rules above in force for the whole application. Call once, before the windows
// are created. Raises nothing.
void InstallKeyboard(QApplication& app);

// Runs `show_modally` (which shows a modal window and returns when it has closed) and
// returns its result, then gives the focus back as said above. Raises what `show_modally`
// lets through.
int GivingTheFocusBack(const std::function<int()>& show_modally);

}  // namespace platform
