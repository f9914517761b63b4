"""The four windows as a screen reader meets them through AT-SPI: in each, the Tab order
walked with real key presses, and for every control that takes the focus its role and the name
a screen reader speaks (a combo box by the label beside it, since Qt names it after its current
text); the result grid as a table with its rows and columns; the about window with nothing
that takes the focus; and a warning, a confirmation, an error and the error box announced as
alerts whose message can be read."""

import time

import e2e_case
from desktop_session import entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import MainWindow

THIS_YEAR = time.localtime().tm_year
CATALOGUE = [
    entry_line("ABBA", "ARRIVAL", "1976", 1),
    entry_line("NOUVEAUX MONDES", "CETTE ANNEE", str(THIS_YEAR), 4),
    # A damaged media code: showing this entry raises the conversion error.
    entry_line("ZZ", "ABIME", "1990", "x"),
]

MAIN_STOPS = [
    ("combo box", "Artiste :"),
    ("combo box", "Nom de l'album :"),
    ("text", "Année :"),
    ("combo box", "Media :"),
    ("push button", "Ajouter"),
    ("push button", "Modifier"),
    ("push button", "Supprimer"),
]
SEARCH_STOPS = [
    ("combo box", "Nom de l'artiste :"),
    ("combo box", "Média :"),
    ("list", "Année de sortie :"),
    ("push button", "Recherche"),
    ("push button", "Efface sélection"),
    ("push button", "Efface tout"),
    ("table", "Résultats de la recherche"),
]
VERSION_STOPS = [("list", "Historique des versions")]

# Controls whose parts are read through the control itself: the walk does not go into them.
_LEAVES = {"combo box", "list", "table", "menu bar"}
# Qt reports a view's current item as focused even while the view has not the focus.
_ITEMS = {"list item", "table cell"}


