"""A second copy started on the same catalogue while the running one cannot answer (held
still, as one stuck in a long task): it says in a box that the catalogue is open and ends,
leaving the catalogue alone, and the running copy, going on, does not come forward for a
request that was given up."""

import os
import signal

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
BEATLES = entry_line("BEATLES", "ABBEY ROAD", "1969", 1)
ALREADY_OPEN = ("Phonodex est déjà ouvert sur le catalogue de ce dossier.\n"
                "Fermez l'autre fenêtre Phonodex avant d'en ouvrir une autre ...")


class SecondCopyUnanswered(SessionTest):
    def test_unanswered_second_start_shows_the_box(self):
        s = self.session
        original = file_bytes(ABBA)
        first = s.launch(catalogue=original)
        w = MainWindow(s)
        w.add("BEATLES", "ABBEY ROAD", "1969", count=2)
        # The running copy is held still (as one stuck in a long task): the second start
        # gets no answer and refuses, as before; the copy, going on, leaves the request
        # that was given up.
        os.kill(first.pid, signal.SIGSTOP)
        try:
            s.launch(name="phonodex-second")
            s.wait_window("Avertissement")
        finally:
            os.kill(first.pid, signal.SIGCONT)
        self.answer_box("Avertissement", ALREADY_OPEN, button="OK")
        self.assert_exit(0)
        s.program, s.program_name = first, "phonodex"
        self.assertEqual(s.read_catalogue(), original)
        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), file_bytes(ABBA, BEATLES))


if __name__ == "__main__":
    e2e_case.main()
