"""The display goes away while Phonodex runs (its X server killed): the album added through
the window before that is in liste_cd.txt once the program has ended."""

import e2e_case
from e2e_case import SessionTest


class DisplayLost(SessionTest):
    def test_display_killed_keeps_the_added_album(self):
        # Qt ends the program itself when its display is gone, with its own exit code 1.
        self.check_added_album_outlives_the_display(1)


if __name__ == "__main__":
    e2e_case.main()
