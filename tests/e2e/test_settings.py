"""PARLIX.DAT through the real door: the first run, files it may not read
(which stop the run), read-only data folders, and a sysop's editing
session."""

import os
import unittest

import door
from screens import FIRST_RUN_SETTINGS, KEYWORD, NOT_READ, NOT_SAVED, OPEN_GATE, REAL_PASSWORD, settings

LEFT_WITH_Q = b"Q\r\n\x1b[1;33m\x1b[1m\r\n\x1b[1;37m"
MINE = settings(800, 2200, 10, 1, b"MINE", b"DECOY", b"Sysop away")
MINE_SAVED = settings(1000, 2200, 10, 1, b"MINE", b"DECOY", b"Sysop away")


def with_umask(mask):
    """Runs the door under this umask (a prefix for door.run_pipe)."""
    return ["sh", "-c", 'umask %03o && exec "$0" "$@"' % mask]


class FirstRun(unittest.TestCase):
    def test_creates_the_exact_file(self):
        s = door.Scratch.for_test(self)
        status, out = door.run_pipe([], b"why\r\r", cwd=s.dir, prefix=with_umask(0o022))
        self.assertEqual(status, 0)
        self.assertEqual(s.read("PARLIX.DAT"), FIRST_RUN_SETTINGS)
        self.assertIn(b"Enter Password\r\n", out, "the first-run window asks every caller")
        self.assertEqual(sorted(os.listdir(s.dir)), ["PARLIX.DAT", "SYSOP.LOG", "chain.txt"])
        self.assertEqual(os.stat(s.path("PARLIX.DAT")).st_mode & 0o7777, 0o600,
                         "the passwords are readable by the board alone")


class Modes(unittest.TestCase):
    """A save keeps the permission bits of the file it replaces, and only
    those: never setuid, setgid or sticky."""

    def test_a_save_keeps_the_permission_bits(self):
        for before, after in ((0o600, 0o600), (0o640, 0o640), (0o644, 0o644), (0o666, 0o666),
                              (0o4644, 0o644), (0o7755, 0o755), (0o1600, 0o600)):
            with self.subTest(oct(before)):
                s = door.Scratch.for_test(self, level=255, settings=MINE)
                os.chmod(s.path("PARLIX.DAT"), before)
                status, _ = door.run_pipe([], KEYWORD + b"\ra1000\rq", cwd=s.dir, prefix=with_umask(0o077))
                self.assertEqual(status, 0)
                self.assertEqual(s.read("PARLIX.DAT"), MINE_SAVED)
                self.assertEqual(os.stat(s.path("PARLIX.DAT")).st_mode & 0o7777, after)


@unittest.skipUnless(door.as_nobody_possible(), "needs root to run a case as an unprivileged user")
class Permissions(unittest.TestCase):
    def setUp(self):
        # A board the unprivileged user can reach; the data folder is the
        # board's own until a test opens it.
        self.board = door.Scratch.for_test(self, folders=True, reachable=True)
        self.top, self.data, self.logs = self.board.dir, self.board.data, self.board.logs
        os.chmod(self.data, 0o755)

    def run_as_nobody(self, keys):
        return door.run_pipe([os.path.join(self.top, "chain.txt")], keys, cwd=self.top, prefix=door.NOBODY)

    def test_settings_it_cannot_read_stop_the_run_and_stay_byte_for_byte(self):
        # The first run's passwords are published: a run that cannot read
        # the sysop's must not open the gate with them, nor open the editor
        # and save them over the file. A data folder that cannot be searched
        # hides the file the same way.
        path = self.put_settings(MINE, 0o600)
        cases = [("no permission", 0o777, 20, b"why\r" + REAL_PASSWORD + b"\ry\r"),
                 ("no permission, the keyword", 0o777, 255, KEYWORD + b"\ra1000\rq"),
                 ("a data folder it cannot search", 0o700, 20, b"why\r" + REAL_PASSWORD + b"\ry\r")]
        for name, folder_mode, level, keys in cases:
            with self.subTest(name):
                os.chmod(self.data, folder_mode)
                self.write_drop(level=level)
                status, out = self.run_as_nobody(keys)
                self.assertEqual((status, out), (1, NOT_READ))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), MINE)
                self.assertEqual(os.stat(path).st_mode & 0o7777, 0o600)
                self.assertEqual(os.listdir(self.data), ["PARLIX.DAT"])
                self.assertEqual(os.listdir(self.logs), [], "the reason is not logged")

    def test_a_read_only_folder_goes_on_with_the_defaults(self):
        os.chmod(self.data, 0o555)
        status, out = self.run_as_nobody(b"why\r" + REAL_PASSWORD.lower() + b"\ry\rx")
        self.assertEqual(status, 0)
        self.assertEqual(os.listdir(self.data), [])
        self.assertIn(b"why\r\n\rEnter Password\r\n" + b"X" * len(REAL_PASSWORD) + b"\r\n\r\x1b[1;33m", out, "no message about the file")
        self.assertIn(b"User Paging", out)

    def test_a_read_only_folder_keeps_the_file_when_the_sysop_saves(self):
        path = self.put_settings(MINE, 0o666)
        os.chmod(self.data, 0o555)
        self.write_drop(level=255)
        status, out = self.run_as_nobody(KEYWORD + b"\ra1000\rq")
        self.assertEqual(status, 1)
        self.assertTrue(out.endswith(LEFT_WITH_Q + NOT_SAVED), out[-80:])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), MINE, "a save that cannot be put in place changes nothing")
        self.assertEqual(os.listdir(self.data), ["PARLIX.DAT"])

    def write_drop(self, level):
        self.board.write_drop(level=level)

    def put_settings(self, content, mode):
        """PARLIX.DAT in the data folder, with these permissions; returns its path."""
        path = os.path.join(self.data, "PARLIX.DAT")
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)
        return path


