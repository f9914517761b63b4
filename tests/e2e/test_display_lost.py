"""The display goes away while Phonodex runs: the album added through the window before that
is in liste_cd.txt once the program has ended, with exit code 1 and the French line on the
standard error. On every road of the table: a bare X server killed, and the roads of the
GNOME desktop, where Qt's GTK theme has GDK read a display connection of its own (GDK, not
Qt, usually meets the broken connection first and ends the process itself):

- gnome_wayland_compositor: the program native on Wayland under mutter, mutter killed;
- gnome_xwayland: the program on X through mutter's XWayland, XWayland killed;
- gnome_x_server: XDG_CURRENT_DESKTOP=GNOME on a plain X server (Xvfb), the server killed.

Run one road per process (python3 test_display_lost.py ... DisplayLost.test_<road>): this
process's accessibility library keeps the bus of the first session it met."""

import e2e_case
from desktop_session import BARE, GNOME, GNOME_X11, Session, WaylandSession
from e2e_case import SessionTest

# road: (display driven, desktop, how the display goes, what the toolkit says on its way out;
# None where GDK may end the process first, silently on X).
ROADS = {
    "display_killed_keeps_the_added_album":
        (Session, BARE, "kill_x_server", "The X11 connection broke"),
    "gnome_wayland_compositor": (WaylandSession, GNOME, "kill_compositor", None),
    "gnome_xwayland": (Session, GNOME, "kill_x_server", None),
    "gnome_x_server": (Session, GNOME_X11, "kill_x_server", None),
}


class DisplayLost(SessionTest):
    def setUp(self):
        road = self.id().rsplit(".", 1)[-1][len("test_"):]
        self.session_class, self.desktop, self.lose, self.toolkit_says = ROADS[road]
        super().setUp()

    def check_road(self):
        # Qt or GDK ends the program itself when its display is gone, with exit code 1.
        self.check_added_album_outlives_the_display(
            1, getattr(self.session, self.lose), self.toolkit_says)


for _road in ROADS:
    setattr(DisplayLost, "test_" + _road, DisplayLost.check_road)


if __name__ == "__main__":
    e2e_case.main()
