"""Qt takes the broken connection to the display for a fatal error (every warning of Qt made
fatal) and aborts the program, which runs no exit handler: the album added through the window
before that is in liste_cd.txt all the same."""

import signal

import e2e_case
from desktop_session import BARE
from e2e_case import SessionTest


class QtAbort(SessionTest):
    # Qt's road alone: under Qt's GTK theme (a GNOME desktop) GDK usually meets the broken
    # connection first and ends the program with exit code 1 after the save, as
    # test_display_lost checks.
    desktop = BARE

    def test_abort_keeps_the_added_album(self):
        self.session.env["QT_FATAL_WARNINGS"] = "1"
        self.check_added_album_outlives_the_display(-signal.SIGABRT)


if __name__ == "__main__":
    e2e_case.main()
