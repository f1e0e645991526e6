"""The page alarm through the real door on a sound card, PARLIX_SPEAKER=alsa.

No sound hardware is needed: every run gets an ALSA configuration of its own
(ALSA_CONFIG_PATH, in place of the system's) whose default device is ALSA's
`file` plugin over its `null` device, so what the door plays is recorded as
raw 16-bit samples and read back with the analysis of the WAV recordings.
The runs of a test go side by side, each an alarm of about twenty seconds.
They run on the wall clock: ALSA's null device takes the samples at the
wall clock's pace, which a sped-up door (SPED_UP) would outrun. Each test is
a CTest test of its own, so the three run side by side too."""

import array
import os
import resource
import select
import signal
import subprocess
import sys
import time
import unittest

import test_alarm_wav as wav
from door import DOOR, Scratch, door_env
from screens import FAKE_PASSWORD as FAKE, REAL_PASSWORD as REAL

RATE = 48000  # the door's stream: mono, 16 bits in the machine's order
ENDING = wav.BLUE + b"<==>" * 20 + wav.MAGENTA + b"\r\n\r\n" + wav.MESSAGE + b"\r\n" + wav.WHITE
PC_SPEAKER = "/dev/input/by-path/platform-pcspkr-event-spkr"
LATE_WAKE_LIB = os.environ.get(
    "PARLIX_LATE_WAKE_LIB", os.path.join(os.path.dirname(DOOR), "tests", "libparlix_late_wake.so"))


def recording_config(path):
    return ('pcm.!default {\n    type file\n    slave.pcm { type null }\n'
            '    file "%s"\n    format "raw"\n}\n' % path)


