// A modal window run from a handler, as every window and box of the program is: it is given
// its owner (the window it belongs to), so that the window system keeps it over that window
// and a compositor that places windows itself places it there, and while its own event loop
// waits for the user, the running handler lets the command gate go (guard.h).
#pragma once

class QDialog;
class QWidget;

namespace platform {

// The window that a box or a modal window opened now belongs to: the modal window in
// front, else the active window, else the first shown top-level window (the main window);
// nullptr when none is shown. `except` is never returned.
QWidget* OwnerWindow(const QWidget* except = nullptr);

// Gives `dialog` its owner and runs it modally; when it closes, the focus goes back to the
// control that had it (keyboard.h). Returns what QDialog::exec returns.
int ExecModal(QDialog& dialog);

}  // namespace platform
