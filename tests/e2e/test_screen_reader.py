"""The four windows walked with the keyboard alone under the Orca screen reader, over a whole
task (three albums added, one found again and changed, one deleted after "Non" then "Oui", a
search by artist and by several years, the grid walked with Shift+Down, a selection cleared,
quit), checking at each step what a blind user hears: the focused control's name, role and
value, the boxes, the outcome of each command, each once, and a value changed with the keys
alone. A watchdog kills the program and fails the test if the program stops answering (a word
move in the year field once hung Qt's text queries)."""

import datetime
import time

import e2e_case
from desktop_session import entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import MAIN_TITLE
from screen_reader import ScreenReader, Watchdog, program_lines

ABBA_ARRIVAL = entry_line("ABBA", "ARRIVAL", "1976", 2)
ABBA_GOLD = entry_line("ABBA", "GOLD", "1992", 1)
ZAZ = entry_line("ZAZ", "ZAZ", "2010", 0)
# What the walk adds and leaves: QUEEN's NEWS is added and changed, JAZZ added and deleted.
QUEEN_NEWS = entry_line("QUEEN", "NEWS", "1978", 3)
ZAZ_RECTO_VERSO = entry_line("ZAZ", "RECTO VERSO", "2013", 3)
# Waited after a step whose whole speech is checked, for what comes late.
SETTLE_SECONDS = 1.0


def _core(utterance):
    """An utterance without its role word "notification" and its full stop."""
    text = utterance.strip().rstrip(".").strip()
    return text[len("notification "):] if text.startswith("notification ") else text