class Run:
    """One door on pipes with a scratch folder and an ALSA configuration of
    its own. The input stays open (its end would count as a key) until the
    door ends. Once `after_markers` markers have appeared, `action` "escape"
    sends ESC, "close" closes the input and "sighup" sends the hang-up
    signal."""

    def __init__(self, speaker="alsa", config=None, password=None, action=None,
                 after_markers=None, limit_bytes=None, env=None):
        self.scratch = Scratch()
        self.recording = self.scratch.path("alarm.raw")
        self.scratch.write("PARLIX.DAT", wav.settings(real_password=REAL, fake_password=FAKE)
                           if password else wav.settings(real_password=b""))
        self.keys = b"why\r" + password + b"\ry\r" if password else b"why\ry\r"
        self.scratch.write("asound.conf", (config or recording_config(self.recording)).encode())
        self.env = {"PARLIX_SPEAKER": speaker, "ALSA_CONFIG_PATH": self.scratch.path("asound.conf")}
        self.env.update(env or {})
        self.action, self.after_markers = action, after_markers
        self.limit_bytes = limit_bytes
        self.output = b""
        self.first_marker = self.acted = self.ended = None

    def _limits(self):
        # A recording that may grow only so far: the device fails in the
        # middle of the alarm, as a card that is pulled out would.
        if self.limit_bytes is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.limit_bytes, self.limit_bytes))

    def start(self):
        # A session of its own: no controlling terminal, so no console to sound.
        with open(self.scratch.path("stderr"), "wb") as errors:
            self.proc = subprocess.Popen([DOOR, "chain.txt"], cwd=self.scratch.dir,
                                         env=door_env(self.env), stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=errors,
                                         start_new_session=True, preexec_fn=self._limits)
        self.started = time.monotonic()
        self.proc.stdin.write(self.keys)
        self.proc.stdin.flush()

    def take(self, chunk):
        self.output += chunk
        markers = self.output.count(b"<==>")
        if markers and self.first_marker is None:
            self.first_marker = time.monotonic()
        if self.action and self.acted is None and markers >= self.after_markers:
            self.acted = time.monotonic()
            if self.action == "escape":
                self.proc.stdin.write(b"\x1b")
                self.proc.stdin.flush()
            elif self.action == "close":
                self.proc.stdin.close()
            else:
                self.proc.send_signal(signal.SIGHUP)

    def finish(self):
        _, status, usage = os.wait4(self.proc.pid, 0)
        self.ended = time.monotonic()
        self.status = os.waitstatus_to_exitcode(status)
        self.cpu = usage.ru_utime + usage.ru_stime
        if not self.proc.stdin.closed:
            self.proc.stdin.close()
        self.proc.stdout.close()

    def samples(self):
        if not os.path.exists(self.recording):
            raise AssertionError("nothing was recorded: is libasound2 installed?")
        with open(self.recording, "rb") as f:
            return array.array("h", f.read())

    def cleanup(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.scratch.cleanup()


def run_side_by_side(case, runs, timeout=90):
    for run in runs:
        case.addCleanup(run.cleanup)
        run.start()
    running = {run.proc.stdout.fileno(): run for run in runs}
    deadline = time.monotonic() + timeout
    while running:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("an alarm did not end: %r" % [r.output[-100:] for r in running.values()])
        ready, _, _ = select.select(list(running), [], [], left)
        for fd in ready:
            chunk = os.read(fd, 4096)
            if chunk:
                running[fd].take(chunk)
            else:
                running.pop(fd).finish()


class AlarmOnTheSoundCard(unittest.TestCase):
    def assert_ran_its_course(self, run):
        self.assertEqual(run.status, 0, run.output[-200:])
        self.assertTrue(run.output.endswith(ENDING), run.output[-200:])
        # On the wall clock, from the first marker the test saw.
        wav.assert_lasts_an_alarm(self, run.ended - run.first_marker, at_least=18.5)

    def test_the_whole_sweep_is_recorded_step_by_step_by_alsa_and_by_auto(self):
        # auto takes the sound card where there is no PC speaker to sound.
        runs = [Run("alsa"), Run("alsa:default")]
        if not os.path.exists(PC_SPEAKER):
            runs.append(Run("auto"))
        # A writer held up for five steps as the alarm begins still plays
        # each of them, at its own moment in the stream.
        runs.append(Run("alsa", env={"LD_PRELOAD": LATE_WAKE_LIB, "PARLIX_LATE_WAKE_MS": "100"}))
        run_side_by_side(self, runs)
        for run in runs:
            with self.subTest(speaker=run.env["PARLIX_SPEAKER"], late=run.env.get("PARLIX_LATE_WAKE_MS")):
                self.assert_ran_its_course(run)
                print("\n%s: alarm %.3f s wall, %.3f s CPU" % (
                    run.env["PARLIX_SPEAKER"], run.ended - run.first_marker, run.cpu),
                    file=sys.stderr)
                samples = run.samples()
                stretches = wav.sounding_stretches(samples)
                self.assertEqual(len(stretches), 1, "the tone never breaks between steps or passes")
                first, end = stretches[0]
                self.assertLess(first, RATE * 0.020, "the stream starts with the first tone")
                self.assertLess(len(samples) - end, RATE * 0.020, "and stops with the alarm")
                steps = wav.tone_steps(samples, first, end, RATE)
                wav.assert_steps(self, steps, RATE, wav.ALARM)
                wav.assert_lasts_an_alarm(self, (end - first) / RATE)
                # The timer's pitch, to the WAV recording's precision.
                wav.assert_pitches(self, samples, steps, RATE)

    def test_escape_and_a_hang_up_silence_the_card_at_once(self):
        escape = Run(action="escape", after_markers=3)
        closed = Run(action="close", after_markers=5)
        sighup = Run(action="sighup", after_markers=5)
        run_side_by_side(self, [escape, closed, sighup])

        self.assert_ran_its_course(escape)
        samples = escape.samples()
        stretches = wav.sounding_stretches(samples)
        self.assertEqual(len(stretches), 1, "no tone after ESC")
        first, end = stretches[0]
        steps = wav.tone_steps(samples, first, end, RATE)
        reached = wav.assert_steps(self, steps, RATE, wav.ALARM, whole=False)
        self.assertGreaterEqual(reached, 100)
        self.assertLess(reached, 400)
        self.assertGreater((len(samples) - end) / RATE, 10.0, "silence to the alarm's end")

        for run in (closed, sighup):
            with self.subTest(hang_up=run.action):
                self.assertEqual(run.status, 0)
                self.assertNotIn(wav.MESSAGE, run.output)
                self.assertLess(run.ended - run.acted, 1.0, "the door ends at once")
                samples = run.samples()
                stretches = wav.sounding_stretches(samples)
                self.assertEqual(len(stretches), 1)
                first, end = stretches[0]
                heard = (end - first) / RATE
                # The tone sounds until the line drops, and no longer. The
                # test sees the first marker a moment after the tone begins,
                # later still when the machine starves it, so the tone may be
                # heard longer than the test counts, by as much as "at once"
                # allows; the recording's end checks the rest.
                counted = run.acted - run.first_marker
                self.assertGreater(heard, counted - 0.1)
                self.assertLess(heard, counted + 1.0)
                self.assertLess((len(samples) - end) / RATE, 0.05)
                steps = wav.tone_steps(samples, first, end, RATE)
                wav.assert_steps(self, steps[:-1], RATE, wav.ALARM, whole=False)

    def test_pages_that_cannot_sound_run_their_course_in_silence(self):
        missing_library = Run()
        cases = {
            "fake password": Run(password=FAKE),
            "no such device": Run("alsa:no_such_device"),
            "no such plugin": Run(config="pcm.!default { type no_such_plugin }\n"),
            "no libasound": missing_library,
            "fails in the middle": Run(limit_bytes=RATE * 2),
        }
        # A libasound.so.2 that cannot be loaded, found before the real one.
        missing_library.scratch.write("libasound.so.2", b"")
        missing_library.env["LD_LIBRARY_PATH"] = missing_library.scratch.dir
        run_side_by_side(self, list(cases.values()))
        for name, run in cases.items():
            with self.subTest(name):
                self.assert_ran_its_course(run)
                self.assertLess(run.cpu, 1.0, "no busy wait on a device that failed")
                # Standard error may be the caller's line too: ALSA's own
                # complaints stay off it.
                self.assertEqual(run.scratch.read("stderr"), b"")
                if name == "fails in the middle":
                    self.assertEqual(os.path.getsize(run.recording), RATE * 2)
                else:
                    self.assertFalse(os.path.exists(run.recording), "nothing was played")


if __name__ == "__main__":
    unittest.main()
