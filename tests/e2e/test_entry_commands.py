"""The three entry commands driven through the main window's fields and buttons, and what
they leave in liste_cd.txt at exit."""

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow


class EntryCommands(SessionTest):
    def test_add_rename_delete_reach_the_file(self):
        s = self.session
        s.launch(catalogue=file_bytes(entry_line("ABBA", "ARRIVAL", "1976", 1)))
        w = MainWindow(s)
        w.wait_count(1)
        w.wait_fields(("ABBA", "ARRIVAL", "1976", "Compact Disk"))

        # Add with the button; artist and album typed in small letters go in capitals.
        w.fill(w.artist, "beatles")
        w.fill(w.album, "abbey road")
        w.fill(w.year, "1969")
        w.choose(w.media, "Vinyl 33 t.")
        w.press("Ajouter")
        w.wait_count(2)
        w.wait_fields(("BEATLES", "ABBEY ROAD", "1969", "Vinyl 33 t."))
        self.assertEqual(w.items(w.artist), ["ABBA", "BEATLES"])

        # Add with Enter in the year edit: "Ajouter" is the default button.
        w.fill(w.artist, "PINK FLOYD")
        w.fill(w.album, "THE WALL")
        w.choose(w.media, "Compact Disk")
        w.fill(w.year, "1979")
        s.key("Return")
        w.wait_count(3)
        w.wait_fields(("PINK FLOYD", "THE WALL", "1979", "Compact Disk"))
        self.assertEqual(w.items(w.artist), ["ABBA", "BEATLES", "PINK FLOYD"])

        # Rename: typing the artist shows its album; a new title and year, then "Modifier".
        # The confirmation belongs to the main window, so the window system keeps it there.
        w.fill(w.artist, "BEATLES")
        w.wait_fields(("BEATLES", "ABBEY ROAD", "1969", "Vinyl 33 t."))
        w.fill(w.album, "let it be")
        w.fill(w.year, "1970")
        w.press("Modifier")
        self.answer_box("Confirmation",
                        "Modification de\nABBEY ROAD en LET IT BE\nAnnée 1969 en 1970\n",
                        button="Oui", owner=w.window)
        w.wait_fields(("BEATLES", "LET IT BE", "1970", "Vinyl 33 t."))
        w.wait_count(3)

        # Delete, confirmed with Enter.
        w.fill(w.artist, "ABBA")
        w.wait_fields(("ABBA", "ARRIVAL", "1976", "Compact Disk"))
        w.press("Supprimer")
        self.answer_box("Confirmation", "Suppression de \nArtiste : ABBA\nAlbum : ARRIVAL",
                        key="Return")
        w.wait_count(2)
        self.assertEqual(w.items(w.artist), ["BEATLES", "PINK FLOYD"])
        self.assertEqual(w.value(w.artist), "BEATLES")

        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(),
                         file_bytes(entry_line("BEATLES", "LET IT BE", "1970", 3),
                                    entry_line("PINK FLOYD", "THE WALL", "1979", 1)))


if __name__ == "__main__":
    e2e_case.main()
