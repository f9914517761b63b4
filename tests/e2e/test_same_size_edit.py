"""Another program writes a catalogue of the same size in place while Phonodex runs and puts
the file's times back, as touch -r does; an album is added in the window: at exit the other
program's version is kept beside all the same, and a box names it."""

import os

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
FLOYD = entry_line("PINK FLOYD", "THE WALL", "1979", 1)


class SameSizeEdit(SessionTest):
    def test_same_size_edit_with_its_times_put_back_is_kept_beside(self):
        s = self.session
        s.launch(catalogue=file_bytes(ABBA, FLOYD))
        w = MainWindow(s)
        w.wait_count(2)
        theirs = file_bytes(entry_line("ABBA", "ARRIVAL", "1977", 1), FLOYD)
        times = os.stat(s.catalogue)
        with open(s.catalogue, "r+b") as f:
            f.write(theirs)
        os.utime(s.catalogue, ns=(times.st_atime_ns, times.st_mtime_ns))
        w.add("BEATLES", "ABBEY ROAD", "1969", count=3)
        s.close(w.window)
        kept = self.answer_box_naming_the_file_beside()
        self.assert_exit(0)
        self.assertIn("autre-version", kept)
        with open(os.path.join(s.cwd, kept), "rb") as f:
            self.assertEqual(f.read(), theirs)
        self.assertEqual(s.read_catalogue(),
                         file_bytes(ABBA, entry_line("BEATLES", "ABBEY ROAD", "1969", 1), FLOYD))


if __name__ == "__main__":
    e2e_case.main()
