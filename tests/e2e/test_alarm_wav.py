"""The page alarm through the real door, heard through PARLIX_SPEAKER=wav:FILE.

Each test runs one whole alarm (about twenty seconds) through pipes, with the
caller's line held open, and then reads the recording back: where the tone
sounds, at which pitch, and for how long each step lasts."""

import array
import statistics
import subprocess
import unittest
import wave

import screens
from door import DOOR, Reader, Scratch, door_env

PIT_HZ = 1193181
STEPS = [PIT_HZ / (PIT_HZ // f) for f in range(1000, 2000, 20)]  # what the timer really plays
ALARM = STEPS * 20

BLUE = b"\x1b[0;34m\x1b[1m"
MAGENTA = b"\x1b[0;35m\x1b[1m"
WHITE = b"\x1b[1;37m"
MESSAGE = b"Nobody answered."


def settings(real_password=b"", fake_password=b"HOLT"):
    """PARLIX.DAT with the window 0-0 (always after hours) and these passwords;
    an empty real password switches the gate off."""
    return screens.settings(real=real_password, fake=fake_password, message=MESSAGE)


def run_alarm(scratch, keys, escape_after_markers=None, timeout=90):
    """Runs a request through pipes. The input stays open (its end would count
    as a key) until the door ends. With `escape_after_markers`, sends ESC once
    that many markers have appeared. Returns (status, output)."""
    proc = subprocess.Popen([DOOR, "chain.txt"], cwd=scratch.dir,
                            env=door_env({"PARLIX_SPEAKER": "wav:" + scratch.path("alarm.wav")}),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        proc.stdin.write(keys)
        proc.stdin.flush()
        line = Reader(proc.stdout.fileno())
        if escape_after_markers is not None:
            line.read_until(lambda out: out.count(b"<==>") >= escape_after_markers, timeout=timeout)
            proc.stdin.write(b"\x1b")
            proc.stdin.flush()
        output = line.read_to_end(timeout=timeout)
        return proc.wait(timeout=10), output
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        proc.stdin.close()
        proc.stdout.close()


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1, "mono"
        assert w.getsampwidth() == 2, "16-bit"
        assert w.getframerate() >= 44100, "44.1 kHz or more"
        samples = array.array("h", w.readframes(w.getnframes()))
        return w.getframerate(), samples


def sounding_stretches(samples):
    """(first, end) sample ranges where the speaker sounds: a square wave is
    never 0, silence always is."""
    stretches = []
    start = None
    for i, s in enumerate(samples):
        if s != 0 and start is None:
            start = i
        elif s == 0 and start is not None:
            stretches.append((start, i))
            start = None
    if start is not None:
        stretches.append((start, len(samples)))
    return stretches


def tone_steps(samples, first, end, rate):
    """Splits one sounding stretch into its steps: [(pitch, first, end)].

    The pitch at each edge of the square wave is read from the edges within
    3 ms on either side of it and named after the nearest pitch the alarm can
    play; a run of edges with one name is a step. The few edges whose window
    spans two steps get in-between names for well under 3 ms: those belong to
    the step before."""
    edges = [i for i in range(first + 1, end) if (samples[i] > 0) != (samples[i - 1] > 0)]
    half_periods = [rate / (2 * p) for p in STEPS]
    reach = int(0.003 * rate)
    names = []
    lo = hi = 0
    for e in edges:
        while edges[lo] < e - reach:
            lo += 1
        while hi + 1 < len(edges) and edges[hi + 1] <= e + reach:
            hi += 1
        if hi == lo:
            names.append(None)
            continue
        h = (edges[hi] - edges[lo]) / (hi - lo)
        names.append(min(range(len(STEPS)), key=lambda k: abs(half_periods[k] - h)))
    runs = []  # [name, first sample, end sample]
    for e, name in zip(edges, names):
        if runs and runs[-1][0] == name:
            continue
        if runs:
            runs[-1][2] = e
        runs.append([name, e, end])
    if runs:
        runs[0][1] = first
    steps = []
    for name, a, b in runs:
        if b - a < 0.003 * rate and steps:
            steps[-1][2] = b
        elif steps and steps[-1][0] == name:
            steps[-1][2] = b
        else:
            steps.append([name, a, b])
    return [(STEPS[n] if n is not None else None, a, b) for n, a, b in steps]


def half_period(samples, first, end, rate):
    """Samples per half period inside a step, 4 ms clear of its ends: the
    least-squares slope of the wave's edges against their count, far finer
    than any one edge's whole-sample position."""
    margin = int(0.004 * rate)
    edges = [i for i in range(first + margin, end - margin)
             if (samples[i] > 0) != (samples[i - 1] > 0)]
    return statistics.linear_regression(range(len(edges)), edges).slope


class AlarmRecording(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.cleanup)

    def assert_steps(self, steps, rate, expected):
        pitches = [p for p, _, _ in steps]
        self.assertEqual(len(pitches), len(expected), "one step per tone of the alarm")
        for i, (got, want) in enumerate(zip(pitches, expected)):
            self.assertEqual(got, want, "step %d (pass %d) at the wrong pitch" % (i, i // 50 + 1))
        # The lengths are read off edges of the wave and the machine may be
        # busy: each step is held to a wide band, their middle to a narrow one.
        lengths = [(b - a) / rate for _, a, b in steps]
        for i, length in enumerate(lengths[:-1]):
            self.assertTrue(0.005 < length < 0.060, "step %d lasts %.4f s" % (i, length))
        self.assertAlmostEqual(statistics.median(lengths), 0.020, delta=0.001)

    def test_an_unanswered_alarm_plays_twenty_sweeps_and_closes_with_the_message(self):
        self.scratch.write("PARLIX.DAT", settings())
        status, output = run_alarm(self.scratch, b"why\ry\r")
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(b"why\r\n\r\n" + BLUE + b"<==>" * 20 + MAGENTA +
                                        b"\r\n\r\n" + MESSAGE + b"\r\n" + WHITE), output[-300:])

        rate, samples = read_wav(self.scratch.path("alarm.wav"))
        stretches = sounding_stretches(samples)
        self.assertEqual(len(stretches), 1, "the tone never breaks between steps or passes")
        first, end = stretches[0]
        self.assertLess(first, rate * 0.005, "the recording starts with the first tone")
        self.assertLess(len(samples) - end, rate * 0.005, "and stops when the speaker does")
        steps = tone_steps(samples, first, end, rate)
        self.assert_steps(steps, rate, ALARM)
        self.assertAlmostEqual((end - first) / rate, 20.0, delta=1.0)

        # The pitch is the timer's, 1193181 / (1193181 / f), not f itself,
        # which lies 0.07 % below it on average over a sweep. Each step's edges
        # tell its pitch to about 0.04 %; the mean over the thousand steps is
        # good to a few thousandths of a percent.
        errors = [rate / (2 * half_period(samples, a, b, rate)) / p - 1 for p, a, b in steps]
        self.assertLess(max(map(abs, errors)), 0.005)
        self.assertLess(abs(statistics.fmean(errors)), 0.0002)

    def test_a_page_with_the_fake_password_is_silent_at_the_same_pace(self):
        self.scratch.write("PARLIX.DAT", settings(real_password=b"BRIM"))
        status, output = run_alarm(self.scratch, b"why\rholt\ry\r")
        self.assertEqual(status, 0)
        self.assertIn(b"Enter Password\r\n", output)
        self.assertTrue(output.endswith(BLUE + b"<==>" * 20 + MAGENTA + b"\r\n\r\n" + MESSAGE +
                                        b"\r\n" + WHITE), output[-300:])
        rate, samples = read_wav(self.scratch.path("alarm.wav"))
        self.assertEqual(sounding_stretches(samples), [])
        self.assertAlmostEqual(len(samples) / rate, 20.0, delta=1.0)

    def test_escape_silences_the_rest_of_the_alarm_which_still_runs_out(self):
        self.scratch.write("PARLIX.DAT", settings())
        status, output = run_alarm(self.scratch, b"why\ry\r", escape_after_markers=3)
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(BLUE + b"<==>" * 20 + MAGENTA + b"\r\n\r\n" + MESSAGE +
                                        b"\r\n" + WHITE), output[-300:])

        rate, samples = read_wav(self.scratch.path("alarm.wav"))
        stretches = sounding_stretches(samples)
        self.assertEqual(len(stretches), 1, "no tone after ESC")
        first, end = stretches[0]
        steps = tone_steps(samples, first, end, rate)
        # ESC went out once the third pass had begun; the tone stops at the
        # key test after the step it reached.
        self.assertGreaterEqual(len(steps), 100)
        self.assertLess(len(steps), 400)
        self.assert_steps(steps, rate, ALARM[:len(steps)])
        self.assertGreater((len(samples) - end) / rate, 10.0, "silence to the alarm's end")
        self.assertAlmostEqual(len(samples) / rate, 20.0, delta=1.0)


if __name__ == "__main__":
    unittest.main()
