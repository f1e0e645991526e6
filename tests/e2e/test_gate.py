"""The after-hours gate through the real door, with the clock set by faketime."""

import shutil
import unittest

import door
from screens import WHITE, settings

WINDOW = settings(800, 930, 50, 0, b"BRIM", b"HOLT", b"Nobody home")
ASK = b"why\r\n\rEnter Password\r\n"
REFUSED = b"\x1b[0;34m\x1b[1mParlix Request can only be run between 800 hours and 930 hours" + WHITE


def at(clock):
    return ["faketime", "2026-12-22 " + clock]


@unittest.skipUnless(shutil.which("faketime"), "faketime is not installed")
class GateByTheClock(unittest.TestCase):
    def page(self, clock, keys, level=60, data=WINDOW):
        s = door.Scratch(level=level)
        self.addCleanup(s.cleanup)
        s.write("PARLIX.DAT", data)
        return door.run_pipe([], b"why\r" + keys, cwd=s.dir, prefix=at(clock))

    def test_window(self):
        for clock, asked in (("08:00:05", False), ("09:29:00", False), ("09:30:00", True),
                             ("07:59:00", True)):
            with self.subTest(clock):
                status, out = self.page(clock, b"\r")
                self.assertEqual(status, 0)
                self.assertEqual(ASK in out, asked, out[-120:])

    def test_window_across_midnight(self):
        night = settings(2100, 300, 0, 0, b"BRIM", b"HOLT", b"m")
        for clock, asked in (("23:30:00", False), ("01:00:00", False), ("05:00:00", True)):
            with self.subTest(clock):
                _, out = self.page(clock, b"\r", data=night)
                self.assertEqual(ASK in out, asked)

    def test_passwords_and_the_level(self):
        cases = [
            ("real", b"brim\ry\rx", 60, 0, b"User Paging"),
            ("fake", b"holt\ry\rx", 60, 0, b"User Paging"),
            ("wrong", b"nope\r", 60, 0, b"XXXX\r\n\r\x1b[0;31m\x1b[1m\x1b[5mWRONG PASSWORD!!!!" + WHITE),
            ("escape", b"\x1b", 60, 0, ASK + WHITE),
            ("below the level", b"", 49, 1, b"why\r\n\r" + REFUSED),
            ("at the level", b"\r", 50, 0, ASK + b"\r\n\r" + WHITE),
        ]
        for name, keys, level, status_wanted, tail in cases:
            with self.subTest(name):
                status, out = self.page("12:00:00", keys, level=level)
                self.assertEqual(status, status_wanted)
                if tail == b"User Paging":
                    self.assertIn(tail, out)
                else:
                    self.assertTrue(out.endswith(tail), out[-120:])


if __name__ == "__main__":
    unittest.main()
