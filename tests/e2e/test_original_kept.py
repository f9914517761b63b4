"""A liste_cd.txt of random bytes reads as a few lines; at exit, before the save leaves the
rest out, the file as it was is kept beside it as liste_cd-original-AAAAMMJJ-HHMMSS.txt, and
a box names it."""

import os
import random

import e2e_case
from e2e_case import SessionTest
from main_window import MainWindow


class OriginalKept(SessionTest):
    def test_bytes_left_out_keep_the_original_beside(self):
        s = self.session
        original = random.Random(14).randbytes(1 << 20)
        s.launch(catalogue=original)
        w = MainWindow(s)
        s.close(w.window)
        kept = self.answer_box_naming_the_file_beside()
        self.assert_exit(0)
        self.assertRegex(kept, r"^liste_cd-original-\d{8}-\d{6}\.txt$")
        with open(os.path.join(s.cwd, kept), "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertLess(len(s.read_catalogue()), len(original))


if __name__ == "__main__":
    e2e_case.main()
