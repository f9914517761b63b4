// Bringing a window of the program forward when the user starts the program a second time,
// where the desktop lets a program do so: on X through the window manager
// (_NET_ACTIVE_WINDOW, as a pager or task bar asks on the user's behalf, at the time of the
// launcher's click when the start carried one), on Wayland through the compositor's
// activation with the token the desktop gave the second start (a start without one, from a
// terminal for instance, cannot bring a window forward there).
#pragma once

#include <QByteArray>

class QWidget;

namespace platform {

// Keeps the tokens this start was given by the desktop's launcher (XDG_ACTIVATION_TOKEN,
// DESKTOP_STARTUP_ID) before the application object is made: Qt's X11 plugin takes the
// startup id out of the environment as it opens the display (platform/README.md).
void KeepActivationToken();

// The token this start was given to bring a window forward: on Wayland
// XDG_ACTIVATION_TOKEN, or the startup id, which a launcher such as GNOME Shell's makes an
// activation token too; on X the startup id. Empty when there is none.
QByteArray ActivationToken();

// Shows `window` again when it is minimized, raises it and asks the desktop to make it the
// active window with `token` (ActivationToken of the start that asked); on X it also ends
// the launcher's startup notification of that start, which showed no window. Returns true when
// the desktop was asked; false when it offers no way (no window manager that takes
// _NET_ACTIVE_WINDOW, no token on Wayland, another platform) or the window is not shown.
bool BringForward(QWidget* window, const QByteArray& token);

}  // namespace platform
