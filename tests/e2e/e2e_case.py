"""The frame of every end-to-end test: its arguments, a private desktop for each test, a time
limit for the whole test, and what the test leaves behind when it fails (the program's output,
the session's logs and a picture of the screen).

Run a test as: /usr/bin/python3 test_x.py --phonodex <executable> --screenshots <folder>
--work <folder>; CTest passes these. PHONODEX_E2E_PROGRAM, when set, names the executable to
run in place of --phonodex."""

import argparse
import os
import signal
import sys
import unittest

from desktop_session import (BARE, CATALOGUE, Session, SessionError, WaylandSession,
                             entry_line, file_bytes, wait_until)
from main_window import MainWindow, main_window

_args = None
APPLICATION_TITLE = "Phonodex"


class SessionTest(unittest.TestCase):
    """A test with its own desktop in self.session, ended whatever the outcome."""

    # Seconds for one whole test, below the CTest timeout so that the session still ends.
    time_limit = 150
    # The display the test drives: X11 (Session) or Wayland (WaylandSession).
    session_class = Session
    # The desktop around it (desktop_session.DESKTOPS); None: PHONODEX_E2E_DESKTOP, else bare.
    desktop = None

    def setUp(self):
        def out_of_time(signum, frame):
            raise SessionError(f"the test took longer than {self.time_limit} s")
        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(self.time_limit)
        name = self.id().rsplit(".", 1)[-1]
        self.session = self.session_class(_args.phonodex, _args.work, _args.screenshots, name,
                                          desktop=self.desktop)
        self.addCleanup(self._end_session)
        self.session.start()

    def _end_session(self):
        signal.alarm(0)
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failed = result is None or any(test is self
                                       for test, _ in result.failures + result.errors)
        session = self.session
        if failed:
            self._report(session)
        session.stop(keep=failed or bool(os.environ.get("PHONODEX_E2E_KEEP")))

    def _report(self, session):
        try:
            session.screenshot_screen(os.path.join(session.root, "screen-at-failure.png"))
        except Exception:
            pass  # the report goes on without the picture
        print(f"\n--- session folder kept: {session.root}", file=sys.stderr)
        try:
            print(f"--- the program: {session.program_state()}", file=sys.stderr)
        except Exception as error:
            print(f"--- the program: unknown ({error})", file=sys.stderr)
        for name in sorted(os.listdir(session.root)):
            if name.endswith((".out", ".err")):
                with open(os.path.join(session.root, name), "rb") as f:
                    text = f.read().decode("utf-8", "replace").strip()
                if text:
                    print(f"--- {name}:\n{text}", file=sys.stderr)

    # ----- steps shared by the scenarios --------------------------------------------------

    def dismiss_error_box(self, message, by_click=False):
        """Waits for the error box captioned "Phonodex" with `message`, checks what it reads
        and dismisses it with Enter, or with a click on OK. Returns its window."""
        s = self.session
        box = s.wait_window(APPLICATION_TITLE)
        dialog = s.accessible_window(APPLICATION_TITLE)
        self.assertIn(message, s.texts(dialog, "label"))
        ok = s.find_one(dialog, role="push button")
        self.assertEqual(ok.name, "OK")
        if by_click:
            s.click_on(ok)
        else:
            s.activate(box)
            s.key("Return")
        s.wait_gone(box)
        return box

    def answer_box(self, title, text, button=None, key=None, owner=None):
        """Waits for the message box with this caption, checks that its message reads
        `text` (lines separated by line breaks) and, when `owner` is given, that it belongs
        to that window, and ends it with a click on the button of that caption or with the
        key; waits until it has gone."""
        s = self.session
        box = s.wait_window(title)
        if owner is not None:
            self.assertEqual(s.transient_for(box), owner.id)
        dialog = s.accessible_window(title)
        labels = [label for label in s.texts(dialog, "label") if label]
        self.assertEqual(labels, [text])
        if button is not None:
            s.click_on(s.find_one(dialog, role="push button", name=button))
        else:
            s.activate(box)
            s.key(key)
        s.wait_gone(box)

    def answer_box_naming_the_file_beside(self):
        """Waits for the warning at exit, checks that it names the one file beside
        liste_cd.txt, ends it with OK, and returns that file's name."""
        s = self.session
        box = s.wait_window("Avertissement")
        dialog = s.accessible_window("Avertissement")
        told = " ".join(label for label in s.texts(dialog, "label") if label)
        beside = wait_until(lambda: [n for n in os.listdir(s.cwd) if n != CATALOGUE],
                            "a file beside the catalogue")
        self.assertEqual(len(beside), 1, beside)
        self.assertIn(beside[0], told)
        s.click_on(s.find_one(dialog, role="push button", name="OK"))
        s.wait_gone(box)
        return beside[0]

    def check_added_album_outlives_the_display(self, exit_code, lose_display=None,
                                               toolkit_says="The X11 connection broke"):
        """Starts the program on one album, adds a second through the window, takes the
        display away (lose_display(), by default the X server killed), and checks that the
        program ends with `exit_code`, says on its standard error what the toolkit said
        (`toolkit_says`, unless None) and that the catalogue was saved, and leaves both
        albums in liste_cd.txt and no other file. Under a GNOME desktop it checks first
        that the program has loaded Qt's GTK theme."""
        s = self.session
        abba = entry_line("ABBA", "ARRIVAL", "1976", 1)
        s.launch(catalogue=file_bytes(abba))
        w = main_window(s)
        w.wait_count(1)
        w.add("BEATLES", "ABBEY ROAD", "1969", count=2)
        if s.desktop != BARE:
            self.assertTrue(s.uses_gtk_theme(), "Qt did not load its GTK theme")
        (lose_display or s.kill_x_server)()
        self.assertEqual(s.wait_exit(), exit_code)
        # The medium shown stays chosen: ABBA's compact disk.
        self.assertEqual(s.read_catalogue(),
                         file_bytes(abba, entry_line("BEATLES", "ABBEY ROAD", "1969", 1)))
        output = s.program_output()
        if toolkit_says is not None:
            self.assertIn(toolkit_says, output)
        self.assertIn("Phonodex s'est arrêté avant la fin normale. Le catalogue a été "
                      "enregistré dans liste_cd.txt.", output)
        self.assertEqual(os.listdir(s.cwd), ["liste_cd.txt"])

    def close_main_window(self, main):
        """Closes the main window through the window manager and waits until it is gone."""
        self.session.close(main)
        self.session.wait_gone(main)

    def assert_exit(self, code=0):
        """Waits for the program to end and checks its exit code and that it printed
        nothing."""
        self.assertEqual(self.session.wait_exit(), code)
        self.assertEqual(self.session.program_output(), "")


def main():
    """Parses the session's arguments and runs the tests of the calling script."""
    global _args
    parser = argparse.ArgumentParser()
    parser.add_argument("--phonodex", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--work", required=True)
    _args, rest = parser.parse_known_args()
    # Another build of the program (the one taken out of the package) in place of the built one.
    _args.phonodex = os.environ.get("PHONODEX_E2E_PROGRAM") or _args.phonodex
    # A run on a named desktop whose platform theme Qt cannot load would only repeat the bare
    # run: it is skipped, with the reason.
    theme = os.environ.get("PHONODEX_E2E_THEME_PLUGIN")
    if theme and not os.path.exists(theme):
        print(f"skipped: Qt's platform theme for this desktop is not installed ({theme})")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, warnings="ignore")
