"""A liste_cd.txt that another user planted as a link in a shared folder (sticky, writable by
all, as /tmp), leading to the user's catalogue elsewhere: Phonodex says so in the error box at
start and ends, and neither the link nor the file it leads to is read or written."""

import os

import e2e_case
from desktop_session import entry_line, file_bytes
from e2e_case import SessionTest

ABBA = entry_line("ABBA", "ARRIVAL", "1976", 1)
FLOYD = entry_line("PINK FLOYD", "THE WALL", "1979", 1)
NOBODY = 65534
PLANTED = ("liste_cd.txt est un lien placé dans ce dossier partagé par un autre utilisateur : "
           "Phonodex ne le suit pas.")


class PlantedLink(SessionTest):
    def test_planted_link_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("a link owned by another user needs root")
        s = self.session
        home = os.path.join(s.root, "maison")
        os.mkdir(home, 0o700)
        target = os.path.join(home, "liste_cd.txt")
        with open(target, "wb") as f:
            f.write(file_bytes(FLOYD, ABBA))  # a save would sort it
        before = os.stat(target)
        os.chmod(s.cwd, 0o1777)
        os.symlink(target, s.catalogue)
        os.lchown(s.catalogue, NOBODY, NOBODY)
        s.launch()
        self.dismiss_error_box(PLANTED)
        self.assert_exit(0)
        self.assertTrue(os.path.islink(s.catalogue))
        self.assertEqual(os.listdir(s.cwd), ["liste_cd.txt"])
        self.assertEqual(os.listdir(home), ["liste_cd.txt"])
        with open(target, "rb") as f:
            self.assertEqual(f.read(), file_bytes(FLOYD, ABBA))
        self.assertEqual(os.stat(target).st_mtime_ns, before.st_mtime_ns)


if __name__ == "__main__":
    e2e_case.main()
