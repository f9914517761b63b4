"""The four windows walked with the keyboard alone under the Orca screen reader, checking at
each step what a blind user hears: the focused control's name, role and value, the boxes, the
outcome of each command. A watchdog kills the program and fails the test if the program stops
answering (a word move in the year field once hung Qt's text queries)."""

import datetime

import e2e_case
from desktop_session import entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import MAIN_TITLE
from screen_reader import ScreenReader, Watchdog

ABBA_ARRIVAL = entry_line("ABBA", "ARRIVAL", "1976", 2)
ABBA_GOLD = entry_line("ABBA", "GOLD", "1992", 1)
ZAZ = entry_line("ZAZ", "ZAZ", "2010", 0)


class ScreenReaderWalk(SessionTest):
    time_limit = 420

    def setUp(self):
        super().setUp()
        self.orca = ScreenReader(self.session).start()
        self.session.launch(catalogue=file_bytes(ABBA_ARRIVAL, ABBA_GOLD, ZAZ))
        self.main = self.session.wait_window(MAIN_TITLE)
        self.watchdog = Watchdog(self.session)
        self.addCleanup(self.watchdog.stop)
        self.orca.guard = self.watchdog.check

    def step(self, keys, *heard, typed=None):
        """Presses `keys` (xdotool names, one string each; a chord held as a hand holds it)
        or types `typed`, then waits
        until Orca has spoken every text of `heard`; returns what it spoke. Fails when the
        watchdog found the program stuck."""
        self.watchdog.check()
        self.orca.mark()
        if typed is not None:
            self.session.type(typed)
        for key in keys:
            if "+" in key:
                self.session.key_held(key)
            else:
                self.session.key(key)
        spoken = self.orca.wait_spoken(*heard) if heard else ""
        self.watchdog.check()
        return spoken

    def tab_to(self, label):
        """Presses Tab until Orca reads the control of that label (the main window has
        seven stops)."""
        for _ in range(8):
            self.watchdog.check()
            self.orca.mark()
            self.session.key("Tab")
            # A control is read with its role.
            spoken = wait_until(
                lambda: next((text for text in self.orca.spoken()
                              if text.startswith(("Artiste", "Nom de", "Année", "Media",
                                                  "Ajouter", "Modifier", "Supprimer"))), None),
                "Orca to read a control of the main window")
            if spoken.startswith(label):
                return
        self.fail(f"no control {label!r} in the Tab order")

    def open_from_menu(self, moves, caption, key="F10"):
        """Opens the menu bar with `key` (F10, or Alt), moves right `moves` times to
        `caption` and opens its window with Enter."""
        self.step([key], "Visualisation")
        for _ in range(moves):
            self.step(["Right"])
        if moves:
            self.orca.wait_spoken(caption)
        self.step(["Return"])

    def test_walk_of_the_four_windows(self):
        s = self.session
        s.activate(self.main)
        self.orca.wait_spoken("Artiste :", "ABBA", timeout=40)

        # The main window's fields, each with its label, its role and its value.
        self.step(["Tab"], "Nom de l'album :", "liste déroulante modifiable", "ARRIVAL")
        spoken = self.step(["Tab"], "Année :", "texte", "1976")
        self.assertNotIn("197 ", spoken)
        # Word moves in the year field: the word passed over is read, and the program
        # answers all along. End first takes away the selection that Tab made.
        self.step(["End"], "désélectionné")
        self.step(["ctrl+Left"], "1976")
        self.step(["ctrl+Right"], "1976")
        self.step(["ctrl+Left", "ctrl+Right"], "1976")
        self.step(["Tab"], "Media :", "liste déroulante", "Cassette")
        self.step(["Down"], "Vinyl 33 t.")
        self.step(["Up"], "Cassette")
        self.step(["Tab"], "Ajouter", "bouton")
        self.step(["Tab"], "Modifier", "bouton")
        self.step(["Tab"], "Supprimer", "bouton")
        self.step(["Tab"], "Artiste :", "ABBA")

        # Add: typed fields, Enter on the default button; the new count and entry are read.
        self.step(["ctrl+a"])
        self.step([], typed="queen")
        self.step(["Tab"], "Nom de l'album :")
        self.step([], typed="news")
        self.step(["Tab"], "Année :")
        self.step(["ctrl+a"])
        self.step([], typed="1977")
        self.step(["Tab", "Down"], "Vinyl 33 t.")
        self.step(["Return"], "Nombre de titres : 4", "QUEEN", "NEWS", "1977")

        # Modify the year: the confirmation box is read, then the entry as it now stands.
        self.step(["shift+Tab"], "Année :", "1977")
        self.step(["ctrl+a"])
        self.step([], typed="1978")
        self.step(["Tab", "Tab", "Tab"], "Modifier")
        self.step(["space"], "Confirmation", "Modification de", "Année 1977 en 1978")
        self.step(["Return"], "NEWS, 1978")

        # Delete, confirmed: the count and the entry shown after it.
        self.step(["Tab"], "Supprimer")
        self.step(["space"], "Confirmation", "Suppression de", "QUEEN", "NEWS")
        self.step(["Return"], "Nombre de titres : 3", "ABBA", "ARRIVAL")

        # A warning box is read with its caption and message, and Enter closes it.
        self.step(["shift+Tab", "shift+Tab"], "Ajouter")
        self.step(["space"], "Avertissement", "Attention, cette entrée existe déjà ...")
        self.step(["Return"], "Ajouter")

        # The search view, opened from the menu bar with the keyboard (F10; Alt under Orca is
        # AltUnderScreenReader's).
        self.open_from_menu(0, "Visualisation")
        # Its first field is read (with the window's title before it, when Orca hears the
        # window's activation before the focus).
        self.orca.wait_spoken("Nom de l'artiste :", "liste déroulante", "TOUS")
        self.step(["Tab"], "Média :", "Tous")
        self.step(["Down"], "Compact Disk")
        self.step(["Up"], "Tous")
        year = datetime.date.today().year
        self.step(["Tab"], "Année de sortie :", str(year))
        self.step(["Home"], "Toutes")
        self.step(["Tab"], "Recherche", "bouton")
        self.step(["space"], "Nombre de titres : 3")
        self.step(["Tab"], "Efface sélection")
        self.step(["Tab"], "Efface tout")
        # The grid, taking the focus, reads its current row (Orca reads a whole row when
        # the row changes); a move to another column reads the cell with its column's name.
        self.step(["Tab"], "Résultats de la recherche", "tableau", "ABBA", "ARRIVAL")
        self.step(["Right"], "Année", "1976")
        self.step(["Left"], "Artiste", "ABBA")
        self.step(["shift+Tab", "shift+Tab"], "Efface sélection")
        self.step(["space"], "Nombre de titres : 2")
        self.step(["Tab"], "Efface tout")
        self.step(["space"], "Nombre de titres : 0")
        self.step(["alt+F4"], MAIN_TITLE)

        # The about window reads all its labels, and Escape closes it.
        self.open_from_menu(1, "Info")
        self.orca.wait_spoken("Info ...", "Phonodex ...", "Version 2.0a du 04/01/99", "Par ")
        self.step(["Escape"], MAIN_TITLE)

        # The version window reads its list, and the line chosen in it when it opens again.
        self.open_from_menu(2, "Version")
        self.orca.wait_spoken("Historique des versions", "Liste à 7 éléments", "Version 1.x")
        self.step(["Down"], "Écrite avec")
        self.step(["alt+F4"], MAIN_TITLE)
        self.open_from_menu(2, "Version")
        self.orca.wait_spoken("Historique des versions", "Liste à 7 éléments", "Écrite avec")
        self.step(["alt+F4"], MAIN_TITLE)

        # An empty artist combo reads as empty, not as its label.
        self.tab_to("Artiste :")
        self.step(["ctrl+a", "BackSpace", "Tab"], "Nom de l'album :")
        spoken = self.step(["shift+Tab"], "Artiste :", "liste déroulante modifiable")
        self.assertEqual(spoken.count("Artiste :"), 1, spoken)

        self.watchdog.stop()
        self.watchdog.check()
        s.close(self.main)
        s.wait_gone(self.main)
        self.assertEqual(s.wait_exit(), 0)
        # Qt's accessibility bridge reports on the standard error the key events that Orca
        # was too busy to answer at once (Qt then delivers them itself) and queries it does
        # not expect; the program itself says nothing.
        bridge = ("QSpiApplication::keyEventError", "WARNING QAccessibleTable::indexOfChild")
        output = [line for line in s.program_output().splitlines()
                  if line and not line.startswith(bridge)]
        self.assertEqual(output, [])
        self.assertEqual(s.read_catalogue(), file_bytes(ABBA_ARRIVAL, ABBA_GOLD, ZAZ))


