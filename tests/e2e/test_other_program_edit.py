"""Another program writes liste_cd.txt while Phonodex runs and an album is added in the
window: at exit a box tells where the other program's version was kept, and both are on the
disk. The other program either writes a new catalogue, or one of the same size in place with
the file's times put back, as touch -r does (only the bytes tell then)."""

import os

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
BEATLES = entry_line("BEATLES", "ABBEY ROAD", "1969", 1)
FLOYD = entry_line("PINK FLOYD", "THE WALL", "1979", 1)

# name: (the catalogue at start, the other program's version, its times put back)
EDITS = {
    "rewritten": ((ABBA,), (ABBA, FLOYD), False),
    "same_size_with_its_times_put_back": (
        (ABBA, FLOYD), (entry_line("ABBA", "ARRIVAL", "1977", 1), FLOYD), True),
}


class OtherProgramEdit(SessionTest):
    def check_edit_kept_beside(self, edit):
        start, theirs, times_put_back = EDITS[edit]
        s = self.session
        s.launch(catalogue=file_bytes(*start))
        w = MainWindow(s)
        w.wait_count(len(start))
        theirs = file_bytes(*theirs)
        times = os.stat(s.catalogue)
        with open(s.catalogue, "r+b" if times_put_back else "wb") as f:
            f.write(theirs)
        if times_put_back:
            os.utime(s.catalogue, ns=(times.st_atime_ns, times.st_mtime_ns))
        w.add("BEATLES", "ABBEY ROAD", "1969", count=len(start) + 1)
        s.close(w.window)
        kept = self.answer_box_naming_the_file_beside()
        self.assert_exit(0)
        self.assertIn("autre-version", kept)
        with open(os.path.join(s.cwd, kept), "rb") as f:
            self.assertEqual(f.read(), theirs)
        self.assertEqual(s.read_catalogue(), file_bytes(*sorted(start + (BEATLES,))))

    # One test per case and process: this process's accessibility library keeps the bus of
    # the first session it met.
    def test_rewritten(self):
        self.check_edit_kept_beside("rewritten")

    def test_same_size_with_its_times_put_back(self):
        self.check_edit_kept_beside("same_size_with_its_times_put_back")


if __name__ == "__main__":
    e2e_case.main()
