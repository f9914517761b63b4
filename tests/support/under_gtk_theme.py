"""Runs a window test under Qt's GTK 3 platform theme, as on a GNOME, XFCE, MATE or Cinnamon
desktop: the theme opens a display of its own through GDK, so an Xvfb is started for it (the
windows stay on Qt's offscreen platform), and it is ended by its process id afterwards.

    under_gtk_theme.py PLUGIN CHECK TEST [ARG...]

PLUGIN is the theme plugin's file; when it is absent the test is skipped (exit 77) with the
reason. CHECK is run first in the same environment and must find GNOME's keys, so that a
theme that failed to load never lets the test pass for the wrong reason. Exits with the
test's code.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def main(argv):
    plugin, check, test = argv[1], argv[2], argv[3:]
    if not os.path.exists(plugin):
        print(f"skipped: Qt's GTK 3 platform theme is not installed ({plugin}); "
              "install qt6-gtk-platformtheme")
        return SKIP
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed (package xvfb)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="gtk-theme-") as folder:
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "1280x1024x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            with os.fdopen(read_end) as report:
                display = report.readline().strip()
            if not display:
                print("Xvfb did not report its display")
                return 1
            runtime = os.path.join(folder, "runtime")
            os.mkdir(runtime, 0o700)
            # The windows stay offscreen, with the screen the test asked for, if any.
            platform = os.environ.get("QT_QPA_PLATFORM", "")
            if not platform.startswith("offscreen"):
                platform = "offscreen"
            env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM=platform,
                       QT_QPA_PLATFORMTHEME="gtk3", XDG_RUNTIME_DIR=runtime,
                       XDG_CURRENT_DESKTOP="GNOME")
            env.pop("WAYLAND_DISPLAY", None)
            found = subprocess.run([check], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, timeout=60)
            if found.returncode != 0:
                print("Qt's GTK 3 platform theme did not load: " + found.stdout.strip())
                return 1
            return subprocess.run(test, env=env, timeout=600).returncode
        finally:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
