"""A caller who floods the line with bytes that are no keys, through the real
door on a pipe, on a socket and with --telnet (tests/e2e/flood.py): the alarm
still runs its twenty seconds step by step and an answer still ends it, a
held ending still runs out, and a caller who sends nothing else is still
let go at the idle limit. How long each took is read off the door's own
recording (PARLIX_SPEAKER=wav:), on its own clock. PARLIX.COM, whose
keyboard cannot be flooded, is given one from a redirected file, beside
the Linux door given the same file, and both take the same bytes per key
test."""

import os
import re
import subprocess
import sys
import threading
import time
import unittest

import door
import test_alarm_wav as wav
from flood import KINDS, FloodedDoor
from screens import ABORTED, NO_ANSWER, OPEN_GATE, WHITE

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "dos"))
import dosbox  # noqa: E402

BUILD_DIR = os.environ.get("PARLIX_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PARLIX_COM = os.path.join(BUILD_DIR, "PARLIX.COM")


def key_test_bytes():
    """The most bytes one key test takes from the line, as terminal/keys.h
    has it."""
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "terminal", "keys.h")) as f:
        return int(re.search(r"const int16_t KEY_TEST_BYTES = (\d+);", f.read()).group(1))


KEY_TEST_BYTES = key_test_bytes()


def side_by_side(function, cases):
    """function(case) for every case, each in a thread of its own; returns
    the results in order (an exception is returned as the result)."""
    results = [None] * len(cases)

    def run(i):
        try:
            results[i] = function(cases[i])
        except Exception as e:  # handed to the test, which fails with it
            results[i] = e

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(cases))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def unwrap(result):
    """A result of side_by_side, or the exception it raised."""
    if isinstance(result, Exception):
        raise result
    return result


def recording_seconds(path):
    rate, samples = wav.read_wav(path)
    return len(samples) / rate


class FloodedLine(unittest.TestCase):
    def board(self):
        return door.Scratch.for_test(self, settings=OPEN_GATE)

    def flooded(self, kind, keys, args=(), env=None):
        """The door on a board of its own, flooded after `keys`; returns
        (status, output, the recording's path, the wall-clock seconds it ran)."""
        board = self.board()
        recording = board.path("alarm.wav")
        d = FloodedDoor(kind, board.dir, keys, args=args,
                        env=dict(env or {}, PARLIX_SPEAKER="wav:" + recording))
        self.addCleanup(d.close)
        status, output = d.finish(timeout=120)
        return status, output, recording, time.monotonic() - d.started

    def each_kind(self, keys, args=(), env=None):
        """flooded() for every kind of flood, side by side: [(kind, result)]."""
        return zip(KINDS, side_by_side(lambda kind: self.flooded(kind, keys, args, env), KINDS))

    def test_the_alarm_runs_its_twenty_seconds_step_by_step(self):
        for kind, result in self.each_kind(b"why\ry\r"):
            with self.subTest(kind.name):
                status, output, recording, _ = unwrap(result)
                self.assertEqual(status, 0)
                self.assertTrue(output.endswith(b"<==>" * 20 + NO_ANSWER), output[-300:])
                rate, samples = wav.read_wav(recording)
                stretches = wav.sounding_stretches(samples)
                self.assertEqual(len(stretches), 1, "the tone never breaks")
                first, end = stretches[0]
                steps = wav.tone_steps(samples, first, end, rate)
                wav.assert_steps(self, steps, rate, wav.ALARM)
                wav.assert_lasts_an_alarm(self, (end - first) / rate)

    def test_an_answer_ends_the_alarm(self):
        kind = KINDS[1]  # keep-alives on the host's socket
        board = self.board()
        recording = board.path("alarm.wav")
        d = FloodedDoor(kind, board.dir, b"why\ry\r", env={"PARLIX_SPEAKER": "wav:" + recording})
        self.addCleanup(d.close)
        d.read_until(b"<==>" * 3, timeout=60)
        answer = subprocess.run([door.DOOR, "--answer", "--data=" + board.dir], capture_output=True,
                                env=door.door_env(), timeout=60)
        self.assertEqual(answer.returncode, 0, answer)
        status, output = d.finish(timeout=60)
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(b"<==>" + WHITE), output[-100:])
        self.assertLess(recording_seconds(recording), 19.0, "ended before the alarm ran out")

    def test_a_held_ending_runs_out(self):
        for kind, result in self.each_kind(b"why\rn\r", args=["--pause=2"]):
            with self.subTest(kind.name):
                status, output, recording, _ = unwrap(result)
                self.assertEqual(status, 0)
                self.assertTrue(output.endswith(ABORTED + WHITE), output[-100:])
                self.assertGreaterEqual(recording_seconds(recording), 2.0, "held")
                self.assertLess(recording_seconds(recording), 30.0)

    def test_a_caller_who_sends_only_bytes_that_are_no_keys_is_let_go_at_the_idle_limit(self):
        # The flood begins at the reason prompt. Nothing sounds or pauses
        # there, so there is no recording: the wall clock tells the time,
        # which is never shorter than the door's own.
        for kind, result in self.each_kind(b"", env={"PARLIX_IDLE_SECONDS": "2"}):
            with self.subTest(kind.name):
                status, output, _, seconds = unwrap(result)
                self.assertEqual(status, 0)
                self.assertTrue(output.endswith(b"\r\nNo key for 2 seconds: goodbye.\r\n" + WHITE),
                                output[-100:])
                # The test's clock starts a little after the door's: a
                # tenth of a second's room for that, never for an early end.
                self.assertGreaterEqual(seconds, 1.9, "not before the limit")


