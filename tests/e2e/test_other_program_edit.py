"""Another program writes liste_cd.txt while Phonodex runs and an album is added in the
window: at exit a box tells where the other program's version was kept, and both are on the
disk."""

import os

import e2e_case
from desktop_session import entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
FLOYD = entry_line("PINK FLOYD", "THE WALL", "1979", 1)


class OtherProgramEdit(SessionTest):
    def test_edit_kept_beside(self):
        s = self.session
        s.launch(catalogue=file_bytes(ABBA))
        w = MainWindow(s)
        w.wait_count(1)
        theirs = file_bytes(ABBA, FLOYD)
        with open(s.catalogue, "wb") as f:  # another program writes the file meanwhile
            f.write(theirs)
        w.add("BEATLES", "ABBEY ROAD", "1969", count=2)
        s.close(w.window)
        box = s.wait_window("Avertissement")
        dialog = s.accessible_window("Avertissement")
        told = " ".join(label for label in s.texts(dialog, "label") if label)
        kept = wait_until(lambda: [n for n in os.listdir(s.cwd) if n != "liste_cd.txt"],
                          "the other program's version beside the catalogue")
        self.assertEqual(len(kept), 1)
        self.assertIn(kept[0], told)
        s.click_on(s.find_one(dialog, role="push button", name="OK"))
        s.wait_gone(box)
        self.assert_exit(0)
        with open(os.path.join(s.cwd, kept[0]), "rb") as f:
            self.assertEqual(f.read(), theirs)
        self.assertEqual(s.read_catalogue(),
                         file_bytes(ABBA, entry_line("BEATLES", "ABBEY ROAD", "1969", 1)))


if __name__ == "__main__":
    e2e_case.main()