class AltUnderScreenReader(SessionTest):
    time_limit = 200

    # Under Orca, Qt's accessibility bridge holds every key event until the screen reader
    # has seen it and then posts a copy of it: Alt must still leave the menu bar in its
    # keyboard mode, and Enter open the search view, never run "Ajouter".
    def test_alt_then_enter_opens_the_search_view(self):
        s = self.session
        orca = ScreenReader(s).start()
        s.launch(catalogue=file_bytes(ABBA_ARRIVAL, ABBA_GOLD, ZAZ))
        main = s.wait_window(MAIN_TITLE)
        s.activate(main)
        orca.wait_spoken("Artiste :", "ABBA", timeout=40)
        orca.mark()
        s.key("alt")
        orca.wait_spoken("Visualisation")  # the menu bar, its first item highlighted
        s.key("Return")
        # The search view's first field, or the warning of "Ajouter" run by mistake, or the
        # focus back on the main window's field.
        outcomes = ("Nom de l'artiste :", "Avertissement", "Artiste :")
        spoken = wait_until(
            lambda: next((text for text in [" ".join(orca.spoken())]
                          if any(o in text for o in outcomes)), None),
            "Orca to read what Enter did")
        self.assertIn("Nom de l'artiste :", spoken)
        self.assertNotIn("Avertissement", spoken)


if __name__ == "__main__":
    e2e_case.main()
