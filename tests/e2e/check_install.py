"""Checks what Phonodex installs, in two forms: the build installed into a fresh prefix, and the
Debian package. Both must hold exactly the executable, the desktop entry, the software
centre's metainfo, the icon at every size of the hicolor theme, the gzip-compressed manual
page and the package's copyright and changelog, each where desktops and Debian look for it,
each valid for its own checker, and the same bytes as the sources.

Usage: check_install.py --source <source dir> --work <dir> --cmake <cmake> --build <build dir>
       check_install.py --source <source dir> --work <dir> --deb <phonodex_*.deb>
The first form checks the install of the build, the second the package: its control fields,
its file list with owners and modes, lintian (no error; every other tag is printed) and the
files it unpacks.
"""

import argparse
import configparser
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

_args = None

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
METAINFO_ID = "io.github.phonodex.Phonodex"
PROGRAM = "bin/phonodex"
# The desktop entry is named after the application's id, which the program announces to a
# Wayland compositor and which the metainfo carries as its id.
DESKTOP_ENTRY = f"share/applications/{METAINFO_ID}.desktop"
METAINFO = f"share/metainfo/{METAINFO_ID}.metainfo.xml"
MAN_PAGE = "share/man/man1/phonodex.1.gz"
COPYRIGHT = "share/doc/phonodex/copyright"
CHANGELOG = "share/doc/phonodex/changelog.gz"


def icon_path(size):
    return f"share/icons/hicolor/{size}x{size}/apps/phonodex.png"


# Every file of an install, relative to its prefix, with the source it is made from.
EXPECTED = {
    PROGRAM: None,
    DESKTOP_ENTRY: f"resources/{METAINFO_ID}.desktop",
    METAINFO: f"resources/{METAINFO_ID}.metainfo.xml",
    MAN_PAGE: "resources/phonodex.1",
    COPYRIGHT: "packaging/copyright",
    CHANGELOG: "packaging/changelog",
    **{icon_path(size): f"resources/phonodex-{size}.png" for size in ICON_SIZES},
}


def run(command, **kwargs):
    """Runs command; returns (exit code, stdout and stderr together)."""
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)
    return result.returncode, result.stdout + result.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


class InstalledTree:
    """The checks of an installed prefix, shared by the install and the package."""

    def check_tree(self, prefix):
        files = set()
        for folder, _, names in os.walk(prefix):
            files.update(os.path.relpath(os.path.join(folder, n), prefix) for n in names)
        self.assertEqual(files, set(EXPECTED))

        program = os.path.join(prefix, PROGRAM)
        self.assertTrue(os.access(program, os.X_OK), program)
        for path, source in EXPECTED.items():
            if source is None:
                continue
            data = read(os.path.join(prefix, path))
            if path.endswith(".gz"):
                self.check_debian_gzip(path, data)
                data = gzip.decompress(data)
            self.assertEqual(data, read(os.path.join(_args.source, source)), path)

        self.check_desktop_entry(os.path.join(prefix, DESKTOP_ENTRY))
        self.check_metainfo(os.path.join(prefix, METAINFO))
        page = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l",
                               os.path.join(prefix, MAN_PAGE)],
                              capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
        self.assertEqual((page.returncode, page.stderr), (0, ""))
        self.assertIn("PHONODEX(1)", page.stdout)

    def check_debian_gzip(self, path, data):
        """gzip -9n: maximum compression, and neither a file name nor a time stamp, so that
        the same source always gives the same bytes."""
        self.assertEqual(data[:3], b"\x1f\x8b\x08", path)
        self.assertEqual(data[3] & 0x08, 0, f"{path} names its file")
        self.assertEqual(data[4:8], b"\0\0\0\0", f"{path} has a time stamp")
        self.assertEqual(data[8], 2, f"{path} is not compressed with -9")

    def check_desktop_entry(self, entry):
        code, output = run(["desktop-file-validate", entry])
        # SingleMainWindow (Desktop Entry 1.5) is newer than Debian 12's validator, which
        # calls it an unknown key; every other report fails.
        older_validator = re.compile(r'.*: error: file contains key "SingleMainWindow" in group '
                                     r'"Desktop Entry", but keys extending the format should '
                                     r'start with "X-"')
        reports = [line for line in output.splitlines() if not older_validator.fullmatch(line)]
        self.assertEqual((reports, code == 0 or len(reports) < len(output.splitlines())),
                         ([], True), output)
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        desktop = parser["Desktop Entry"]
        self.assertEqual(desktop["Exec"], os.path.basename(PROGRAM))
        self.assertEqual(desktop["Icon"], "phonodex")
        self.assertEqual((desktop["Name"], desktop["Name[fr]"]), ("Phonodex", "Phonodex"))
        self.assertIn("catalogue de sa collection de disques", desktop["Comment[fr]"])
        self.assertTrue(desktop["Keywords"] and desktop["Keywords[fr]"])
        self.assertEqual(desktop["Terminal"], "false")
        # On X11 a desktop matches the window to its entry by WM_CLASS (Qt's "phonodex").
        self.assertEqual(desktop["StartupWMClass"], "phonodex")
        # One main window: the desktop offers no "New Window", a second start raises it.
        self.assertEqual(desktop["SingleMainWindow"], "true")

    def check_metainfo(self, metainfo):
        code, output = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(code, 0, output)
        self.assertNotRegex(output, r"(?m)^[EWI]:", output)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), METAINFO_ID)
        self.assertEqual(component.findtext("launchable"), os.path.basename(DESKTOP_ENTRY))
        self.assertEqual(component.find("launchable").get("type"), "desktop-id")
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")
        self.assertTrue(component.findtext("screenshots/screenshot/caption"))
        self.assertEqual(component.find("releases/release").get("version"), "2.0a")