def heard_twice(spoken):
    """The first utterance of `spoken` that only says again what the one before it said
    (the same text, or its end), or None."""
    for before, after in zip(spoken, spoken[1:]):
        a, b = _core(before), _core(after)
        if a and b and (a == b or a.endswith(b) or b.endswith(a)):
            return after
    return None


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

    def next_step(self, keys):
        """Checks that the step before said nothing twice in a row (one key or one typed
        text, a single cause), then forgets what was spoken."""
        spoken = self.orca.spoken()
        if self._one_cause:
            self.assertIsNone(heard_twice(spoken), f"heard twice: {spoken!r}")
        self._one_cause = len(keys) <= 1
        self.orca.mark()

    def step(self, keys, *heard, typed=None):
        """Presses `keys` (xdotool names, one string each; a chord held as a hand holds it)
        or types `typed`, then waits
        until Orca has spoken every text of `heard`; returns what it spoke. Fails when the
        watchdog found the program stuck."""
        self.watchdog.check()
        self.next_step(keys)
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

    def step_alone(self, keys, *heard):
        """As step(), then checks that Orca spoke one utterance (an announcement or not),
        which holds every text of `heard`: nothing of the window before it, nothing again
        after it."""
        self.quiet()
        self.step(keys, *heard)
        time.sleep(SETTLE_SECONDS)
        spoken = self.orca.spoken()
        self.assertEqual(len(spoken), 1, spoken)

    def quiet(self):
        """Waits until Orca has said nothing new for a while: the step before has ended."""
        def still():
            count = len(self.orca.utterances())
            time.sleep(SETTLE_SECONDS / 2)
            return len(self.orca.utterances()) == count
        wait_until(still, "Orca to end what it speaks")

    def default_button_read(self):
        """Asks Orca for the window's status bar and default button (Orca+Enter of the
        keypad twice) and returns what it read."""
        self.watchdog.check()
        self.quiet()
        self.next_step([])
        self.session._run(["xdotool", "keydown", "Insert", "key", "KP_Enter", "KP_Enter",
                           "keyup", "Insert"])
        return self.orca.wait_spoken("Le bouton par défaut est")

    def tab_to(self, label):
        """Presses Tab until Orca reads the control of that label (the main window has
        seven stops)."""
        for _ in range(8):
            self.watchdog.check()
            self.next_step(["Tab"])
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
        self._one_cause = False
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
        self.step(["Tab"], "Media :")
        self.step_alone(["Down"], "Vinyl 33 t.")
        self.step(["Return"], "Nombre de titres : 4", "QUEEN", "NEWS", "1977")
        # Two more, Enter in the year field; the medium shown stays.
        self.tab_to("Artiste :")
        self.step(["ctrl+a"])
        self.step([], typed="queen")
        self.step(["Tab"], "Nom de l'album :")
        self.step([], typed="jazz")
        self.step(["Tab"], "Année :")
        self.step(["ctrl+a"])
        self.step([], typed="1978")
        self.step(["Return"], "Nombre de titres : 5", "QUEEN", "JAZZ", "1978")
        self.tab_to("Artiste :")
        self.step(["ctrl+a"])
        self.step([], typed="zaz")
        self.step(["Tab"], "Nom de l'album :")
        self.step([], typed="recto verso")
        self.step(["Tab"], "Année :")
        self.step(["ctrl+a"])
        self.step([], typed="2013")
        self.step(["Return"], "Nombre de titres : 6", "ZAZ", "RECTO VERSO", "2013")

        # QUEEN's NEWS found again by its artist and album (as the list writes them), and
        # its year changed: the confirmation box is read once, then the entry as it now
        # stands.
        self.tab_to("Artiste :")
        self.step(["ctrl+a"])
        self.step([], typed="QUEEN")
        self.step(["Tab"], "Nom de l'album :", "JAZZ")
        self.step(["ctrl+a"])
        self.step([], typed="NEWS")
        self.step(["Tab"], "Année :", "1977")
        self.step(["ctrl+a"])
        self.step([], typed="1978")
        self.step(["Tab", "Tab", "Tab"], "Modifier")
        spoken = self.step(["space"], "Confirmation", "Modification de", "Année 1977 en 1978")
        self.assertEqual(spoken.count("Modification de"), 1, spoken)
        # The artist's first album is shown after it.
        self.step(["Return"], "QUEEN, JAZZ, 1978")

        # Delete, refused with "Non", then confirmed: the count and the entry shown after it.
        self.step(["Tab"], "Supprimer")
        spoken = self.step(["space"], "Confirmation", "Suppression de", "QUEEN", "JAZZ")
        self.assertEqual(spoken.count("Suppression de"), 1, spoken)
        self.step(["Tab"], "Non", "bouton")
        self.step(["Return"], "Supprimer")
        self.step(["space"], "Confirmation", "Suppression de", "QUEEN", "JAZZ")
        self.step(["Return"], "Nombre de titres : 5", "ABBA", "ARRIVAL")

        # A warning box is read with its caption and message, once, and Enter closes it.
        self.step(["shift+Tab", "shift+Tab"], "Ajouter")
        spoken = self.step(["space"], "Avertissement", "Attention, cette entrée existe déjà ...")
        self.assertEqual(spoken.count("Attention"), 1, spoken)
        self.step(["Return"], "Ajouter")
        # After Tab has crossed the buttons, the default button read is the one that Enter
        # in a field runs.
        self.step(["Tab"], "Modifier")
        self.step(["Tab"], "Supprimer")
        self.step(["Tab"], "Artiste :")
        self.assertIn("Le bouton par défaut est Ajouter", self.default_button_read())

        # The search view, opened from the menu bar with the keyboard (F10; Alt under Orca is
        # AltUnderScreenReader's).
        self.open_from_menu(0, "Visualisation")
        # Its first field is read (with the window's title before it, when Orca hears the
        # window's activation before the focus).
        self.orca.wait_spoken("Nom de l'artiste :", "liste déroulante", "TOUS")
        # A value changed with the keys is heard alone, an outcome once.
        self.step_alone(["Down"], "ABBA")
        self.step(["Tab"], "Média :", "Tous")
        self.step_alone(["Down"], "Compact Disk")
        self.step_alone(["Up"], "Tous")
        year = datetime.date.today().year
        self.step(["Tab"], "Année de sortie :", str(year))
        self.step(["Home"], "Toutes")
        self.step(["Tab"], "Recherche", "bouton")
        # By artist: ABBA's two albums.
        self.step_alone(["space"], "Nombre de titres : 2")
        # By several years, all artists: 2010 to 2013, ZAZ's two albums.
        self.step(["shift+Tab"], "Année de sortie :")
        self.step([], "2010", typed="2010")
        self.step(["shift+Down"], "2011")
        self.step(["shift+Down"], "2012")
        self.step(["shift+Down"], "2013")
        self.step(["shift+Tab"], "Média :")
        self.step(["shift+Tab"], "Nom de l'artiste :")
        self.step_alone(["Up"], "TOUS")
        self.step(["Tab"], "Média :")
        self.step(["Tab"], "Année de sortie :", "2013")
        self.step(["Tab"], "Recherche")
        self.step_alone(["space"], "Nombre de titres : 4")
        self.step(["Tab"], "Efface sélection")
        self.step(["Tab"], "Efface tout")
        # The grid, taking the focus, reads its current row (Orca reads a whole row when
        # the row changes); a move to another column reads the cell with its column's name.
        self.step(["Tab"], "Résultats de la recherche", "tableau", "ABBA", "ARRIVAL")
        # Enter in the grid, after Tab has crossed the buttons, runs "Recherche".
        self.assertIn("Le bouton par défaut est Recherche", self.default_button_read())
        self.step(["Right"], "Année", "1976")
        self.step(["Left"], "Artiste", "ABBA")
        self.step(["Down"], "GOLD")
        # Shift+Down reads the row it reaches and how many rows are selected.
        self.step_alone(["shift+Down"], "ZAZ, 2010, ZAZ", "2 lignes sélectionnées")
        self.step(["shift+Down"], "ZAZ, 2013, RECTO VERSO", "3 lignes sélectionnées")
        self.step(["shift+Up"], "ZAZ, 2010, ZAZ", "2 lignes sélectionnées")
        self.step(["shift+Tab", "shift+Tab"], "Efface sélection")
        self.step_alone(["space"], "Nombre de titres : 2")
        self.step(["Tab"], "Efface tout")
        self.step_alone(["space"], "Nombre de titres : 0")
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
        # The program itself says nothing; Qt's own lines are left out (program_lines).
        self.assertEqual(program_lines(s.program_output()), [])
        self.assertEqual(s.read_catalogue(),
                         file_bytes(ABBA_ARRIVAL, ABBA_GOLD, QUEEN_NEWS, ZAZ_RECTO_VERSO, ZAZ))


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
