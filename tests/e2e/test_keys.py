"""Cursor and function keys on a pseudo-terminal, as a caller's terminal
sends them (ESC [ D, ESC O P, ...): dropped whole, they neither end an entry
nor the alarm, and leave nothing behind for the menu."""

import unittest

import door
from screens import CONFIRM_COLOUR, KEYWORD, MENU_PROMPT, OPEN_GATE, log_line, settings


class CursorKeys(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self)

    def start(self, level):
        self.s.write_drop(level=level)
        d = door.PtyDoor([], self.s.dir)
        self.addCleanup(d.close)
        return d

    def test_at_the_reason_and_during_the_alarm(self):
        self.s.write("PARLIX.DAT", OPEN_GATE)
        d = self.start(20)
        d.read_until(b"reason for this chat.\r\n")
        # Left and F1 inside the reason, then Up and F1 while the alarm sounds.
        d.send(b"hel\x1b[Dlo\x1bOP\r")
        d.read_until(CONFIRM_COLOUR)
        d.send(b"y\r")
        d.read_until(b"<==>")
        d.send(b"\x1b[A\x1bOP\x1b[15~")
        d.read_until(b"<==>" * 3, timeout=15)
        d.send(b"x")
        self.assertEqual(d.wait(), 0)
        self.assertIn(b"hello\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r", d.output)
        self.assertNotIn(b"\x07", d.output)
        self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"hello"))

    def test_half_a_sequence_does_not_hold_the_alarm(self):
        # ESC [ and nothing after it: the sweep goes on (markers keep coming
        # long before the idle limit), the rest of the sequence is skipped
        # when it comes, and the next key ends the page.
        self.s.write("PARLIX.DAT", OPEN_GATE)
        d = self.start(20)
        d.read_until(b"reason for this chat.\r\n")
        d.send(b"why\ry\r")
        d.read_until(b"<==>")
        d.send(b"\x1b[")
        markers = d.output.count(b"<==>")
        d.read_until(b"<==>" * (markers + 2), timeout=15)
        d.send(b"1;5D")
        markers = d.output.count(b"<==>")
        d.read_until(b"<==>" * (markers + 1), timeout=15)
        d.send(b"x")
        self.assertEqual(d.wait(), 0)
        self.assertNotIn(b"answer now", d.output)

    def test_in_the_settings_editor(self):
        self.s.write("PARLIX.DAT", settings(800, 2200, 10, 0, b"OPAL", b"MOSS", b"Gone"))
        d = self.start(255)
        d.read_until(b"reason for this chat.\r\n")
        d.send(KEYWORD + b"\r")
        d.read_until(MENU_PROMPT)
        # Up at the menu, then Up inside option A's entry.
        d.send(b"\x1b[A")
        d.send(b"a")
        d.read_until(b"start time: ")
        d.send(b"09\x1b[A30\r")
        d.read_until(b": 0930\r\n")
        d.send(b"q")
        self.assertEqual(d.wait(), 0)
        self.assertEqual(d.output.count(MENU_PROMPT), 2)
        self.assertEqual(self.s.read("PARLIX.DAT"), settings(930, 2200, 10, 0, b"OPAL", b"MOSS", b"Gone"))


if __name__ == "__main__":
    unittest.main()
