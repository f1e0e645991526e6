"""PARLIX.DAT through the real door: the first run, files it may not read,
read-only data folders, and a sysop's editing session."""

import os
import shutil
import subprocess
import tempfile
import unittest

import door
from screens import FIRST_RUN_SETTINGS, KEYWORD, OPEN_GATE, REAL_PASSWORD, settings

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def as_nobody_possible():
    return os.geteuid() == 0 and shutil.which("setpriv") is not None


class FirstRun(unittest.TestCase):
    def test_creates_the_exact_file(self):
        s = door.Scratch()
        self.addCleanup(s.cleanup)
        status, out = door.run_pipe([], b"why\r\r", cwd=s.dir)
        self.assertEqual(status, 0)
        self.assertEqual(s.read("PARLIX.DAT"), FIRST_RUN_SETTINGS)
        self.assertIn(b"Enter Password\r\n", out, "the first-run window asks every caller")
        self.assertEqual(sorted(os.listdir(s.dir)), ["PARLIX.DAT", "SYSOP.LOG", "chain.txt"])


@unittest.skipUnless(as_nobody_possible(), "needs root to run a case as an unprivileged user")
class Permissions(unittest.TestCase):
    def setUp(self):
        # A folder the unprivileged user can reach, holding the data folder.
        self.top = tempfile.mkdtemp(prefix="parlix-perm-")
        os.chmod(self.top, 0o755)
        self.data = os.path.join(self.top, "data")
        os.mkdir(self.data)
        self.logs = os.path.join(self.top, "logs")
        os.mkdir(self.logs)
        os.chmod(self.logs, 0o777)
        self.write_drop(level=20)
        os.chmod(os.path.join(self.top, "chain.txt"), 0o644)

    def tearDown(self):
        shutil.rmtree(self.top)

    def run_as_nobody(self, keys):
        return door.run_pipe([os.path.join(self.top, "chain.txt")], keys, cwd=self.top, prefix=NOBODY)

    def test_an_unreadable_file_stays_byte_for_byte(self):
        mine = settings(800, 2200, 10, 1, b"MINE", b"DECOY", b"Sysop away")
        path = self.put_settings(mine, 0o600)
        os.chmod(self.data, 0o777)
        status, out = self.run_as_nobody(b"why\r\r")
        self.assertEqual(status, 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), mine)
        self.assertIn(b"Enter Password", out, "the defaults are in force for this run")
        self.assertEqual(os.listdir(self.data), ["PARLIX.DAT"])

    def test_a_read_only_folder_goes_on_with_the_defaults(self):
        os.chmod(self.data, 0o555)
        status, out = self.run_as_nobody(b"why\r" + REAL_PASSWORD.lower() + b"\ry\rx")
        self.assertEqual(status, 0)
        self.assertEqual(os.listdir(self.data), [])
        self.assertIn(b"why\r\n\rEnter Password\r\n" + b"X" * len(REAL_PASSWORD) + b"\r\n\r\x1b[1;33m", out, "no message about the file")
        self.assertIn(b"User Paging", out)

    def test_a_read_only_folder_keeps_the_file_when_the_sysop_saves(self):
        mine = settings(800, 2200, 10, 0, b"MINE", b"DECOY", b"Sysop away")
        path = self.put_settings(mine, 0o666)
        os.chmod(self.data, 0o555)
        self.write_drop(level=255)
        status, _ = self.run_as_nobody(KEYWORD + b"\ra1000\rq")
        self.assertEqual(status, 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), mine, "a save that cannot be put in place changes nothing")
        self.assertEqual(os.listdir(self.data), ["PARLIX.DAT"])

    def write_drop(self, level):
        with open(os.path.join(self.top, "chain.txt"), "w", newline="") as f:
            f.write(door.drop_file(self.top, level=level, log_dir=self.logs + "/", data_dir=self.data + "/"))

    def put_settings(self, content, mode):
        """PARLIX.DAT in the data folder, with these permissions; returns its path."""
        path = os.path.join(self.data, "PARLIX.DAT")
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)
        return path


class SysopSession(unittest.TestCase):
    EXPECTED = settings(830, 2200, 0, 0, b"", b"HOLT")

    def setUp(self):
        self.s = door.Scratch(level=255)
        self.s.write("PARLIX.DAT", OPEN_GATE)

    def tearDown(self):
        self.s.cleanup()

    def test_through_a_pipe(self):
        os.chmod(self.s.path("PARLIX.DAT"), 0o600)
        status, out = door.run_pipe([], KEYWORD.lower() + b"\ra830\rb2200\rq", cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertEqual(self.s.read("PARLIX.DAT"), self.EXPECTED)
        self.assertEqual(os.stat(self.s.path("PARLIX.DAT")).st_mode & 0o777, 0o600, "the file keeps its mode")
        self.assertIn(b"A. Available - Start Time        : 0830\r\n", out)
        self.assertTrue(out.endswith(b"Q\r\n\x1b[1;33m\x1b[1m\r\n\x1b[1;37m"))
        self.assertFalse(self.s.exists("SYSOP.LOG"))

    def test_on_a_terminal(self):
        d = door.PtyDoor([], cwd=self.s.dir)
        d.read_until(b"reason for this chat.\r\n")
        d.send(KEYWORD + b"\r")
        d.read_until(b"Option (A-G,Q): \x1b[1;37m")
        d.send(b"a")
        d.read_until(b"Enter new available start time: ")
        d.send(b"830\r")
        d.read_until(b"0830\r\n")
        d.send(b"B")
        d.read_until(b"Enter new available end time: ")
        d.send(b"2200\r")
        d.read_until(b"2200\r\n")
        d.send(b"\x1b")
        self.assertEqual(d.wait(), 0)
        self.assertEqual(self.s.read("PARLIX.DAT"), self.EXPECTED)

    def test_hang_up_in_the_menu_saves_nothing(self):
        status, _ = door.run_pipe([], KEYWORD.lower() + b"\ra830\r", cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertEqual(self.s.read("PARLIX.DAT"), OPEN_GATE)


if __name__ == "__main__":
    unittest.main()
