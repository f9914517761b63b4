"""The three windows of the menu bar opened as a user opens them, their content read through
the accessibility bus, and each closed as a user closes it: the search view and the version
window through the window manager, the about window by a click on its picture. Each of the
four windows is photographed and its client area checked against its design size scaled by
the window font."""

import time

import e2e_case
from desktop_session import entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import MainWindow

THIS_YEAR = time.localtime().tm_year
CATALOGUE = [
    entry_line("ABBA", "ARRIVAL", "1976", 1),
    entry_line("ABBA", "WATERLOO", "1974", 3),
    entry_line("BEATLES", "ABBEY ROAD", "1969", 3),
    entry_line("MILES DAVIS", "KIND OF BLUE", "1959", 3),
    entry_line("NOUVEAUX MONDES", "CETTE ANNEE", str(THIS_YEAR), 4),
    entry_line("PINK FLOYD", "THE WALL", "1979", 2),
]
# Client areas at a window font whose text is 16 pixels high; the main window's menu bar
# comes on top of its 496 x 165.
DESIGN = {
    "main-window": (496, 165),
    "about-window": (327, 317),
    "version-window": (266, 144),
    "search-view": (618, 311),
}
GRID_COLUMNS = (150, 40, 280, 100)
VERSION_LINES = 7


def scaled(pixels, text_height):
    """A design size at a window font of this text height, rounded half away from zero."""
    return int(pixels * text_height / 16 + 0.5)


def text_heights(sizes):
    """The text heights of the window font for which every measured size is its design size
    scaled; `sizes` holds (design, measured) pairs."""
    return {h for h in range(6, 97) if all(scaled(d, h) == m for d, m in sizes)}


