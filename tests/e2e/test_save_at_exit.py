"""How the catalogue reaches liste_cd.txt at the end: a SIGTERM saves as closing the main
window does, and a file that may not be written is reported after the main window has gone
and keeps its bytes."""

import os

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MAIN_TITLE

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
BEATLES = entry_line("BEATLES", "ABBEY ROAD", "1969", 3)
FLOYD = entry_line("PINK FLOYD", "THE WALL", "1979", 1)


class SaveAtExit(SessionTest):
    def test_sigterm_saves_and_exits_0(self):
        s = self.session
        # Out of order, a line ended by LF alone and a last line without CR LF: only a save
        # gives the file in catalogue order with every line ended by CR LF. (A repeated line
        # would be a byte the catalogue drops, and the file would be kept beside, with a box.)
        s.launch(catalogue=FLOYD + b"\r\n" + ABBA + b"\n" + BEATLES)
        s.wait_window(MAIN_TITLE)
        s.terminate()
        self.assert_exit(0)
        self.assertIsNone(s.window(MAIN_TITLE))
        self.assertEqual(s.read_catalogue(), file_bytes(ABBA, BEATLES, FLOYD))

    def test_read_only_file_is_reported_after_the_main_window_and_kept(self):
        s = self.session
        original = file_bytes(ABBA, FLOYD)
        s.launch(catalogue=original)
        main = s.wait_window(MAIN_TITLE)
        s.make_read_only(s.catalogue)
        s.close(main)
        box = s.wait_window(e2e_case.APPLICATION_TITLE)
        self.assertIsNone(s.window(MAIN_TITLE), "the main window disappears before the box")
        self.assertNotEqual(box.id, main.id)
        # As root the file is made immutable, which no permission lifts, and the box says so.
        self.dismiss_error_box(
            "Fichier protégé contre toute modification (attribut immuable)."
            if os.geteuid() == 0 else "Accès au fichier refusé.",
            by_click=True)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), original)
        self.assertEqual(os.listdir(s.cwd), ["liste_cd.txt"])


if __name__ == "__main__":
    e2e_case.main()
