"""A chat request through the real door, as a host runs it: through a pipe
and on a pseudo-terminal, checking the exact bytes, the status and the log."""

import os
import subprocess
import time
import unittest

import door
from screens import (ABORTED, BANNER_COLOUR, BANNER_PLAIN, CANT_LOG, CONFIRM_COLOUR, CONFIRM_PLAIN, NOT_FOUND, OPEN_GATE,
                     WHITE, log_line, paging_colour, paging_plain)


class RequestThroughAPipe(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch()
        self.s.write("PARLIX.DAT", OPEN_GATE)

    def tearDown(self):
        self.s.cleanup()

    def test_a_page_answered_by_a_key(self):
        status, out = door.run_pipe([], b"Need help\ry\rx", cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertEqual(out, BANNER_COLOUR + b"Need help\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r" +
                         paging_colour(b"NIGHT OWL", b"Nora Example", b"Need help") + b"<==>" + WHITE)
        self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"Need help"))

    def test_plain_text_and_the_drop_file_argument(self):
        os.rename(self.s.drop_path, self.s.path("NODE7.TXT"))
        self.s.write("NODE7.TXT", door.drop_file(self.s.dir, ansi=0).encode())
        status, out = door.run_pipe(["NODE7.TXT"], b"Why not\ry\r\x03", cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertEqual(out, BANNER_PLAIN + b"Why not\r\n\r" + CONFIRM_PLAIN + b"Y\r\n\r" +
                         paging_plain(b"NIGHT OWL", b"Nora Example", b"Why not") + b"<==>")
        self.assertNotIn(b"\x1b", out)

    def test_a_lf_only_drop_file(self):
        self.s.write("chain.txt", door.drop_file(self.s.dir, eol="\n").encode())
        status, out = door.run_pipe([], b"lf\rn\r", cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"lf"))

    def test_missing_drop_file(self):
        os.remove(self.s.drop_path)
        for args in ([], ["nowhere.txt"], ["x" * 81], [self.s.dir]):
            with self.subTest(args=args):
                status, out = door.run_pipe(args, b"", cwd=self.s.dir)
                self.assertEqual(status, 1)
                self.assertEqual(out, NOT_FOUND)

    def test_a_fifo_is_no_drop_file(self):
        # Nothing writes to it: reading it would wait for ever.
        os.remove(self.s.drop_path)
        os.mkfifo(self.s.drop_path)
        status, out = door.run_pipe([], b"", cwd=self.s.dir, timeout=10)
        self.assertEqual((status, out), (1, NOT_FOUND))

    def test_endings(self):
        # Every ending is a table in the unit tests; here the end of a pipe
        # is a hang-up, and an abort leaves its log line in a real file.
        cases = [
            ("hang-up at the reason", b"ab", b"ab" + WHITE, False),
            ("confirmation n", b"why\rn\r", b"CONT: N\r\n\r" + ABORTED + WHITE, True),
            ("hang-up at the confirmation", b"why\r", b"CONT: " + WHITE, True),
        ]
        for name, keys, tail, logged in cases:
            with self.subTest(name):
                if self.s.exists("SYSOP.LOG"):
                    os.remove(self.s.path("SYSOP.LOG"))
                status, out = door.run_pipe([], keys, cwd=self.s.dir)
                self.assertEqual(status, 0)
                self.assertTrue(out.endswith(tail), out[-80:])
                self.assertEqual(self.s.exists("SYSOP.LOG"), logged)

    def test_log_that_cannot_be_opened(self):
        self.s.write_drop(log_dir=self.s.dir + "/missing-folder/")
        status, out = door.run_pipe([], b"why\ry\rx", cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertIn(b"why\r\n\r" + CANT_LOG + CONFIRM_COLOUR, out)
        self.assertIn(b"User Paging", out)

    def test_stdout_to_a_file_is_complete(self):
        # A regular file is filled in blocks; every byte must be there at the end.
        out_path = self.s.path("out.bin")
        with open(out_path, "wb") as out_file:
            proc = subprocess.run([door.DOOR], input=b"Need help\ry\rx", cwd=self.s.dir, stdout=out_file,
                                  env=door.door_env(), timeout=30)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(self.s.read("out.bin"),
                         BANNER_COLOUR + b"Need help\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r" +
                         paging_colour(b"NIGHT OWL", b"Nora Example", b"Need help") + b"<==>" + WHITE)


class RequestOnATerminal(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch(ansi=0)
        self.s.write("PARLIX.DAT", OPEN_GATE)

    def tearDown(self):
        self.s.cleanup()

    def test_prompts_arrive_before_the_door_waits(self):
        d = door.PtyDoor([], cwd=self.s.dir)
        d.read_until(b"Please give a reason for this chat.\r\n")
        d.send(b"On a tty\r")
        d.read_until(b"CONT: ")
        d.send(b"y\r")
        d.read_until(b"<==>")
        d.send(b"q")
        self.assertEqual(d.wait(), 0)
        self.assertEqual(d.output, BANNER_PLAIN + b"On a tty\r\n\r" + CONFIRM_PLAIN + b"Y\r\n\r" +
                         paging_plain(b"NIGHT OWL", b"Nora Example", b"On a tty") + b"<==>")
        self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"On a tty"))

    def test_hang_up_at_the_reason_ends_at_once(self):
        d = door.PtyDoor([], cwd=self.s.dir)
        d.read_until(b"Please give a reason for this chat.\r\n")
        d.send(b"half a reas")
        d.read_until(b"half a reas")
        started = time.monotonic()
        d.hang_up()  # the line drops
        status = d.proc.wait(timeout=10)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(status, 0)
        self.assertFalse(self.s.exists("SYSOP.LOG"))


if __name__ == "__main__":
    unittest.main()
