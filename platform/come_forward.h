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

// The token this start was given by the desktop to bring a window forward:
// XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X; empty when there is none.
QByteArray ActivationToken();

// Shows `window` again when it is minimized, raises it and asks the desktop to make it the
// active window with `token` (ActivationToken of the start that asked). Returns true when
// the desktop was asked; false when it offers no way (no window manager that takes
// _NET_ACTIVE_WINDOW, no token on Wayland, another platform) or the window is not shown.
bool BringForward(QWidget* window, const QByteArray& token);

}  // namespace platform
