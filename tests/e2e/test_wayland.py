"""Phonodex on a Wayland desktop (a headless weston, no X server at all): it starts natively
on Wayland with its catalogue, shows a warning box and takes its answer, saves on SIGTERM,
and saves the album added before the compositor dies, saying so in French on its standard
error; a second start without an activation token shows the box. Wayland lets no client drive another's windows: the fields are filled and the buttons
pressed through the accessibility bus."""

import os
import signal

import e2e_case
from desktop_session import WaylandSession, entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import WaylandMainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
BEATLES = entry_line("BEATLES", "ABBEY ROAD", "1969", 1)
FLOYD = entry_line("PINK FLOYD", "THE WALL", "1979", 3)
EXISTS = "Attention, cette entrée existe déjà ..."
ALREADY_OPEN = ("Phonodex est déjà ouvert sur le catalogue de ce dossier.\n"
                "Fermez l'autre fenêtre Phonodex avant d'en ouvrir une autre ...")


class Wayland(SessionTest):
    session_class = WaylandSession

    def uses_wayland(self):
        """True when the program has loaded Qt's Wayland platform plugin."""
        with open(f"/proc/{self.session.program.pid}/maps") as f:
            return "libqwayland" in f.read()

    def answer_warning(self, text):
        s = self.session
        box = s.wait_window("Avertissement")
        self.assertEqual([label for label in s.texts(box, "label") if label], [text])
        ok = s.find_one(box, role="push button", name="OK")
        s.press(ok)
        s.wait_gone("Avertissement")

    def test_starts_answers_a_warning_and_saves_on_sigterm(self):
        s = self.session
        # Out of order: only a save gives the file in catalogue order.
        s.launch(catalogue=file_bytes(FLOYD, ABBA))
        w = WaylandMainWindow(s)
        w.wait_count(2)
        self.assertTrue(self.uses_wayland())
        self.assertEqual(w.fields(), ("ABBA", "ARRIVAL", "1976", "Compact Disk"))
        # The album shown is already in the catalogue: Ajouter says so in a warning box.
        w.press("Ajouter")
        self.answer_warning(EXISTS)
        w.wait_count(2)
        s.terminate()
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), file_bytes(ABBA, FLOYD))

    def add_beatles(self):
        s = self.session
        s.launch(catalogue=file_bytes(ABBA))
        w = WaylandMainWindow(s)
        w.wait_count(1)
        w.put(w.artist, "BEATLES")
        w.put(w.album, "ABBEY ROAD")
        w.put(w.year, "1969")
        w.press("Ajouter")
        w.wait_count(2)
        return w

    def check_lost_compositor_saved(self, catalogue):
        s = self.session
        s.kill_compositor()
        # Qt's Wayland plugin ends the program itself, with its own exit code 1; under the
        # GTK theme, GDK's own connection to the compositor may see the loss first and end it
        # the same way, with its own words.
        self.assertEqual(s.wait_exit(), 1)
        self.assertEqual(s.read_catalogue(), catalogue)
        output = s.program_output()
        self.assertTrue(any(words in output for words in (
            "The Wayland connection broke", "Error reading events from display",
            "Error flushing display", "Lost connection to Wayland compositor")), output)
        self.assertIn("Le catalogue a été enregistré dans liste_cd.txt.", output)
        self.assertEqual(os.listdir(s.cwd), ["liste_cd.txt"])

    def test_compositor_killed_keeps_the_added_album(self):
        self.add_beatles()
        self.check_lost_compositor_saved(file_bytes(ABBA, BEATLES))

    def test_compositor_killed_under_a_confirmation_saves_the_list_before_the_command(self):
        # The delete waits for its answer: the save is of the list as it stands then, with
        # the album added and nothing deleted.
        w = self.add_beatles()
        w.press("Supprimer")
        self.session.wait_window("Confirmation")
        self.check_lost_compositor_saved(file_bytes(ABBA, BEATLES))

    def test_second_start_without_a_token_shows_the_box(self):
        # Started from a terminal, a second copy has no activation token: the compositor
        # would not bring the window forward, so the second copy says so in the box.
        s = self.session
        first = s.launch(catalogue=file_bytes(ABBA))
        w = WaylandMainWindow(s)
        w.wait_count(1)
        s.launch(name="phonodex-second")
        self.answer_warning(ALREADY_OPEN)
        self.assert_exit(0)
        s.program, s.program_name = first, "phonodex"
        s.terminate()
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), file_bytes(ABBA))


if __name__ == "__main__":
    e2e_case.main()
