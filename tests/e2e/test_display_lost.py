"""The display goes away while Phonodex runs (its X server killed): the album added through
the window before that is in liste_cd.txt once the program has ended."""

import os

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)


class DisplayLost(SessionTest):
    def test_display_killed_keeps_the_added_album(self):
        s = self.session
        s.launch(catalogue=file_bytes(ABBA))
        w = MainWindow(s)
        w.wait_count(1)
        w.add("BEATLES", "ABBEY ROAD", "1969", count=2)
        s.kill_x_server()
        # Qt ends the program itself when its display is gone, with its own exit code 1.
        self.assertEqual(s.wait_exit(), 1)
        # The medium shown stays chosen: ABBA's compact disk.
        self.assertEqual(s.read_catalogue(),
                         file_bytes(ABBA, entry_line("BEATLES", "ABBEY ROAD", "1969", 1)))
        output = s.program_output()
        self.assertIn("The X11 connection broke", output)
        self.assertIn("Le catalogue a été enregistré dans liste_cd.txt.", output)
        self.assertEqual(os.listdir(s.cwd), ["liste_cd.txt"])


if __name__ == "__main__":
    e2e_case.main()
