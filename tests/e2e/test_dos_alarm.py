"""PARLIX.COM paging in DOSBox with the console as standard input, the way a
sysop tries it locally: the keys are typed ahead into the BIOS keyboard
buffer, the speaker is recorded, and its bits are read back after each run.

Skipped only when DOSBox is not installed; PARLIX.COM and KEYSTUFF.COM are
then expected in PARLIX_BUILD_DIR."""

import os
import statistics
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "dos"))

import dosbox  # noqa: E402
import speaker  # noqa: E402
from door import DOOR, Scratch, door_env, drop_file, run_pipe  # noqa: E402
from screens import FAKE_PASSWORD, MARKER, NO_ANSWER, REAL_PASSWORD, WHITE  # noqa: E402

BUILD_DIR = os.environ.get("PARLIX_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PARLIX_COM = os.path.join(BUILD_DIR, "PARLIX.COM")
KEYSTUFF_COM = os.path.join(BUILD_DIR, "KEYSTUFF.COM")


# The first run's settings ask every caller for the password: the real one
# pages with sound, the fake one silently.
REAL = "hi^M%s^My^M" % REAL_PASSWORD.decode()
FAKE = "hi^M%s^My^M" % FAKE_PASSWORD.decode()


def keys_as_bytes(typed):
    """KEYSTUFF's ^X notation as the bytes the Linux door would read."""
    out, i = bytearray(), 0
    while i < len(typed):
        if typed[i] == "^":
            out.append(ord(typed[i + 1]) & 0x1F)
            i += 2
        else:
            out.append(ord(typed[i]))
            i += 1
    return bytes(out)


def run_silent(cwd, env):
    """Runs the door on a line that stays open and sends nothing; returns
    its status and output once it ends by itself."""
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.run([DOOR], stdin=read_end, stdout=subprocess.PIPE, cwd=cwd, env=door_env(env),
                              timeout=60)
    finally:
        os.close(read_end)
        os.close(write_end)
    return proc.returncode, proc.stdout


class Console:
    """Requests run at DOSBox's console, one folder each."""

    def __init__(self, test):
        for program in (PARLIX_COM, KEYSTUFF_COM):
            test.assertTrue(os.path.exists(program), "no %s in %s (configure with -DPARLIX_DOS=ON to see "
                            "why it was not built)" % (os.path.basename(program), BUILD_DIR))
        self.drive = dosbox.Drive()
        test.addCleanup(self.drive.cleanup)
        self.drive.install(PARLIX_COM)
        self.drive.install(KEYSTUFF_COM)

    def request(self, folder, typed, setup=()):
        """Types `typed` ahead, runs PARLIX.COM with only its output
        redirected, then records whether it left the speaker on."""
        prefix = "C:\\%s\\" % folder
        self.drive.write("CHAIN.TXT", drop_file(prefix, log_dir=prefix, data_dir=prefix).encode(), folder)
        typing = ["C:\\KEYSTUFF.COM " + typed] if typed else []
        self.drive.run_in(folder, *setup, *typing, "C:\\PARLIX.COM > OUT.TXT")
        self.drive.run_in(folder, "C:\\KEYSTUFF.COM", status="SPEAKER.TXT")

    def output(self, folder):
        return self.drive.read("OUT.TXT", folder)


@unittest.skipUnless(dosbox.available(), "dosbox is not installed")
class AlarmAtTheConsole(unittest.TestCase):
    def test_unanswered_alarm_sweeps_twenty_times_and_a_fake_page_is_silent(self):
        # The two pages run side by side, each in a DOSBox of its own with
        # its speaker recorded.
        consoles, recordings = {}, {}
        for folder, typed in (("REAL", REAL), ("FAKE", FAKE)):
            consoles[folder] = Console(self)
            consoles[folder].request(folder, typed)
            recordings[folder] = tempfile.NamedTemporaryFile(prefix="parlix-speaker-", suffix=".raw")
            self.addCleanup(recordings[folder].close)
        # DOSBox loses the last moments of sound when it quits: a request
        # that waits out a short idle limit keeps it recording past the
        # alarm's end.
        consoles["REAL"].request("TAIL", "", ["SET PARLIX_IDLE_SECONDS=2"])
        failures = []

        def start(folder):
            try:
                consoles[folder].drive.start(audio=recordings[folder].name, timeout=150)
            except AssertionError as e:
                failures.append(e)

        threads = [threading.Thread(target=start, args=(folder,)) for folder in consoles]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if failures:
            raise failures[0]

        for folder, console in consoles.items():
            with self.subTest(folder):
                output = console.output(folder)
                self.assertTrue(output.endswith(MARKER * 20 + NO_ANSWER), output[-200:])
                self.assertEqual(console.drive.status(folder), 0)
                self.assertEqual(console.drive.status(folder, "SPEAKER.TXT"), 0, "speaker left on")

        self.assertEqual(speaker.tones(speaker.rising_edges(speaker.load(recordings["FAKE"].name))), [],
                         "the fake page is silent")
        edges = speaker.rising_edges(speaker.load(recordings["REAL"].name))
        stretches = speaker.tones(edges)
        # One stretch of tone, unbroken.
        self.assertEqual(len(stretches), 1, [(s[0], s[-1]) for s in stretches])
        tone = stretches[0]
        # DOSBox plays the emulated speaker to the recording at the pace of
        # the wall clock: when the machine starves it, its mixer drops or
        # stretches a few milliseconds of sound to catch up, which moves a
        # sweep's start, shortens a sweep and plays its steps off key. The
        # twenty sweeps are counted exactly on the door's own clock, by its
        # markers above; the recording's pitches are judged on the sweeps
        # the mixer left whole, which last the typical sweep's time to within
        # 6 ms (DOSBox's second is about 0.5 % short), and most sweeps are
        # left whole even on a busy machine.
        self.assertAlmostEqual(tone[-1] - tone[0], 20.0, delta=3.0)
        starts = speaker.sweep_starts(tone)
        self.assertIn(len(starts), (19, 20, 21), "sweeps heard")
        lengths = [b - a for a, b in zip(starts, starts[1:] + [tone[-1]])]
        # DOSBox brings its speaker channel in a little late (up to one mixer
        # block, 32 ms) and loses the last moments: the first and the last
        # sweep are not judged.
        typical = statistics.median(lengths)
        self.assertAlmostEqual(typical, 1.0, delta=0.015)
        whole = [(start, length) for start, length in zip(starts[1:-1], lengths[1:-1])
                 if abs(length - typical) < 0.006]
        self.assertGreaterEqual(len(whole), 10, "sweeps of a second: %s" % ["%.3f" % n for n in lengths])
        wanted = [speaker.sounded(hertz) for hertz in range(1000, 2000, 20)]
        off_key = []
        for start, length in whole:
            with self.subTest(sweep_at="%.3f s" % (start - tone[0])):
                measured = speaker.step_frequencies(tone, start, step=length / 50)
                errors = []
                for k, (got, want) in enumerate(zip(measured, wanted)):
                    self.assertIsNotNone(got, "no tone at step %d" % k)
                    # A starved mixer may bend a step within a whole sweep.
                    self.assertLess(abs(got - want) / want, 0.05, "step %d: %.0f Hz, not %.0f" % (k, got, want))
                    errors.append(abs(got - want) / want)
                if statistics.median(errors) >= 0.01:
                    off_key.append("%.3f s: %.2f %%" % (start - tone[0], 100 * statistics.median(errors)))
        # A sweep as a whole is on key: a step of 20 Hz off is 1 to 2 %, for
        # every step of every sweep. A mixer starved for a second or two may
        # bend a sweep it left whole to just over 1 %; the door's pitches are
        # the same in every sweep, so most sweeps are judged on key.
        self.assertLess(2 * len(off_key), len(whole), "sweeps off key: %s" % off_key)

    def test_keys_typed_ahead_at_the_console_act_as_on_linux(self):
        # A key typed ahead is seen at the alarm's first step: Ctrl-C arrives
        # as a key like any other and ends the program; ESC only silences, so
        # the key after it ends it. With no key at all the idle limit ends
        # the wait at the reason prompt.
        # With PARLIX_PAUSE the "Aborted." screen is held: for a second, or
        # (the door would not end in time otherwise) until the key after it.
        aborted = "hi^M%s^Mn^M" % REAL_PASSWORD.decode()
        cases = [("CTRLC", REAL + "^C"), ("ESCKEY", REAL + "^[x"), ("IDLE", ""), ("HELD", aborted),
                 ("HELDKEY", aborted + "x")]
        # The idle limit is written as the grammar allows it: " +01" is 1 s on
        # both builds.
        settings = {"IDLE": (" +01", ""), "HELD": ("", "1"), "HELDKEY": ("", "600")}
        console = Console(self)
        for folder, typed in cases:
            idle, pause = settings.get(folder, ("", ""))
            console.request(folder, typed, ["SET PARLIX_IDLE_SECONDS=" + idle, "SET PARLIX_PAUSE=" + pause])
        # ESC [ at the alarm and nothing after it: the sweep runs its course
        # instead of waiting, with the speaker on, for the rest of a sequence.
        console.request("HALFSEQ", REAL + "^[[", ["SET PARLIX_IDLE_SECONDS=5", "SET PARLIX_PAUSE="])
        console.drive.start(timeout=150)

        with self.subTest("HALFSEQ"):
            self.assertTrue(console.output("HALFSEQ").endswith(MARKER * 20 + NO_ANSWER),
                            console.output("HALFSEQ")[-200:])
            self.assertEqual(console.drive.status("HALFSEQ"), 0)
            self.assertEqual(console.drive.status("HALFSEQ", "SPEAKER.TXT"), 0, "speaker left on")

        for folder, typed in cases:
            with self.subTest(folder):
                scratch = Scratch()
                self.addCleanup(scratch.cleanup)
                if folder == "IDLE":
                    # A pipe's end is a hang-up: the Linux door's line is a
                    # pipe held open and silent, as the console is.
                    status, linux = run_silent(scratch.dir, {"PARLIX_IDLE_SECONDS": settings[folder][0]})
                    self.assertTrue(linux.endswith(b"\r\nNo key for 1 second: goodbye.\r\n" + WHITE), linux[-80:])
                else:
                    status, linux = run_pipe([], keys_as_bytes(typed), scratch.dir)
                dos = console.output(folder)
                self.assertEqual(dos, linux)
                self.assertTrue(dos.endswith(WHITE))
                self.assertNotIn(NO_ANSWER, dos)
                self.assertEqual(console.drive.status(folder), status)
                self.assertEqual(console.drive.status(folder, "SPEAKER.TXT"), 0, "speaker left on")


if __name__ == "__main__":
    unittest.main()