class MenuWindows(SessionTest):
    def setUp(self):
        super().setUp()
        self.sizes = {}  # window -> [(design, measured), ...]

    def check_frame(self, window, functions):
        """The window has a fixed size and asks the window manager for exactly these
        title-bar functions."""
        s = self.session
        _, _, width, height = s.client_geometry(window)
        self.assertEqual(s.size_limits(window), ((width, height), (width, height)),
                         f"{window} has a fixed size")
        self.assertEqual(s.title_bar_functions(window), functions, window)

    def measure(self, name, width, height):
        design_width, design_height = DESIGN[name]
        self.sizes[name] = [(design_width, width), (design_height, height)]
        self.assertTrue(text_heights(self.sizes[name]),
                        f"{name}: {width} x {height} is no scaling of "
                        f"{design_width} x {design_height}")

    def test_search_about_and_version_windows(self):
        s = self.session
        s.launch(catalogue=file_bytes(*CATALOGUE))
        w = MainWindow(s)
        w.wait_count(len(CATALOGUE))
        w.wait_fields(("ABBA", "ARRIVAL", "1976", "Compact Disk"))
        s.screenshot(w.window, "main-window")
        _, _, width, height = s.client_geometry(w.window)
        menu_bar = s.find_one(w.frame, role="menu bar")
        self.assertEqual([n.name for n in s.find(menu_bar, role="menu item")],
                         ["Visualisation", "Info", "Version"])
        self.measure("main-window", width, height - s.extents(menu_bar)[3])
        self.check_frame(w.window, {"minimize", "close"})

        self.check_search_view(w)
        self.check_about_window(w)
        self.check_version_window(w)

        heights = text_heights([pair for pairs in self.sizes.values() for pair in pairs])
        self.assertTrue(heights, f"the windows are scaled differently: {self.sizes}")

        self.close_main_window(w.window)
        self.assert_exit(0)
        self.assertEqual(s.read_catalogue(), file_bytes(*CATALOGUE))

    def check_search_view(self, w):
        s = self.session
        window, view = w.open_window("Visualisation", "Visualisation")
        self.assertEqual(s.transient_for(window), w.window.id, "owned by the main window")
        artist = s.find_one(view, role="combo box", description="Nom de l'artiste à rechercher")
        media = s.find_one(view, role="combo box", description="Média de recherche")
        self.assertEqual(artist.name, "TOUS")
        self.assertEqual(w.items(artist),
                         ["TOUS", "ABBA", "BEATLES", "MILES DAVIS", "NOUVEAUX MONDES",
                          "PINK FLOYD"])
        self.assertEqual(media.name, "Tous")
        self.assertEqual(w.items(media), ["Tous", "Compact Disk", "Cassette", "Vinyl 33 t.",
                                          "Mini CD", "DAT"])
        # Item views do not hand their hints to the accessibility bus: the year list is the
        # list whose first row is "Toutes".
        years = wait_until(lambda: [v for v in s.find(view, role="list")
                                    if v.childCount and v.getChildAtIndex(0).name == "Toutes"],
                           "the year list")[0]
        rows = s.find(years, role="list item", showing=False)
        self.assertEqual([r.name for r in rows],
                         ["Toutes"] + [str(y) for y in range(1950, 2051)])
        selected = [r.name for r in rows if r.getState().contains(s.atspi.STATE_SELECTED)]
        self.assertEqual(selected, [str(THIS_YEAR)])
        count = s.find_one(view, role="label", description="Nombre de titres trouvés")
        self.assertEqual(count.name, "Nombre de titres : 0")

        # Right after the opening a search finds this year's albums.
        s.click_on(s.find_one(view, role="push button", name="Recherche"))
        s.wait_text(count, "Nombre de titres : 1")
        grid = s.find_one(view, role="table")
        table = grid.queryTable()
        cells = [[s.text(table.getAccessibleAt(r, c)) for c in range(table.nColumns)]
                 for r in range(table.nRows)]
        self.assertEqual(cells, [[f"{'NOUVEAUX MONDES':<20}", str(THIS_YEAR),
                                  f"{'CETTE ANNEE':<30}", "Mini CD"]])
        column_widths = [s.extents(table.getAccessibleAt(0, c))[2] for c in range(4)]
        self.assertTrue(text_heights(list(zip(GRID_COLUMNS, column_widths))),
                        f"grid columns {column_widths}")

        s.screenshot(window, "search-view")
        _, _, width, height = s.client_geometry(window)
        self.measure("search-view", width, height)
        self.check_frame(window, {"close"})
        s.close(window)
        s.wait_gone(window)

    def check_about_window(self, w):
        s = self.session
        window, about = w.open_window("Info", "Info ...")
        self.assertEqual(s.transient_for(window), w.window.id, "owned by the main window")
        labels = s.texts(about, "label")
        self.assertEqual(labels[:2], ["Phonodex ...", "Version 2.0a du 04/01/99"])
        self.assertEqual(len(labels), 3)
        self.assertRegex(labels[2], r"^Par \S")
        picture = s.find_one(about, role="image", description="Mon Logo")
        s.screenshot(window, "about-window")
        _, _, width, height = s.client_geometry(window)
        self.measure("about-window", width, height)
        self.check_frame(window, set())
        s.click_on(picture)
        s.wait_gone(window)

    def check_version_window(self, w):
        s = self.session
        window, version = w.open_window("Version", "Infos sur les versions")
        lines = [r.name for r in s.find(version, role="list item")]
        self.assertEqual(len(lines), VERSION_LINES, lines)
        self.assertEqual([lines[0], lines[3], lines[4], lines[5]],
                         ["Version 1.x", "c'est plus marrant ...", "", "Version 2.0a"])
        self.assertTrue(lines[2].endswith(","), lines[2])
        self.assertTrue(all(len(line) <= 36 for line in lines), lines)
        s.screenshot(window, "version-window")
        _, _, width, height = s.client_geometry(window)
        self.measure("version-window", width, height)
        self.check_frame(window, {"close"})
        s.close(window)
        s.wait_gone(window)
        wait_until(lambda: s.active_window_id() == w.window.id, "the main window active again")


if __name__ == "__main__":
    e2e_case.main()
