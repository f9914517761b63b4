// Windows kept to what their title bars offer. The about and version windows, the search view
// and the message boxes have no minimize button and no maximize button, the main window no
// maximize button (its size is fixed). Some window managers offer both whatever a window asks
// for, and Qt's own title bars on Wayland always draw the three buttons; a modal window
// minimized that way would leave the program showing nothing that takes input, and a fixed
// window maximized only jumps to a corner. Such a window is restored as soon as it has been
// minimized or maximized against its buttons. (Qt's decoration: platform/README.md.)
#pragma once

class QWidget;

namespace platform {

// From now on, `window` is shown again at once whenever it gets minimized or maximized.
void KeepFromMinimizing(QWidget* window);

// From now on, `window` is shown again at its size whenever it gets maximized or full screen.
void KeepFromMaximizing(QWidget* window);

}  // namespace platform
