"""The desktop's appearance as a GNOME user sets it: the program started twice on a desktop
named GNOME, with GSettings kept in the session's own settings file (GLib's keyfile backend
in the session's private configuration folder, never the user's dconf): first with nothing
set, then with the dark preference and the text twice as large. The second main window is
dark (its background and its fields) and twice as large, and it still lies on the screen; both
times the program is one application on the accessibility bus, which answers."""

import os
import subprocess

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest
from main_window import MAIN_TITLE, MainWindow

CATALOGUE = [entry_line("LES NEGRESSES VERTES", "FAMILLE NOMBREUSE", "1991", 1)]
SCREEN = (1280, 1024)


def luminance(rgb):
    """The relative luminance of an (r, g, b) colour of 0 to 255 (WCAG 2)."""
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


class Appearance(SessionTest):
    def pixel(self, path, x, y):
        """The colour of the pixel at (x, y) of the PNG at `path`, as (r, g, b)."""
        text = subprocess.run(["convert", path, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                               f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                               "info:"], capture_output=True, encoding="ascii", check=True,
                              timeout=30).stdout
        return tuple(int(v) for v in text.split(","))

    def start_and_look(self, name):
        """Starts the program, photographs its main window and closes it; returns the client
        area's geometry, the colour of the window's background and that of the artist field.
        The program is one application on the accessibility bus, which answers: GTK, which
        Qt's GTK theme starts under GNOME's variable, registers none of its own."""
        s = self.session
        s.launch(catalogue=file_bytes(*CATALOGUE), name=name)
        window = s.wait_window(MAIN_TITLE)
        desktop = s.atspi.Registry.getDesktop(0)
        mine = [app for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
                if app is not None and app.get_process_id() == s.program.pid]
        self.assertEqual([app.name for app in mine], ["Phonodex"])
        MainWindow(s).wait_count(len(CATALOGUE))
        geometry = s.client_geometry(window)
        picture = s.screenshot(window, f"appearance-{name}")
        width, height = geometry[2], geometry[3]
        scale = width / 496
        # The bottom-left corner of the client area holds no control; the artist field lies
        # from 128 to 481 across and from 32 to 56 down of the 165 under the menu bar.
        background = self.pixel(picture, 3, height - 3)
        field = self.pixel(picture, int(400 * scale), height - int((165 - 44) * scale))
        s.close(window)
        self.assertEqual(s.wait_exit(), 0)
        return geometry, background, field

    def test_dark_and_large_text_from_gsettings(self):
        s = self.session
        s.env["XDG_CURRENT_DESKTOP"] = "GNOME"
        s.env["GSETTINGS_BACKEND"] = "keyfile"
        settings = os.path.join(s.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(settings)

        plain, plain_background, plain_field = self.start_and_look("default")
        self.assertGreater(luminance(plain_background), 0.5, "a light window")

        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gnome/desktop/interface]\n"
                    "color-scheme='prefer-dark'\n"
                    "text-scaling-factor=2.0\n")
        large, background, field = self.start_and_look("dark-large")

        self.assertLess(luminance(background), 0.05, f"a dark window: {background}")
        self.assertLess(luminance(field), 0.05, f"a dark field: {field}")
        for plain_size, size in zip(plain[2:], large[2:]):
            self.assertAlmostEqual(size / plain_size, 2.0, delta=0.1,
                                   msg=f"{large[2:]} against {plain[2:]}")
        x, y, width, height = large
        self.assertTrue(0 <= x and x + width <= SCREEN[0] and 0 <= y and y + height <= SCREEN[1],
                        f"{large} on the screen")


if __name__ == "__main__":
    e2e_case.main()
