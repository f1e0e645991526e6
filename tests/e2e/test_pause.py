"""--pause and PARLIX_PAUSE through the real door on a pseudo-terminal: every
ending the caller reads stays on the screen until the time is up or a key
comes, with the same bytes as without it; a hang-up is never held."""

import subprocess
import time
import unittest

import door
from screens import ABORTED, DEFAULT_MESSAGE, OPEN_GATE, WHITE, settings

# Always after hours (a window from 0:00 to 0:00), a password from level 50.
LOCKED = settings(start=0, end=0, level=50, real=b"OPAL", fake=b"MOSS")
BANNER_END = b"Please give a reason for this chat.\r\n"
REFUSED = b"Parlix Request can only be run between 0 hours and 0 hours" + WHITE
WRONG = b"WRONG PASSWORD!!!!" + WHITE
NO_ANSWER = DEFAULT_MESSAGE + b"\r\n" + WHITE

# name, the caller's level, PARLIX.DAT, the keys after the banner, and the
# ending's last bytes. The two pages sound their twenty seconds first.
ENDINGS = [
    ("the no-answer message", 20, OPEN_GATE, b"why\ry\r", NO_ANSWER),
    ("the fake page's no-answer message", 60, LOCKED, b"why\rmoss\ry\r", NO_ANSWER),
    ("Aborted", 20, OPEN_GATE, b"why\rn\r", ABORTED + WHITE),
    ("the after-hours refusal", 10, LOCKED, b"why\r", REFUSED),
    ("the wrong password", 60, LOCKED, b"why\rnope\r", WRONG),
]


class HeldEndings(unittest.TestCase):
    def board(self, level=20, data=OPEN_GATE):
        return door.Scratch.for_test(self, settings=data, level=level)

    def start(self, board, keys, args=(), env=None):
        """The door on a terminal of its own, given `keys` once it is in raw mode."""
        d = door.PtyDoor(list(args), cwd=board.dir, env=env)
        self.addCleanup(d.close)
        d.read_until(BANNER_END)
        d.send(keys)
        return d

    def running(self, d):
        return d.proc.poll() is None

    def test_each_ending_is_held_until_a_key(self):
        doors = []
        for name, level, data, keys, tail in ENDINGS:
            doors.append((name, level, data, keys, tail, self.start(self.board(level, data), keys, ["--pause=60"])))
        for name, level, data, keys, tail, d in doors:
            with self.subTest(name):
                d.read_until(lambda out: out.endswith(tail), timeout=60)
                self.assertTrue(door.holds(lambda: self.running(d), 1.0), "not held")
                held = d.output
                d.send(b"x")
                status = d.wait(timeout=10)
                self.assertEqual(d.output, held, "not a byte more")
                if tail == NO_ANSWER:
                    self.assertEqual(status, 0)
                    continue
                # The same bytes and status as a run that holds nothing.
                plain = self.board(level, data)
                self.assertEqual(door.run_pipe([], keys, plain.dir), (status, d.output))

    def test_the_time_runs_out(self):
        for name, args, env in [("--pause 1", ["--pause", "1"], None),
                                ("PARLIX_PAUSE=1", [], {"PARLIX_PAUSE": "1"}),
                                ("--pause wins", ["--pause=1"], {"PARLIX_PAUSE": "600"})]:
            with self.subTest(name):
                d = self.start(self.board(), b"why\rn\r", args, env)
                d.read_until(ABORTED + WHITE)
                started = time.monotonic()
                self.assertEqual(d.wait(timeout=20), 0)
                self.assertGreater(time.monotonic() - started, 0.8)

    def test_nothing_is_held_without_a_caller_to_read_it(self):
        # The line ends with the keys: the door ends at once, held or not.
        status, out = door.run_pipe(["--pause=600"], b"why\rn\r", self.board().dir, timeout=20)
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith(ABORTED + WHITE))

        # A hang-up at the reason, and one during the hold.
        d = door.PtyDoor(["--pause=600"], cwd=self.board().dir)
        self.addCleanup(d.close)
        d.read_until(BANNER_END)
        d.hang_up()
        self.assertEqual(d.proc.wait(timeout=10), 0)

        d = self.start(self.board(), b"why\rn\r", ["--pause=600"])
        d.read_until(ABORTED + WHITE)
        d.hang_up()
        self.assertEqual(d.proc.wait(timeout=10), 0)

        # A key during the alarm answers the page: nothing to hold.
        d = self.start(self.board(), b"why\ry\r", ["--pause=600"])
        d.read_until(b"<==>")
        d.send(b"x")
        self.assertEqual(d.wait(timeout=10), 0)
        self.assertTrue(d.output.endswith(b"<==>" + WHITE))

    def test_bad_values(self):
        # A bad option ends the door before anything reaches the caller; a
        # bad PARLIX_PAUSE holds nothing.
        board = self.board()
        proc = subprocess.run([door.DOOR, "--pause=soon"], cwd=board.dir, input=b"why\rn\r",
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=door.door_env(), timeout=30)
        self.assertEqual((proc.returncode, proc.stdout), (2, b""))
        self.assertEqual(proc.stderr, b"parlix: --pause takes a number of seconds from 0 to 3600\n")
        d = self.start(board, b"why\rn\r", env={"PARLIX_PAUSE": "soon"})
        self.assertEqual(d.wait(timeout=10), 0)
        self.assertTrue(d.output.endswith(ABORTED + WHITE))


if __name__ == "__main__":
    unittest.main()
