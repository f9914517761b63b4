// Windows that have no minimize button: the about and version windows and the message
// boxes. Some window managers offer to minimize every window whatever it asks for; a modal
// window minimized that way would leave the program showing nothing that takes input, so
// such a window is restored as soon as it has been minimized.
#pragma once

class QWidget;

namespace platform {

// From now on, `window` is shown again at once whenever it gets minimized.
void KeepFromMinimizing(QWidget* window);

}  // namespace platform
