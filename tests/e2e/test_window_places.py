"""Where the windows open, on the roads where a program places its own windows (X, also
through XWayland on the GNOME desktop): each window's top-left corner, frame included, at its
own place on the screen, scaled by the window font like its size, and a message box centred
on the screen. On Wayland the compositor alone places windows, which no client can see.

Run one road per process (python3 test_window_places.py ... WindowPlaces.test_<road>)."""

import e2e_case
from desktop_session import BARE, GNOME, entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MainWindow

ROADS = {"x_server": BARE, "gnome_xwayland": GNOME}
# menu command: (window title, left, top) at a window font whose text is 16 pixels high.
PLACES = {
    "Visualisation": ("Visualisation", 2, 28),
    "Info": ("Info ...", 185, 78),
    "Version": ("Infos sur les versions", 229, 164),
}
MAIN_PLACE = (83, 105)
MAIN_CLIENT_WIDTH = 496


class WindowPlaces(SessionTest):
    def setUp(self):
        self.desktop = ROADS[self.id().rsplit(".", 1)[-1][len("test_"):]]
        super().setUp()

    def frame_place(self, window):
        """The top-left corner of the window's frame on the screen, and its size."""
        s = self.session
        x, y, width, height = s.client_geometry(window)
        extents = s.window_properties(window, "_NET_FRAME_EXTENTS").get(
            "_NET_FRAME_EXTENTS(CARDINAL)", "0, 0, 0, 0")
        left, right, top, bottom = (int(v) for v in extents.split(","))
        return x - left, y - top, width + left + right, height + top + bottom

    def assert_near(self, measured, expected, what):
        # A pixel either way: the scaled place is rounded, the frame drawn by the manager.
        self.assertTrue(all(abs(m - e) <= 1 for m, e in zip(measured, expected)),
                        f"{what} at {measured}, expected {expected}")

    def check_road(self):
        s = self.session
        s.launch(catalogue=file_bytes(entry_line("ABBA", "ARRIVAL", "1976", 1)))
        w = MainWindow(s)
        w.wait_count(1)
        scale = s.client_geometry(w.window)[2] / MAIN_CLIENT_WIDTH

        def scaled(left, top):
            return round(left * scale), round(top * scale)
        self.assert_near(self.frame_place(w.window)[:2], scaled(*MAIN_PLACE), "the main window")
        for caption, (title, left, top) in PLACES.items():
            window, accessible = w.open_window(caption, title)
            self.assert_near(self.frame_place(window)[:2], scaled(left, top), title)
            if caption == "Info":  # it closes by a click on its picture
                s.click_on(s.find_one(accessible, role="image", description="Mon Logo"))
            else:
                s.close(window)
            s.wait_gone(window)
        # The album shown is in the catalogue already: a warning box.
        w.press("Ajouter")
        box = s.wait_window("Avertissement")
        x, y, width, height = self.frame_place(box)
        screen_width, screen_height = s.screen_size()
        self.assert_near((x + width // 2, y + height // 2),
                         (screen_width // 2, screen_height // 2), "the box's centre")
        s.activate(box)
        s.key("Return")
        s.wait_gone(box)
        self.close_main_window(w.window)
        self.assertEqual(s.wait_exit(), 0)


for _road in ROADS:
    setattr(WindowPlaces, "test_" + _road, WindowPlaces.check_road)


if __name__ == "__main__":
    e2e_case.main()
