"""A second copy started on the same catalogue while one runs, as from a second click on the
launcher: it brings the running copy's window forward (or the box that copy waits on) and
ends with no box and exit code 0, leaving the catalogue alone; the albums added in the
running copy reach the file."""

import e2e_case
from desktop_session import Window, entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
BEATLES = entry_line("BEATLES", "ABBEY ROAD", "1969", 1)


class SecondCopy(SessionTest):
    def other_program_window(self):
        """Starts another program with a window of its own and returns that window."""
        s = self.session
        s._start("xmessage", ["xmessage", "-title", "autre", "Autre programme"])

        def shown():
            for line in s._run(["wmctrl", "-l", "-p", "-G"]).stdout.splitlines():
                fields = line.split(None, 8)
                if len(fields) > 8 and fields[8] == "autre":
                    return Window(fields)
            return None
        return wait_until(shown, "the other program's window")

    def start_second(self, name, startup_id=None):
        """Starts a second copy (as a launcher does that gives it `startup_id`) and returns
        what to go back to the first."""
        s = self.session
        first, first_name = s.program, s.program_name
        if startup_id:
            s.env["DESKTOP_STARTUP_ID"] = startup_id
        try:
            s.launch(name=name)
        finally:
            s.env.pop("DESKTOP_STARTUP_ID", None)
        return first, first_name

    def end_second(self, first, first_name, code=0):
        self.assert_exit(code)
        self.session.program, self.session.program_name = first, first_name

    def test_second_start_brings_the_window_forward(self):
        s = self.session
        original = file_bytes(ABBA)
        s.launch(catalogue=original)
        w = MainWindow(s)
        w.add("BEATLES", "ABBEY ROAD", "1969", count=2)

        # Another program's window is in front, then the main window is minimized (and the
        # start comes from a launcher with a startup id): each time a second start brings
        # the main window forward, with no box.
        other = self.other_program_window()
        s.activate(other)
        for name, minimize in (("phonodex-second", False), ("phonodex-third", True)):
            if minimize:
                s._run(["xdotool", "windowminimize", "--sync", w.window.hex_id])
            first = self.start_second(name, "lanceur/phonodex/1-0-hote_TIME0" if minimize else None)
            self.end_second(*first)
            wait_until(lambda: s.active_window_id() == w.window.id,
                       f"the main window active after the start of {name}")
            self.assertTrue(s.is_viewable(w.window))
            self.assertEqual(s.read_catalogue(), original)

        # The first copy waits on a box: the box comes forward, and is answered there.
        s.activate(other)
        w.press("Supprimer")
        box = s.wait_window("Confirmation")
        s.activate(other)
        first = self.start_second("phonodex-fourth")
        self.end_second(*first)
        wait_until(lambda: s.active_window_id() == box.id, "the box active")
        self.answer_box("Confirmation", "Suppression de \nArtiste : BEATLES\nAlbum : ABBEY ROAD",
                        button="Non")

        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), file_bytes(ABBA, BEATLES))

        # Started again once the first has ended, it works on the first one's catalogue.
        s.launch(name="phonodex-again")
        w = MainWindow(s)
        w.wait_count(2)
        self.close_main_window(w.window)
        self.assert_exit(0)


if __name__ == "__main__":
    e2e_case.main()
