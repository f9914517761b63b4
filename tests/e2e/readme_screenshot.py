"""Takes the README's picture of the main window: the real program under Xvfb with a small
catalogue, photographed with its window frame.

Usage: /usr/bin/python3 readme_screenshot.py <phonodex executable> <output.png>"""

import os
import sys
import tempfile

from desktop_session import Session, entry_line, file_bytes
from main_window import MainWindow

CATALOGUE = [
    entry_line("BEATLES", "ABBEY ROAD", "1969", 3),
    entry_line("BEATLES", "LET IT BE", "1970", 3),
    entry_line("BRASSENS", "LES COPAINS D'ABORD", "1964", 3),
    entry_line("MILES DAVIS", "KIND OF BLUE", "1959", 1),
    entry_line("PINK FLOYD", "THE WALL", "1979", 2),
    entry_line("TELEPHONE", "UN AUTRE MONDE", "1984", 1),
]


def main(phonodex, output):
    output = os.path.abspath(output)
    work = tempfile.mkdtemp(prefix="readme-picture.")
    session = Session(phonodex, work, os.path.dirname(output), "readme")
    try:
        session.start()
        session.launch(catalogue=file_bytes(*CATALOGUE))
        window = MainWindow(session)
        window.wait_count(len(CATALOGUE))
        window.wait_fields(("BEATLES", "ABBEY ROAD", "1969", "Vinyl 33 t."))
        session.screenshot(window.window, os.path.splitext(os.path.basename(output))[0],
                           frame=True)
    finally:
        session.stop()
        os.rmdir(work)


if __name__ == "__main__":
    main(*sys.argv[1:3])
