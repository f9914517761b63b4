"""Installs the build into a fresh prefix and checks that the executable, the desktop entry
and the icon land where desktops look for them, and that the installed entry is valid and
names them.

Usage: check_install.py --cmake <cmake> --build <build dir> --source <source dir> --work <dir>
"""

import argparse
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

_args = None


class Install(unittest.TestCase):
    def setUp(self):
        os.makedirs(_args.work, exist_ok=True)
        self.prefix = tempfile.mkdtemp(prefix="install.", dir=_args.work)
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_install_puts_program_entry_and_icon_in_place(self):
        result = subprocess.run([_args.cmake, "--install", _args.build, "--prefix", self.prefix],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        program = self.installed("bin", "phonodex")
        entry = self.installed("share", "applications", "phonodex.desktop")
        icon = self.installed("share", "icons", "hicolor", "32x32", "apps", "phonodex.png")
        self.assertTrue(os.path.isfile(program) and os.access(program, os.X_OK), program)
        resources = os.path.join(_args.source, "resources")
        self.assertEqual(self.read(entry), self.read(os.path.join(resources, "phonodex.desktop")))
        self.assertEqual(self.read(icon), self.read(os.path.join(resources, "phonodex-32.png")))
        self.assertEqual(self.read(icon)[:8], b"\x89PNG\r\n\x1a\n")

        validate = subprocess.run(["desktop-file-validate", entry], capture_output=True,
                                  text=True, timeout=60)
        self.assertEqual((validate.returncode, validate.stdout + validate.stderr), (0, ""))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        desktop = parser["Desktop Entry"]
        self.assertEqual(desktop["Exec"], os.path.basename(program))
        self.assertEqual(desktop["Icon"], os.path.splitext(os.path.basename(icon))[0])
        self.assertEqual(desktop["Name"], "Phonodex")
        self.assertEqual(desktop["Terminal"], "false")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("cmake", "build", "source", "work"):
        parser.add_argument("--" + name, required=True)
    _args, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