class Install(InstalledTree, unittest.TestCase):
    def test_install_puts_every_file_in_place(self):
        os.makedirs(_args.work, exist_ok=True)
        prefix = tempfile.mkdtemp(prefix="install.", dir=_args.work)
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        code, output = run([_args.cmake, "--install", _args.build, "--prefix", prefix])
        self.assertEqual(code, 0, output)
        self.check_tree(prefix)


class Package(InstalledTree, unittest.TestCase):
    def field(self, name):
        code, output = run(["dpkg-deb", "--field", _args.deb, name])
        self.assertEqual(code, 0, output)
        return output.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "phonodex")
        self.assertEqual(self.field("Version"), "2.0a")
        self.assertEqual(self.field("Section"), "sound")
        self.assertEqual(self.field("Architecture"),
                         run(["dpkg", "--print-architecture"])[1].strip())
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@]+@[^<>@]+>$")
        depends = {re.sub(r"\s*\(.*\)", "", d).strip()
                   for d in self.field("Depends").split(",")}
        # libqt6gui6 holds the X11 platform plugin and the ICO reader of the window icon;
        # libxcb1 writes the window's icon name, which Qt leaves unset.
        for package in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libstdc++6", "libc6",
                        "libxcb1", "qt6-translations-l10n", "fonts-dejavu-core"):
            self.assertIn(package, depends)
        # Qt's Wayland platform plugin: recommended, so that a default install brings it
        # and the program runs natively on a Wayland desktop, and X11-only systems may go
        # without it.
        recommends = {re.sub(r"\s*\(.*\)", "", r).strip()
                      for r in self.field("Recommends").split(",")}
        self.assertIn("qt6-wayland", recommends)
        self.assertNotIn("qt6-wayland", depends)
        description = self.field("Description")
        self.assertRegex(description.splitlines()[0], r"^[a-z].{0,78}[^.]$")
        self.assertIn("français", description)

    def test_file_list_owners_and_modes(self):
        code, output = run(["dpkg-deb", "--contents", _args.deb])
        self.assertEqual(code, 0, output)
        files = {}
        for line in output.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
                continue
            files[path] = mode
        self.assertEqual(set(files), {"./usr/" + path for path in EXPECTED})
        for path, mode in files.items():
            wanted = "-rwxr-xr-x" if path == "./usr/" + PROGRAM else "-rw-r--r--"
            self.assertEqual(mode, wanted, path)

    def test_lintian_finds_no_error(self):
        code, output = run(["lintian", "--display-info", "--pedantic", _args.deb])
        tags = [line for line in output.splitlines() if re.match(r"^[EWIPX]: ", line)]
        print("\nlintian: " + ("\nlintian: ".join(tags) if tags else "no tag"), file=sys.stderr)
        self.assertEqual([t for t in tags if t.startswith("E: ")], [])
        self.assertEqual(code, 0, output)

    def test_unpacked_files(self):
        os.makedirs(_args.work, exist_ok=True)
        root = tempfile.mkdtemp(prefix="package.", dir=_args.work)
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        code, output = run(["dpkg-deb", "--extract", _args.deb, root])
        self.assertEqual(code, 0, output)
        self.assertEqual(os.listdir(root), ["usr"])
        self.check_tree(os.path.join(root, "usr"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("source", "work"):
        parser.add_argument("--" + name, required=True)
    for name in ("cmake", "build", "deb"):
        parser.add_argument("--" + name)
    _args, rest = parser.parse_known_args()
    if bool(_args.deb) == bool(_args.cmake and _args.build):
        parser.error("give either --deb or both --cmake and --build")
    suite = Package if _args.deb else Install
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2,
                  defaultTest=[f"{suite.__name__}"])
