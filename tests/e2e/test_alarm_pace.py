"""The page alarm's pace on the wall clock: one whole unanswered alarm
through the real door, recorded through PARLIX_SPEAKER=wav:FILE as in
test_alarm_wav but without a sped-up clock. The bounds are wide enough for a
slow machine running the sanitizers; bench/alarm.py measures the pace
itself."""

import statistics
import sys
import time
import unittest

import test_alarm_wav as wav
from door import Scratch


class AlarmOnTheWallClock(unittest.TestCase):
    def test_a_whole_alarm_takes_twenty_seconds_in_steps_of_twenty_milliseconds(self):
        scratch = Scratch()
        self.addCleanup(scratch.cleanup)
        scratch.write("PARLIX.DAT", wav.settings())
        started = time.monotonic()
        status, output = wav.run_alarm(scratch, b"why\ry\r", prefix=())
        took = time.monotonic() - started
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(b"<==>" * 20 + wav.MAGENTA + b"\r\n\r\n" + wav.MESSAGE +
                                        b"\r\n" + wav.WHITE), output[-300:])
        print("\nthe whole request: %.3f s" % took, file=sys.stderr)

        rate, samples = wav.read_wav(scratch.path("alarm.wav"))
        stretches = wav.sounding_stretches(samples)
        self.assertEqual(len(stretches), 1, "the tone never breaks between steps or passes")
        first, end = stretches[0]
        heard = (end - first) / rate
        self.assertTrue(18.5 < heard < 24.0, "the alarm sounded %.3f s" % heard)
        self.assertTrue(heard < took < heard + 5.0, "the request took %.3f s" % took)
        steps = wav.tone_steps(samples, first, end, rate)
        wav.assert_steps(self, steps, rate, wav.ALARM)
        lengths = [(b - a) / rate for _, a, b in steps]
        self.assertAlmostEqual(statistics.median(lengths), wav.STEP, delta=0.002)
        # Nearly every step on its own: a stall of the machine may stretch
        # a few, and the steps after it catch up.
        steady = [length for length in lengths if abs(length - wav.STEP) < 0.005]
        self.assertGreater(len(steady), len(lengths) * 0.95, "steps of 20 ms")


if __name__ == "__main__":
    unittest.main()
