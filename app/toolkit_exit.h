// The save when GDK, under Qt's GTK platform theme, ends the program itself.
//
// Where the desktop is GNOME, XFCE, MATE or Cinnamon (XDG_CURRENT_DESKTOP), Qt loads its GTK 3
// platform theme (Debian's qt6-gtk-platformtheme, which Qt's GUI library recommends). While
// the application is made, the theme initialises GTK, and GDK opens a display connection of
// its own beside Qt's, whose events it reads on the program's event loop (Qt's loop is
// GLib's). When the display goes away, GDK usually meets the broken connection before Qt
// does and ends the process at once with _exit(1), which runs no exit handler:
// - on X11 (Qt's xcb plugin, XWayland or a plain X server), from the Xlib I/O error handler
//   that GDK installs for the whole process, without a word;
// - on Wayland, after a message in its log domain "Gdk" ("Error reading events from display:
//   Broken pipe", "Error flushing display: ...", "Error 32 (Broken pipe) dispatching to
//   Wayland display.", "Lost connection to Wayland compositor.").
// So the save armed for the process's exit would never run. The handlers installed here run
// that save first, between commands (SaveBetweenCommands), and then let GDK end the process
// as it would have: the exit code stays 1, as for the display lost without the theme.
//
// Seen with GTK 3.24 (3.24.38) under Qt 6.4; nothing here depends on the Qt version: Qt only
// loads the theme, the exits are GDK's (a row of the table of Qt workarounds in
// platform/README.md). Without the theme both handlers only hand on.
#pragma once

namespace app {

// Makes the process's Xlib I/O error handler save first and then hand on to the handler
// that was in place (GDK's, which calls _exit(1); Qt's, which calls exit(1)), and takes
// GLib's log messages (through GLib's one writer) to save after GDK's Wayland messages that
// precede its _exit(1). Call it once the application exists: the theme installs GDK's Xlib
// handler while the application is made, and Xlib calls the last handler installed. Once
// per process; raises nothing.
void SaveBeforeGdkEndsTheProgram() noexcept;

}  // namespace app
