"""A second copy started on the same catalogue while one runs, as from a second click on the
launcher: it says so in a box and ends, and the albums added in each copy all reach the file."""

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
ALREADY_OPEN = ("Phonodex est déjà ouvert sur le catalogue de ce dossier.\n"
                "Fermez l'autre fenêtre Phonodex avant d'en ouvrir une autre ...")


class SecondCopy(SessionTest):
    def test_second_copy_warns_then_both_albums_stay(self):
        s = self.session
        original = file_bytes(ABBA)
        first = s.launch(catalogue=original)
        w = MainWindow(s)
        w.add("BEATLES", "ABBEY ROAD", "1969", count=2)

        # A second copy, as from a second click on the launcher: it says so and ends.
        s.launch(name="phonodex-second")
        self.answer_box("Avertissement", ALREADY_OPEN, button="OK")
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), original)

        s.program, s.program_name = first, "phonodex"
        self.close_main_window(w.window)
        self.assert_exit(0)
        with_first = file_bytes(ABBA, entry_line("BEATLES", "ABBEY ROAD", "1969", 1))
        self.assertEqual(s.read_catalogue(), with_first)

        # Started again once the first has ended, it works on the first one's catalogue.
        s.launch(name="phonodex-again")
        w = MainWindow(s)
        w.wait_count(2)
        w.add("PINK FLOYD", "THE WALL", "1979", count=3)
        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(),
                         with_first + file_bytes(entry_line("PINK FLOYD", "THE WALL", "1979", 1)))


if __name__ == "__main__":
    e2e_case.main()
