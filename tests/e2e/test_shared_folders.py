"""Files in a folder that everybody may write and that is sticky (as /tmp,
or a board's shared folder), on a machine whose kernel does not guard links
there (fs.protected_symlinks=0): a symbolic link another user put there is
never followed, and --check names it and its owner; the door's user's own
links and the folder owner's are followed, as that protection would follow
them. The wav: recording and PARLIX_NOTIFY_LOG follow no link at all. And
--check's word on a data folder that others may write."""

import os
import subprocess
import unittest

import door
from screens import CANT_LOG, KEYWORD, NOT_READ, OPEN_GATE, log_line, settings

NOBODY_UID = 65534

# The door's user's private file that another user's link leads to: read
# as settings, its empty line 5 would open the gate and its line 7 would
# be shown to a caller.
PRIVATE = settings(real=b"", message=b"the door user's private words")
SAVED = settings(start=1000, real=b"", message=b"the door user's private words")
LOG_BEFORE = b"the door user's own lines\r\n"
PAGE = b"why\ry\rx"
NOTIFIER = b"#!/bin/sh\necho sent\n"

# The rule the door states when it does not follow a link.
WHY = ", in a sticky folder that everybody may write, where the door follows only its own user's links and the " \
      "folder owner's"

# Each file the door may reach through a link in the shared folder: (the
# link's name there, the bytes of the door's user's file it leads to).
FILES = {
    "PARLIX.DAT": ("PARLIX.DAT", PRIVATE),
    "sysop log": ("SYSOP.LOG", LOG_BEFORE),
    "wav: recording": ("alarm.wav", b"the door user's recording"),
    "notifier log": ("notify.log", b"the door user's notes\n"),
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SharedFolders(unittest.TestCase):
    def setUp(self):
        if not door.as_nobody_possible():
            self.skipTest("needs root to run the door as an unprivileged user")
        self.other, self.other_uid, self.other_gid = door.second_user(self)
        self.s = door.Scratch.for_test(self, reachable=True)
        self.s.write("notify", NOTIFIER)
        os.chmod(self.s.path("notify"), 0o755)
        self.made = 0

    def board(self, level):
        """A fresh shared folder (root's, 1777) that chain.txt names as the
        data and log folder, and a private folder of the door's user
        (NOBODY): (shared, private)."""
        self.made += 1
        shared = self.s.path("shared%d" % self.made)
        private = self.s.path("home%d" % self.made)
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        os.mkdir(private, 0o700)
        os.chown(private, NOBODY_UID, NOBODY_UID)
        self.s.write_drop(data_dir=shared + "/", log_dir=shared + "/", level=level)
        return shared, private

    def own_file(self, path, data):
        """A file of the door's user, its own alone."""
        with open(path, "wb") as f:
            f.write(data)
        os.chown(path, NOBODY_UID, NOBODY_UID)
        os.chmod(path, 0o600)

    def link(self, owner, target, link):
        """A symbolic link at `link` made by `owner`, in person."""
        prefix = {"another user": door.as_user(self.other_uid, self.other_gid), "the door's user": door.NOBODY,
                  "the folder's owner": []}[owner]
        subprocess.run(prefix + ["ln", "-s", target, link], check=True, timeout=30)
        self.assertEqual(os.lstat(link).st_uid,
                         {"another user": self.other_uid, "the door's user": NOBODY_UID, "the folder's owner": 0}[owner])

    def run_door(self, keys, env=None, args=()):
        return door.run_pipe(list(args) + [self.s.drop_path], keys, cwd=self.s.dir, prefix=door.NOBODY, env=env,
                             timeout=60)

    def check(self):
        proc = subprocess.run(door.NOBODY + [door.DOOR, "--check", self.s.drop_path], cwd=self.s.dir,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60,
                              env=door.door_env({"PARLIX_SPEAKER": self.speaker, "PARLIX_NOTIFY": self.notifier,
                                                 "PARLIX_NOTIFY_LOG": self.notify_log}))
        return proc.returncode, proc.stdout.decode()

    def planted(self, link):
        """How --check names another user's link at `link`."""
        return "the symbolic link %s belongs to user %s (uid %d)%s" % (link, self.other, self.other_uid, WHY)

    def test_a_link_is_followed_only_where_the_kernels_protection_would(self):
        # file, who made the link, whether the door follows it
        cases = [(name, owner, followed and name in ("PARLIX.DAT", "sysop log"))
                 for name in FILES
                 for owner, followed in (("another user", False), ("the door's user", True),
                                         ("the folder's owner", True))]
        for name, owner, followed in cases:
            with self.subTest(file=name, link=owner):
                link_name, before = FILES[name]
                level = 255 if name == "PARLIX.DAT" else 20
                shared, private = self.board(level)
                victim = os.path.join(private, link_name)
                self.own_file(victim, before)
                link = os.path.join(shared, link_name)
                if name != "PARLIX.DAT":
                    self.own_file(os.path.join(shared, "PARLIX.DAT"), OPEN_GATE)
                self.link(owner, victim, link)
                self.speaker = "wav:" + link if name == "wav: recording" else "none"
                self.notifier = self.s.path("notify") if name == "notifier log" else ""
                self.notify_log = link if name == "notifier log" else ""
                env = {"PARLIX_SPEAKER": self.speaker, "PARLIX_NOTIFY": self.notifier,
                       "PARLIX_NOTIFY_LOG": self.notify_log}
                status, report = self.check()
                # A save from the settings editor, or a page.
                keys = KEYWORD + b"\ra1000\rq" if name == "PARLIX.DAT" else PAGE
                run_status, out = self.run_door(keys, env=env)
                after = lambda: read(victim)
                if name == "PARLIX.DAT":
                    if followed:
                        self.assertIn("%s: would be read\n" % link, report)
                        self.assertEqual(run_status, 0, out)
                        self.assertEqual(after(), SAVED, "the save goes where the link leads")
                    else:
                        self.assertIn("PROBLEM %s: is not read: %s; runs stop\n" % (link, self.planted(link)),
                                      report)
                        self.assertEqual((run_status, out), (1, NOT_READ))
                        self.assertEqual(after(), PRIVATE)
                elif name == "sysop log":
                    if followed:
                        self.assertIn("sysop log: %s can be appended to\n" % link, report)
                        self.assertNotIn(CANT_LOG, out)
                        self.assertEqual(after(), LOG_BEFORE + log_line(b"why"))
                    else:
                        self.assertIn("PROBLEM sysop log: %s cannot be appended to: %s\n" % (link, self.planted(link)),
                                      report)
                        self.assertIn(CANT_LOG, out)
                        self.assertEqual(after(), LOG_BEFORE)
                elif name == "wav: recording":
                    self.assertIn("speaker: silent: the recording %s is a symbolic link, which the door does not "
                                  "follow\n" % link, report)
                    self.assertEqual(after(), before)
                else:
                    self.assertIn("PROBLEM notifier log: %s is a symbolic link, which the door does not follow\n"
                                  % link, report)
                    self.assertTrue(door.holds(lambda: after() == before, 1.0))
                self.assertIn("warning: everybody may write the data folder (it is sticky", report)
                self.assertEqual(status, 1 if "PROBLEM" in report else 0, report)
                self.assertTrue(os.path.islink(link), "the link is left as it is")

    def test_a_chain_of_links_stops_at_another_users(self):
        # The door's own PARLIX.DAT link leads to a name another user took
        # in the same folder: that link is the one named, and not followed.
        shared, private = self.board(255)
        victim = os.path.join(private, "PARLIX.DAT")
        self.own_file(victim, PRIVATE)
        taken = os.path.join(shared, "common.dat")
        self.link("another user", victim, taken)
        self.link("the door's user", taken, os.path.join(shared, "PARLIX.DAT"))
        self.speaker, self.notifier, self.notify_log = "none", "", ""
        status, report = self.check()
        self.assertIn("PROBLEM %s/PARLIX.DAT: is not read: %s; runs stop\n" % (shared, self.planted(taken)), report)
        self.assertEqual(status, 1)
        self.assertEqual(self.run_door(KEYWORD + b"\ra1000\rq"), (1, NOT_READ))
        self.assertEqual(read(victim), PRIVATE)


class DataFolderWarnings(unittest.TestCase):
    def test_a_data_folder_others_may_write_is_warned_of(self):
        # The data folder's mode, and the warning --check gives (a warning
        # only: no page fails for it).
        cases = [(0o755, None), (0o1755, None),
                 (0o775, "warning: the data folder's group may write it: a user of that group can put a file or "
                         "a link where PARLIX.DAT is kept; keep it the board's alone\n"),
                 (0o777, "warning: everybody may write the data folder: any user can replace PARLIX.DAT or put a "
                         "link in its place; keep it the board's alone\n"),
                 (0o1777, "warning: everybody may write the data folder (it is sticky: nobody else can remove "
                          "PARLIX.DAT, and another user's link there is not followed); keep it the board's alone\n")]
        for mode, warning in cases:
            with self.subTest(oct(mode)):
                s = door.Scratch.for_test(self, folders=True, settings=OPEN_GATE)
                os.chmod(s.data, mode)
                proc = subprocess.run([door.DOOR, "--check"], cwd=s.dir, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, env=door.door_env(), timeout=60)
                report = proc.stdout.decode()
                self.assertEqual(proc.returncode, 0, report)
                if warning is None:
                    self.assertNotIn("may write", report)
                else:
                    self.assertIn("data folder: %s/\n%s" % (s.data, warning), report)


if __name__ == "__main__":
    unittest.main()