class Links(unittest.TestCase):
    """Nodes share one PARLIX.DAT by a symbolic link in each node's data
    folder. A save through a link replaces the file the link leads to, in
    that file's folder, and the link stays; a link whose file is missing (a
    share that is not mounted) is not a missing file, and nothing is
    created in its place."""

    def setUp(self):
        self.board = door.Scratch.for_test(self, reachable=True)
        self.top = self.board.dir
        for name in ("node1", "node2", "shared", "other", "logs"):
            self.board.folder(name)
        self.shared = os.path.join(self.top, "shared", "PARLIX.DAT")

    def path(self, *parts):
        return os.path.join(self.top, *parts)

    def run_node(self, node, keys, level=255, prefix=()):
        drop = self.path(node + ".txt")
        with open(drop, "w", newline="") as f:
            f.write(door.drop_file(self.top, level=level, log_dir=self.path("logs") + "/",
                                   data_dir=self.path(node) + "/"))
        os.chmod(drop, 0o644)
        return door.run_pipe([drop], keys, cwd=self.top, prefix=prefix)

    def link(self, node, target):
        os.symlink(target, self.path(node, "PARLIX.DAT"))

    @unittest.skipUnless(door.as_nobody_possible(), "needs root to run a case as an unprivileged user")
    def test_a_save_through_a_link(self):
        cases = {
            "relative link": lambda: self.link("node1", "../shared/PARLIX.DAT"),
            "absolute link": lambda: self.link("node1", self.shared),
            "chain of links": lambda: (os.symlink("../shared/PARLIX.DAT", self.path("other", "hop")),
                                       self.link("node1", self.path("other", "hop"))),
        }
        for what, make in cases.items():
            with self.subTest(what):
                for folder in ("node1", "node2", "shared", "other"):
                    for name in os.listdir(self.path(folder)):
                        os.unlink(self.path(folder, name))
                    os.chmod(self.path(folder), 0o777)
                with open(self.shared, "wb") as f:
                    f.write(MINE)
                os.chown(self.shared, 65534, 65534)
                os.chmod(self.shared, 0o640)
                make()
                self.link("node2", self.shared)
                before = {n: os.readlink(self.path(n, "PARLIX.DAT")) for n in ("node1", "node2")}
                # Node 1's own folder is read-only: the new file can only go
                # beside the shared one.
                os.chmod(self.path("node1"), 0o555)
                status, out = self.run_node("node1", KEYWORD + b"\ra1000\rq", prefix=door.NOBODY)
                self.assertEqual(status, 0, out[-80:])
                self.assertTrue(out.endswith(LEFT_WITH_Q), out[-80:])
                with open(self.shared, "rb") as f:
                    self.assertEqual(f.read(), MINE_SAVED)
                self.assertEqual(os.stat(self.shared).st_mode & 0o7777, 0o640)
                self.assertEqual({n: os.readlink(self.path(n, "PARLIX.DAT")) for n in before}, before,
                                 "the links stay as they were")
                self.assertEqual(os.listdir(self.path("shared")), ["PARLIX.DAT"], "no temporary file")
                status, out = self.run_node("node2", KEYWORD + b"\rq")
                self.assertIn(b"Start Time        : 1000\r\n", out, "the other node sees the save")

    def test_a_save_through_a_link_into_a_deep_folder(self):
        # The new file goes beside the linked one, whose path is far longer
        # than the data folder's: as long as the system takes.
        deep = self.path("shared", *["d" * 60] * 5)
        os.makedirs(deep)
        target = os.path.join(deep, "PARLIX.DAT")
        self.assertGreater(len(target), 300)
        with open(target, "wb") as f:
            f.write(MINE)
        self.link("node1", target)
        status, out = self.run_node("node1", KEYWORD + b"\ra1000\rq")
        self.assertEqual(status, 0, out[-80:])
        self.assertTrue(out.endswith(LEFT_WITH_Q), out[-80:])
        with open(target, "rb") as f:
            self.assertEqual(f.read(), MINE_SAVED)
        self.assertEqual(os.listdir(deep), ["PARLIX.DAT"], "no temporary file")

    def test_a_link_whose_file_is_missing(self):
        # It may be a share that is not mounted: the sysop's settings are
        # somewhere, so the run stops rather than use the first run's.
        self.link("node1", "../shared/PARLIX.DAT")
        for level, keys in ((20, b"why\r" + REAL_PASSWORD + b"\ry\r"), (255, KEYWORD + b"\ra1000\rq")):
            with self.subTest(level=level):
                status, out = self.run_node("node1", keys, level=level)
                self.assertEqual((status, out), (1, NOT_READ))
                self.assertEqual(os.readlink(self.path("node1", "PARLIX.DAT")), "../shared/PARLIX.DAT")
                self.assertEqual(os.listdir(self.path("node1")), ["PARLIX.DAT"])
                self.assertEqual(os.listdir(self.path("shared")), [], "nothing is created for the link")

    def test_a_folder_in_its_place(self):
        os.mkdir(self.path("node1", "PARLIX.DAT"))
        status, out = self.run_node("node1", b"why\r" + REAL_PASSWORD + b"\ry\r", level=20)
        self.assertEqual((status, out), (1, NOT_READ))
        self.assertEqual(os.listdir(self.path("node1", "PARLIX.DAT")), [])


class SysopSession(unittest.TestCase):
    EXPECTED = settings(830, 2200, 0, 0, b"")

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
