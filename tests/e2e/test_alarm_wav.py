"""The page alarm through the real door, heard through PARLIX_SPEAKER=wav:FILE.

Each test runs one whole alarm through pipes, with the caller's line held
open, and then reads the recording back: where the tone sounds and at which
pitch, step by step. The door runs on a clock ten times as fast (SPED_UP), so
an alarm takes two seconds; the recording is timed on that clock and holds
the twenty seconds all the same. The pace on the real clock is
test_alarm_pace's and bench/alarm.py's."""

import array
import statistics
import subprocess
import unittest
import wave

import screens
from door import DOOR, SPED_UP, SPEED, Reader, Scratch, door_env

PIT_HZ = 1193181
STEPS = [PIT_HZ / (PIT_HZ // f) for f in range(1000, 2000, 20)]  # what the timer really plays
ALARM = STEPS * 20

BLUE = screens.BLUE
MAGENTA = screens.MAGENTA
WHITE = screens.WHITE
MESSAGE = b"Nobody answered."


def settings(real_password=b"", fake_password=b"MOSS"):
    """PARLIX.DAT with the window 0-0 (always after hours) and these passwords;
    an empty real password switches the gate off."""
    return screens.settings(real=real_password, fake=fake_password, message=MESSAGE)


def run_alarm(scratch, keys, escape_after_markers=None, timeout=90, prefix=SPED_UP):
    """Runs a request through pipes, on the sped-up clock unless `prefix` says
    otherwise. The input stays open (its end would count as a key) until the
    door ends. With `escape_after_markers`, sends ESC once that many markers
    have appeared. Returns (status, output)."""
    proc = subprocess.Popen(list(prefix) + [DOOR, "chain.txt"], cwd=scratch.dir,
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
    margin = int(0.004 * rate)  # assert_pitches allows for it
    edges = [i for i in range(first + margin, end - margin)
             if (samples[i] > 0) != (samples[i - 1] > 0)]
    return statistics.linear_regression(range(len(edges)), edges).slope


STEP = 0.020  # seconds per step


def assert_pitches(case, samples, steps, rate):
    """Each step at the timer's pitch, 1193181 / (1193181 / f), not f itself,
    which lies 0.07 % below it on average over a sweep. The wave's edges
    fall on whole samples, so a step's edges tell its pitch to within a
    sample or two over the stretch measured (up to 0.3 % for a whole step,
    whose stretch is 12 ms; more for a step a stall of the machine cut
    short, see assert_steps): each step is held to three samples over its
    stretch, and never to less than 0.5 %. The quantisation averages out over
    the thousand steps, whose mean is good to a few thousandths of a
    percent. A step shorter than 12 ms is too short to measure; on a
    starved machine, whose stalls weigh ten times as much on a sped-up
    clock, as many as one in five steps were, so at least half must be
    measurable."""
    margin = int(0.004 * rate)  # as half_period leaves out
    measurable = [(p, a, b) for p, a, b in steps if b - a >= 0.012 * rate]
    case.assertGreater(len(measurable), len(steps) / 2)
    errors = []
    for p, a, b in measurable:
        error = rate / (2 * half_period(samples, a, b, rate)) / p - 1
        allowed = max(0.005, 3 / (b - a - 2 * margin))
        case.assertLess(abs(error), allowed,
                        "the %.0f Hz step at sample %d, %.1f ms long" % (p, a, (b - a) / rate * 1000))
        errors.append(error)
    case.assertLess(abs(statistics.fmean(errors)), 0.0002)


def assert_steps(case, steps, rate, expected, whole=True):
    """Holds the recorded steps to the alarm's: every pitch in its order, and
    with `whole` all of `expected` to its last step.

    Each pause ends at its deadline on the door's clock, a whole number of
    steps after the first tone, or later when the machine stalls, never
    earlier (a fresh start after a long stall only moves the deadlines
    later). A late step is cut short by the next one, and the steps whose
    whole time a stall covered pass in no time and leave no sound: so a step
    may be missing from the recording, but the step heard after the gap
    never begins before its own deadline, however the stalls before it fell.
    A step played early, a pitch out of order or a step too many fails.
    Returns how many of the alarm's steps the recording went through."""
    origin = steps[0][1] if steps else 0
    at = 0
    for i, (pitch, first, end) in enumerate(steps):
        case.assertLess(at, len(expected), "step %d is one too many" % i)
        if pitch != expected[at]:
            case.assertGreater(i, 0, "the first step at the wrong pitch")
            later = [k for k in range(at, len(expected)) if expected[k] == pitch]
            case.assertTrue(later, "step %d at a pitch the alarm does not play next" % i)
            missed = later[0] - at
            at += missed
            begun = (first - origin) / rate
            case.assertGreater(begun, at * STEP - 0.005,
                               "step %d (pass %d) began at %.3f s, before its time, after %d steps missing"
                               % (at, at // 50 + 1, begun, missed))
        at += 1
    if whole and at < len(expected):
        missed = len(expected) - at
        _, _, end = steps[-1]
        case.assertGreater((end - origin) / rate, len(expected) * STEP - 0.005,
                           "the alarm stopped %d steps short" % missed)
        at += missed
    return at


def assert_lasts_an_alarm(case, seconds, at_least=19.95, at_most=24.0):
    """An alarm's twenty seconds on the door's clock: never less, as each
    pause ends at its deadline, and not much more, allowing for the fresh
    starts after stalls of the machine (a tenth of a second of the door's
    clock each). Seen from outside, `at_least` allows for the time it takes
    to see the start."""
    case.assertGreater(seconds, at_least)
    case.assertLess(seconds, at_most)


# On the sped-up clock a stall of ten milliseconds is a fresh start: a busy
# machine may add a few seconds. Twenty-millisecond steps are the real-time
# test's to check.
SPED_UP_AT_MOST = 30.0
# And the moments between a tone and the next call are ten times as long.
EDGE = 0.005 * SPEED


class AlarmRecording(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.cleanup)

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
        self.assertLess(first, rate * EDGE, "the recording starts with the first tone")
        self.assertLess(len(samples) - end, rate * EDGE, "and stops when the speaker does")
        steps = tone_steps(samples, first, end, rate)
        assert_steps(self, steps, rate, ALARM)
        assert_lasts_an_alarm(self, (end - first) / rate, at_most=SPED_UP_AT_MOST)

        assert_pitches(self, samples, steps, rate)

    def test_a_page_with_the_fake_password_is_silent_at_the_same_pace(self):
        self.scratch.write("PARLIX.DAT", settings(real_password=b"OPAL"))
        status, output = run_alarm(self.scratch, b"why\rmoss\ry\r")
        self.assertEqual(status, 0)
        self.assertIn(b"Enter Password\r\n", output)
        self.assertTrue(output.endswith(BLUE + b"<==>" * 20 + MAGENTA + b"\r\n\r\n" + MESSAGE +
                                        b"\r\n" + WHITE), output[-300:])
        rate, samples = read_wav(self.scratch.path("alarm.wav"))
        self.assertEqual(sounding_stretches(samples), [])
        assert_lasts_an_alarm(self, len(samples) / rate, at_most=SPED_UP_AT_MOST)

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
        reached = assert_steps(self, steps, rate, ALARM, whole=False)
        self.assertGreaterEqual(reached, 100)
        self.assertLess(reached, 400)
        self.assertGreater((len(samples) - end) / rate, 10.0, "silence to the alarm's end")
        assert_lasts_an_alarm(self, len(samples) / rate, at_most=SPED_UP_AT_MOST)


if __name__ == "__main__":
    unittest.main()
