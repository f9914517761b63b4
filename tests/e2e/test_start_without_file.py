"""Starting where there is no liste_cd.txt: the error box comes before the main window, the
main window then shows an empty catalogue, and closing it leaves an empty file."""

import e2e_case
from e2e_case import SessionTest
from main_window import MAIN_TITLE, MainWindow


class StartWithoutFile(SessionTest):
    def test_error_box_then_main_window_then_empty_file(self):
        s = self.session
        s.launch(catalogue=None)
        box = s.wait_window(e2e_case.APPLICATION_TITLE)
        self.assertIsNone(s.window(MAIN_TITLE), "the error box comes before the main window")
        self.dismiss_error_box("Fichier non trouvé.")

        w = MainWindow(s)
        self.assertNotEqual(w.window.id, box.id)
        # The load failed, so the count label keeps its text without a number.
        self.assertEqual(w.count(), "Nombre de titres : ")
        self.assertEqual(w.fields(), ("", "", "", ""))
        self.assertEqual(w.items(w.artist), [])
        self.assertEqual(w.items(w.media),
                         ["Compact Disk", "Cassette", "Vinyl 33 t.", "Mini CD", "DAT"])
        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), b"")


if __name__ == "__main__":
    e2e_case.main()
