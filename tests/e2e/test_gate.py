"""The after-hours gate through the real door, with the clock set by libfaketime."""

import shutil
import unittest

import door
from screens import ASK_PASSWORD, refused, settings

WINDOW = settings(800, 930, 50, 0, b"OPAL", b"MOSS", b"Nobody home")
ASK = b"why\r\n\r" + ASK_PASSWORD
REFUSED = refused(800, 930)


def at(clock):
    return door.faked_clock("@2026-12-22 " + clock)


@unittest.skipUnless(shutil.which("faketime"), "faketime is not installed")
class GateByTheClock(unittest.TestCase):
    def page(self, clock, keys, level=60, data=WINDOW):
        s = door.Scratch.for_test(self, level=level, settings=data)
        return door.run_pipe([], b"why\r" + keys, cwd=s.dir, prefix=at(clock))

    # The window, the bar and the passwords are tables in the unit tests; here
    # the door reads the real clock, and a refusal ends the process with 1.

    def test_the_clock_opens_and_closes_the_window(self):
        for clock, asked in (("08:00:05", False), ("09:30:00", True)):
            with self.subTest(clock):
                status, out = self.page(clock, b"\r")
                self.assertEqual(status, 0)
                self.assertEqual(ASK in out, asked, out[-120:])

    def test_a_password_after_hours_and_a_level_below_the_bar(self):
        status, out = self.page("12:00:00", b"opal\ry\rx")
        self.assertEqual(status, 0)
        self.assertIn(ASK + b"XXXX\r\n\r", out)
        self.assertIn(b"User Paging", out)
        status, out = self.page("12:00:00", b"", level=49)
        self.assertEqual(status, 1)
        self.assertTrue(out.endswith(b"why\r\n\r" + REFUSED), out[-120:])


if __name__ == "__main__":
    unittest.main()