@unittest.skipUnless(dosbox.available(), "dosbox is not installed")
@unittest.skipUnless(os.path.exists(PARLIX_COM), "this build makes no PARLIX.COM (the DOS tests of a build "
                     "that does, as the development build, require it)")
class FloodFromAFile(unittest.TestCase):
    """Keys from a file: a whole flood is there at once. Each key test takes
    exactly KEY_TEST_BYTES bytes of it, so the file's end, a hang-up, is
    met by the key test that follows the last byte: one byte fewer and it
    comes a step, and here a pass, sooner."""

    def test_dos_and_linux_take_the_same_bytes_per_key_test(self):
        # The flood fills the key tests of 100 steps to the byte; the end of
        # the file then comes at step 101, in the third pass.
        cases = [("WHOLE", 100 * KEY_TEST_BYTES, 3), ("SHORT", 100 * KEY_TEST_BYTES - 1, 2)]
        drive = dosbox.Drive()
        self.addCleanup(drive.cleanup)
        drive.install(PARLIX_COM)
        keys = {}
        for folder, size, _ in cases:
            prefix = "C:\\%s\\" % folder
            keys[folder] = b"why\ry\r" + (b"\x1b[" + b"1234567890" * size)[:size]
            drive.write("CHAIN.TXT", door.drop_file(prefix, log_dir=prefix, data_dir=prefix).encode(), folder)
            drive.write("PARLIX.DAT", OPEN_GATE, folder)
            drive.write("KEYS.TXT", keys[folder], folder)
            drive.run_in(folder, "C:\\PARLIX.COM < KEYS.TXT > OUT.TXT")
        log = drive.start(timeout=120)
        for folder, size, passes in cases:
            with self.subTest(folder):
                self.assertTrue(os.path.exists(drive.path(folder, "EL.TXT")), "DOSBox said:\n" + log)
                dos = drive.read("OUT.TXT", folder)
                self.assertTrue(dos.endswith(b"<==>" * passes + WHITE), dos[-100:])
                self.assertNotIn(b"<==>" * (passes + 1), dos)
                self.assertEqual(drive.status(folder), 0)
                board = door.Scratch.for_test(self, settings=OPEN_GATE)
                board.write("keys", keys[folder])
                with open(board.path("keys"), "rb") as f:
                    linux = subprocess.run([door.DOOR], stdin=f, stdout=subprocess.PIPE, cwd=board.dir,
                                           env=door.door_env(), timeout=60)
                self.assertEqual((linux.returncode, linux.stdout), (0, dos))


if __name__ == "__main__":
    unittest.main()
