"""Phonodex on a Wayland desktop, with and without Qt's Wayland platform plugin (the package
qt6-wayland, which the Debian package recommends). A headless weston is the compositor.

- With the plugin on a Wayland-only session, the program's windows carry the application id
  that names its desktop entry, so that the compositor shows that entry's icon and name.
- Without the plugin, where X is there too (XWayland on a desktop), Qt falls back to X and
  the program works there.
- Without the plugin and without X, no window can be shown: the program ends with exit code
  2 and a French line naming the package, without reading or writing the catalogue (not
  with Qt's abort).

A missing plugin is made by running a copy of the executable beside a qt.conf whose plugin
folder holds every plugin of the system but Qt's Wayland ones."""

import os
import re
import subprocess

import e2e_case
from desktop_session import BARE, SessionError, entry_line, file_bytes, wait_until
from e2e_case import SessionTest
from main_window import MainWindow

DESKTOP_ID = "io.github.phonodex.Phonodex"
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CATALOGUE = file_bytes(entry_line("ABBA", "ARRIVAL", "1976", 1))
NO_DISPLAY_LINE = ("Phonodex : aucun module d'affichage de Qt n'a pu ouvrir la session "
                   "graphique. Sur une session Wayland, installez le paquet qt6-wayland.")


class WaylandPlugin(SessionTest):
    # Each test makes its own display (a weston beside the X server): no desktop around it.
    desktop = BARE

    def start_compositor(self):
        """Starts a headless weston in the session's runtime folder; returns its socket's
        name. Ended by its process id with the session."""
        s = self.session
        name = "wayland-phonodex"
        s._start("weston", ["weston", "--backend=headless-backend.so", "--no-config",
                            "--socket=" + name, "--idle-time=0"])
        wait_until(lambda: os.path.exists(os.path.join(s.runtime, name)), "weston's socket")
        return name

    def without_wayland_plugin(self):
        """Returns a copy of the program that sees every Qt plugin of the system except the
        Wayland ones, through a qt.conf beside it."""
        s = self.session
        system = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"],
                                capture_output=True, text=True, check=True).stdout.strip()
        root = os.path.join(s.root, "no-wayland-plugin")
        plugins = os.path.join(root, "plugins")
        os.makedirs(os.path.join(plugins, "platforms"))
        for kind in os.listdir(system):
            if kind.startswith("wayland-"):
                continue
            if kind != "platforms":
                os.symlink(os.path.join(system, kind), os.path.join(plugins, kind))
                continue
            for plugin in os.listdir(os.path.join(system, kind)):
                if "wayland" not in plugin:
                    os.symlink(os.path.join(system, kind, plugin),
                               os.path.join(plugins, kind, plugin))
        self.assertIn("libqxcb.so", os.listdir(os.path.join(plugins, "platforms")))
        program = os.path.join(root, "bin", "phonodex")
        os.makedirs(os.path.dirname(program))
        subprocess.run(["cp", s.phonodex, program], check=True)
        # Only the plugin folder moves: every other path stays the system's.
        paths = subprocess.run(["qtpaths6", "--query"], capture_output=True, text=True,
                               check=True).stdout
        with open(os.path.join(root, "bin", "qt.conf"), "w") as f:
            f.write("[Paths]\nPrefix=/usr\nPlugins=" + plugins + "\n")
            translations = re.search(r"(?m)^QT_INSTALL_TRANSLATIONS:(.*)$", paths)
            if translations:
                f.write("Translations=" + translations.group(1) + "\n")
        return program

    def launch_on_wayland_only(self, program, extra=None):
        """Starts `program` in the session's folder with the catalogue, on the compositor
        alone: WAYLAND_DISPLAY set, no DISPLAY."""
        s = self.session
        with open(s.catalogue, "wb") as f:
            f.write(CATALOGUE)
        env = dict(s.env, WAYLAND_DISPLAY=self.start_compositor(), **(extra or {}))
        for name in ("DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        s.program = s._start("phonodex", [program], env=env, cwd=s.cwd)
        s.program_name = "phonodex"

    def test_wayland_window_carries_the_desktop_entrys_id(self):
        s = self.session
        # The entry the compositor looks up is installed under that name.
        self.assertTrue(os.path.isfile(os.path.join(SOURCE, "resources",
                                                    DESKTOP_ID + ".desktop")))
        self.launch_on_wayland_only(s.phonodex, {"WAYLAND_DEBUG": "client"})
        wait_until(lambda: "xdg_toplevel" in s.program_output() and
                   "set_app_id" in s.program_output(), "the main window on Wayland",
                   timeout=60)
        ids = set(re.findall(r"xdg_toplevel@\d+\.set_app_id\(\"([^\"]*)\"\)",
                             s.program_output()))
        self.assertEqual(ids, {DESKTOP_ID})
        s.terminate()
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.read_catalogue(), CATALOGUE)

    def test_wayland_only_without_plugin_ends_with_code_2(self):
        s = self.session
        self.launch_on_wayland_only(self.without_wayland_plugin())
        try:
            code = s.wait_exit(timeout=60)
        except SessionError:
            self.fail("the program runs on without a display")
        output = s.program_output()
        self.assertEqual(code, 2, output)
        self.assertIn('Could not find the Qt platform plugin "wayland"', output)
        self.assertIn(NO_DISPLAY_LINE, output)
        self.assertEqual(s.read_catalogue(), CATALOGUE)
        self.assertEqual(os.listdir(s.cwd), ["liste_cd.txt"])

    def test_without_plugin_falls_back_to_x(self):
        s = self.session
        s.env["WAYLAND_DISPLAY"] = self.start_compositor()
        s.phonodex = self.without_wayland_plugin()
        s.launch(catalogue=CATALOGUE)
        w = MainWindow(s)
        w.wait_count(1)
        self.close_main_window(w.window)
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.read_catalogue(), CATALOGUE)
        # Qt's warning is all it prints.
        self.assertIn('Could not find the Qt platform plugin "wayland"', s.program_output())


if __name__ == "__main__":
    e2e_case.main()