class Accessibility(SessionTest):
    time_limit = 150

    def children(self, node):
        return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c]

    def focused(self, node):
        return node.getState().contains(self.session.atspi.STATE_FOCUSED)

    def focused_controls(self, window):
        """The controls of the window that have the focus, outermost only."""
        found, stack = [], [window]
        while stack:
            for child in self.children(stack.pop()):
                role = child.getRoleName()
                if role in _ITEMS:
                    continue
                if self.focused(child):
                    found.append(child)
                elif role not in _LEAVES:
                    stack.append(child)
        return found

    def labels(self, node):
        """The names of the labels that label the control."""
        names = []
        for relation in node.getRelationSet():
            if relation.getRelationType() == self.session.atspi.RELATION_LABELLED_BY:
                names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
        return names

    def spoken(self, control):
        """(role, name) as a screen reader speaks the control."""
        role = control.getRoleName()
        if role == "combo box":
            return role, " ".join(self.labels(control))
        return role, control.name

    def focus_stop(self, window):
        """(role, name) of the one focused control of the window, None while there is not
        exactly one."""
        controls = self.focused_controls(window)
        return self.spoken(controls[0]) if len(controls) == 1 else None

    def walk_tab_order(self, window, stops):
        """Presses Tab once per stop, from the stop that has the focus, and checks that each
        press moves the focus to the next stop, coming round to the first."""
        s = self.session
        start = wait_until(lambda: self.focus_stop(window) in stops and self.focus_stop(window),
                           f"the focus on one of {stops}")
        index = stops.index(start)
        for step in range(len(stops)):
            expected = stops[(index + step + 1) % len(stops)]
            s.key("Tab")
            wait_until(lambda: self.focus_stop(window) == expected,
                       f"Tab to {expected} (have "
                       f"{[self.spoken(c) for c in self.focused_controls(window)]})")
            control = self.focused_controls(window)[0]
            # An editable combo box's edit part has the focus with it and is read as a text
            # by the combo box's label; it has no name, which would stand for its text when
            # it is empty.
            for part in self.children(control):
                if part.getRoleName() == "text":
                    self.assertTrue(self.focused(part))
                    self.assertEqual(part.name, "")
                    labels = [relation.getTarget(i).name
                              for relation in part.getRelationSet()
                              if relation.getRelationType() == s.atspi.RELATION_LABELLED_BY
                              for i in range(relation.getNTargets())]
                    self.assertEqual(labels, [expected[1]])

    def check_alert(self, title, text, focused_button):
        """The box with this caption is an alert, its message is readable from its label and
        its description, and the button with the focus is named. Returns its window."""
        s = self.session
        box = s.wait_window(title)
        alert = s.accessible_window(title)
        self.assertEqual(alert.getRoleName(), "alert")
        self.assertEqual([t for t in s.texts(alert, "label") if t], [text])
        self.assertEqual(alert.description, text)
        wait_until(lambda: self.focus_stop(alert) == ("push button", focused_button),
                   f"the focus on {focused_button!r} in {title!r}")
        return box

    def test_screen_reader(self):
        s = self.session
        s.launch(catalogue=file_bytes(*CATALOGUE))
        w = MainWindow(s)
        w.wait_count(len(CATALOGUE))
        w.wait_fields(("ABBA", "ARRIVAL", "1976", "Compact Disk"))
        s.activate(w.window)
        self.walk_tab_order(w.frame, MAIN_STOPS)

        self.check_search_view(w)
        self.check_version_window(w)
        self.check_about_window(w)
        self.check_boxes(w)

        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), file_bytes(*CATALOGUE))

    def check_search_view(self, w):
        s = self.session
        window, view = w.open_window("Visualisation", "Visualisation")
        self.assertEqual(view.getRoleName(), "dialog")
        s.click_on(s.find_one(view, role="push button", name="Recherche"))
        grid = s.find_one(view, role="table")
        self.assertEqual(grid.name, "Résultats de la recherche")
        table = grid.queryTable()
        wait_until(lambda: (table.nRows, table.nColumns) == (1, 4),
                   f"one row of four columns (have {table.nRows} x {table.nColumns})")
        self.assertEqual(s.text(table.getAccessibleAt(0, 2)), f"{'CETTE ANNEE':<30}")
        self.walk_tab_order(view, SEARCH_STOPS)
        s.close(window)
        s.wait_gone(window)

    def check_version_window(self, w):
        s = self.session
        window, version = w.open_window("Version", "Infos sur les versions")
        self.walk_tab_order(version, VERSION_STOPS)
        s.close(window)
        s.wait_gone(window)

    def check_about_window(self, w):
        s = self.session
        window, about = w.open_window("Info", "Info ...")
        self.assertEqual(about.getRoleName(), "dialog")
        s.activate(window)
        s.key("Tab")
        self.assertEqual(self.focused_controls(about), [])
        focusable = [n for n in s.descendants(about)
                     if n.getState().contains(s.atspi.STATE_FOCUSABLE)]
        self.assertEqual(focusable, [])
        s.click_on(s.find_one(about, role="image"))
        s.wait_gone(window)

    def check_boxes(self, w):
        s = self.session
        s.activate(w.window)
        # The entry shown exists already: a warning.
        w.press("Ajouter")
        box = self.check_alert("Avertissement", "Attention, cette entrée existe déjà ...", "OK")
        s.key("Return")
        s.wait_gone(box)

        # Deleting asks first; Tab moves between the answers, and No keeps the entry.
        w.press("Supprimer")
        box = self.check_alert("Confirmation", "Suppression de \nArtiste : ABBA\nAlbum : ARRIVAL",
                               "Oui")
        confirmation = s.accessible_window("Confirmation")
        self.walk_tab_order(confirmation, [("push button", "Oui"), ("push button", "Non")])
        s.key("Escape")
        s.wait_gone(box)
        w.wait_count(len(CATALOGUE))

        # The damaged entry shown: the error box.
        w.fill(w.artist, "ZZ")
        box = self.check_alert(e2e_case.APPLICATION_TITLE,
                               "'x' n'est pas une valeur entière correcte.", "OK")
        s.key("Return")
        s.wait_gone(box)

        # The current entry is still ABBA's, so modifying it under another artist is refused.
        w.press("Modifier")
        box = self.check_alert("Erreur", "Le nom du groupe a été modifié ...", "OK")
        s.key("Return")
        s.wait_gone(box)


if __name__ == "__main__":
    e2e_case.main()
