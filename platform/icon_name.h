// What stands for the program while its main window is minimized: a window's icon name, which
// window managers and task bars show in place of its title. Qt has it for its own window
// system properties (the Freedesktop one, _NET_WM_ICON_NAME); on X11 the older WM_ICON_NAME
// is set as well, which Qt leaves unset and which some window managers read alone (the
// table of Qt workarounds in platform/README.md).
#pragma once

class QString;
class QWidget;

namespace platform {

// From now on `window` is captioned `name` when minimized, whenever its native window is
// made. Raises nothing.
void SetIconName(QWidget* window, const QString& name);

}  // namespace platform
