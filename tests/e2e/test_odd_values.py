"""Long and odd values through the real door, on a real file system: paths
of 79 to 1000 characters (never cut short, so never another file), security
levels written oddly, bytes beyond ASCII in names, and hand-edited settings
files that must neither upset a request nor be rewritten by it. How each
value converts is the unit tests' business; here it is what the program
does with the files around it."""

import os
import tempfile
import unittest

import door
from screens import CANT_LOG, CONFIRM_COLOUR, KEYWORD, NOT_FOUND, NOT_READ, log_line, settings

LENGTHS = (79, 80, 81, 1000)


def folder_of_length(base, n):
    """A folder path of exactly n characters, trailing '/' included, made
    of components a file system accepts; the folder is created."""
    path = base
    while n - len(path) > 201:
        path += "/" + "d" * 199
    path += "/" + "d" * (n - len(path) - 2) + "/"
    assert len(path) == n, (len(path), n)
    os.makedirs(path, exist_ok=True)
    return path


def drop_bytes(folder, **values):
    """A drop file with odd values in it (bytes as they stand)."""
    values.setdefault("level", b"20")
    return door.drop_file(folder, **values)


def files_below(top):
    found = []
    for folder, _, names in os.walk(top):
        found += [os.path.relpath(os.path.join(folder, n), top) for n in names]
    return sorted(found)


class OddValues(unittest.TestCase):
    def setUp(self):
        board = door.Scratch.for_test(self)
        self.top = board.dir
        self.drop = board.drop_path

    def write_drop(self, data, path=None):
        with open(path or self.drop, "wb") as f:
            f.write(data)

    def put(self, name, data):
        with open(os.path.join(self.top, name), "wb") as f:
            f.write(data)

    def test_a_drop_file_path_on_the_command_line(self):
        # The file is there at every length; past 80 characters the door
        # must not open it (nor a shorter name).
        for n in LENGTHS:
            with self.subTest(length=n):
                path = folder_of_length(self.top, n - len("chain.txt")) + "chain.txt"
                self.write_drop(drop_bytes(self.top), path)
                self.put("PARLIX.DAT", settings(real=b""))
                status, out = door.run_pipe([path], b"why\rn\r", cwd=self.top)
                if n <= 80:
                    self.assertEqual(status, 0)
                    self.assertIn(CONFIRM_COLOUR, out)
                else:
                    self.assertEqual((status, out), (1, NOT_FOUND))

    def test_a_data_folder(self):
        # A first run creates PARLIX.DAT in a folder of up to 80 characters;
        # past that nothing is read or written anywhere, and the run stops:
        # the file the sysop meant cannot be read.
        for n in LENGTHS:
            with self.subTest(length=n):
                top = tempfile.mkdtemp(prefix="d", dir=self.top)
                data = folder_of_length(top, n)
                self.write_drop(drop_bytes(self.top, data_dir=data))
                status, out = door.run_pipe([self.drop], b"why\r\r", cwd=self.top)
                if n <= 80:
                    self.assertEqual(status, 0)
                    self.assertIn(b"Enter Password\r\n", out)
                else:
                    self.assertEqual((status, out), (1, NOT_READ))
                want = [os.path.relpath(data + "PARLIX.DAT", top)] if n <= 80 else []
                self.assertEqual(files_below(top), want)

    def test_a_sysop_log_path(self):
        # Line 17 and line 19 joined: up to 80 characters the line is
        # appended; past that the caller is told and the request goes on.
        for n in LENGTHS:
            with self.subTest(length=n):
                top = tempfile.mkdtemp(prefix="l", dir=self.top)
                logs = folder_of_length(top, n - len("SYSOP.LOG"))
                self.write_drop(drop_bytes(self.top, log_dir=logs))
                self.put("PARLIX.DAT", settings(real=b""))
                status, out = door.run_pipe([self.drop], b"why\rn\r", cwd=self.top)
                self.assertEqual(status, 0)
                self.assertIn(CONFIRM_COLOUR, out)
                self.assertEqual(CANT_LOG in out, n > 80)
                if n <= 80:
                    with open(logs + "SYSOP.LOG", "rb") as f:
                        self.assertEqual(f.read(), log_line(b"why"))
                else:
                    self.assertEqual(files_below(top), [])

    def test_security_levels_written_oddly(self):
        # The level decides whether the keyword opens the editor (255 only)
        # and, with a bar at 7 and a password at every hour, whether the
        # caller may give the password at all. How each way of writing a
        # number reads is a table in the unit tests.
        self.put("PARLIX.DAT", settings(0, 0, 7, 1, b"OPAL", b"MOSS"))
        cases = [(b"-0", "refused"), (b"+7", "password"), (b"  255", "editor")]
        for level, outcome in cases:
            with self.subTest(level=level):
                self.write_drop(drop_bytes(self.top, level=level))
                status, out = door.run_pipe([self.drop], KEYWORD.lower() + b"\r", cwd=self.top)
                got = ("editor" if b"Option (A-G,Q): " in out else
                       "password" if b"Enter Password" in out else
                       "refused" if b"can only be run between 0 hours and 0 hours" in out else out)
                self.assertEqual(got, outcome)
                self.assertEqual(status, 1 if outcome == "refused" else 0)

    def test_names_beyond_ascii_reach_the_screen_unchanged(self):
        alias, name = b"\x8e\x99 Caf\xe9", b"Jos\xe9 \x81\xff"
        self.write_drop(drop_bytes(self.top, alias=alias, real_name=name))
        self.put("PARLIX.DAT", settings(real=b""))
        status, out = door.run_pipe([self.drop], b"why\ry\rx", cwd=self.top)
        self.assertEqual(status, 0)
        self.assertIn(b"\x1b[0;32m\x1b[1m" + alias + b" (" + name + b")\r\n", out)

    def test_hand_edited_settings_files_are_read_and_left_alone(self):
        # None of these asks for a password (an empty real password, or an
        # "always" flag that is neither 0 nor 1), so every caller pages; no
        # run may rewrite a file that exists.
        longs = b"".join(b"7" * 200 + b"\r\n" for _ in range(4)) + b"R" * 30 + b"\r\n" + \
            b"F" * 30 + b"\r\n" + b"M" * 100 + b"\r\n"
        cases = [
            ("seven overlong lines", longs),
            ("NUL bytes", b"0\r\n0\r\n0\r\n0\r\n\0OPAL\r\nMO\0SS\r\nBye\0now\r\n"),
            ("CR line ends only", b"0\r2359\r10\r0\r\rMOSS\rBye\r"),
            ("CR CR LF line ends", b"0\r\r\n2359\r\r\n10\r\r\n2\r\r\nOPAL\r\r\nMOSS\r\r\nBye\r\r\n"),
            ("no lines", b""),
        ]
        for name, content in cases:
            with self.subTest(name):
                self.write_drop(drop_bytes(self.top))
                self.put("PARLIX.DAT", content)
                status, out = door.run_pipe([self.drop], b"why\ry\r", cwd=self.top)
                self.assertEqual(status, 0)
                self.assertNotIn(b"Enter Password", out)
                self.assertIn(b"<==>", out)
                with open(os.path.join(self.top, "PARLIX.DAT"), "rb") as f:
                    self.assertEqual(f.read(), content)


if __name__ == "__main__":
    unittest.main()
