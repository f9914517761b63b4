"""Qt takes the broken connection to the display for a fatal error (every warning of Qt made
fatal) and aborts the program, which runs no exit handler: the album added through the window
before that is in liste_cd.txt all the same."""

import os
import signal

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)


class QtAbort(SessionTest):
    def test_abort_keeps_the_added_album(self):
        s = self.session
        s.env["QT_FATAL_WARNINGS"] = "1"
        s.launch(catalogue=file_bytes(ABBA))
        w = MainWindow(s)
        w.wait_count(1)
        w.add("BEATLES", "ABBEY ROAD", "1969", count=2)
        s.kill_x_server()
        self.assertEqual(s.wait_exit(), -signal.SIGABRT)
        self.assertEqual(s.read_catalogue(),
                         file_bytes(ABBA, entry_line("BEATLES", "ABBEY ROAD", "1969", 1)))
        output = s.program_output()
        self.assertIn("The X11 connection broke", output)
        self.assertIn("Le catalogue a été enregistré dans liste_cd.txt.", output)
        self.assertEqual(os.listdir(s.cwd), ["liste_cd.txt"])


if __name__ == "__main__":
    e2e_case.main()
