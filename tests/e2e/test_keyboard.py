"""The keyboard alone, as a keyboard or screen-reader user drives the program: the search view
and the version window opened from the menu bar with Alt and Enter and closed with Alt+F4
(the window manager's key) give the focus back to the field that had it; Alt then Enter
opens the menu bar's first window again and never runs "Ajouter", even with a new album in
the fields; Enter right after the search view opens searches (the current year's album is
found); the about window closes with Escape; a message box closed with Alt+F4 gives the
focus back to the field too. And the minimized program is captioned with
the application title: the main window's icon names, which a task bar shows, are "Phonodex".
(One test per file: the accessibility library connects to the first session's bus only.)"""

import datetime

import e2e_case
from desktop_session import entry_line, file_bytes, wait_until
from e2e_case import APPLICATION_TITLE, SessionTest
from main_window import MainWindow

CATALOGUE = [
    entry_line("ABBA", "ARRIVAL", "1976", 1),
    entry_line("BEATLES", "ABBEY ROAD", "1969", 3),
    # The album of this year, which the search view's first search finds.
    entry_line("CLARA", "CETTE ANNEE", str(datetime.date.today().year), 1),
]


class Keyboard(SessionTest):
    def focused(self, node):
        return node.getState().contains(self.session.atspi.STATE_FOCUSED)

    def wait_focus(self, node, what):
        wait_until(lambda: self.focused(node), f"the focus back on {what}")

    def open_and_close(self, w, rights, title, close_key, act=None):
        """Alt, Right `rights` times, Enter: the window `title` opens; `act(window)` runs
        when given; `close_key` closes it and the main window is active again."""
        s = self.session
        s.key("alt")
        for _ in range(rights):
            s.key("Right")
        s.key("Return")
        window = s.wait_window(title)
        wait_until(lambda: s.active_window_id() == window.id, f"{title!r} active")
        if act:
            act(window)
        s.key(close_key)
        s.wait_gone(window)
        wait_until(lambda: s.active_window_id() == w.window.id, "the main window active again")
        self.assertIsNone(s.window("Avertissement"))

    def search_with_enter(self, _window):
        """Enter in the search view as it opens (the artist list has the focus) runs
        "Recherche": the album of this year is found."""
        s = self.session
        view = s.accessible_window("Visualisation")
        count = s.find_one(view, role="label", description="Nombre de titres trouvés")
        self.assertEqual(count.name, "Nombre de titres : 0")
        s.key("Return")
        s.wait_text(count, "Nombre de titres : 1")
        self.assertIsNone(s.window("Avertissement"))

    def test_keyboard_alone(self):
        s = self.session
        s.launch(catalogue=file_bytes(*CATALOGUE))
        w = MainWindow(s)
        w.wait_fields(("ABBA", "ARRIVAL", "1976", "Compact Disk"))
        # What a task bar shows for the minimized program.
        names = s.window_properties(w.window, "WM_ICON_NAME", "_NET_WM_ICON_NAME")
        self.assertEqual(names, {"WM_ICON_NAME(STRING)": f'"{APPLICATION_TITLE}"',
                                 "_NET_WM_ICON_NAME(UTF8_STRING)": f'"{APPLICATION_TITLE}"'})
        self.assertEqual(w.window.title, "Phonodex ...")
        # A new album in the fields: "Ajouter" run by mistake would add it without a word.
        w.fill(w.artist, "ZAZ")
        w.fill(w.album, "RECTO VERSO")
        w.fill(w.year, "2013")
        year = w.year

        self.open_and_close(w, 0, "Visualisation", "alt+F4", act=self.search_with_enter)
        self.wait_focus(year, "the year field")
        # Alt then Enter: the search view again, not "Ajouter".
        self.open_and_close(w, 0, "Visualisation", "alt+F4")
        self.wait_focus(year, "the year field")
        self.open_and_close(w, 2, "Infos sur les versions", "alt+F4")
        self.wait_focus(year, "the year field")
        self.open_and_close(w, 1, "Info ...", "Escape")
        self.wait_focus(year, "the year field")
        # Enter in a field runs "Ajouter": a year of two digits is refused in a box, which
        # Alt+F4 closes; the focus is back in the year field.
        s.key("ctrl+a")
        s.type("19")
        s.wait_text(year, "19")
        s.key("Return")
        box = s.wait_window("Avertissement")
        wait_until(lambda: s.active_window_id() == box.id, "the box active")
        s.key("alt+F4")
        s.wait_gone(box)
        self.wait_focus(year, "the year field")

        self.assertEqual(w.count(), f"Nombre de titres : {len(CATALOGUE)}")
        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), file_bytes(*CATALOGUE))


if __name__ == "__main__":
    e2e_case.main()
