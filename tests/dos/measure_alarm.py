"""Measures PARLIX.COM's alarm in DOSBox from a recording of the emulated
speaker and prints the figures: how long the twenty sweeps last, how long
each sweep is, and how far the steps' pitches are from the divisors'.

    python3 tests/dos/measure_alarm.py [build folder]"""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import dosbox  # noqa: E402
import speaker  # noqa: E402
from door import drop_file  # noqa: E402
from screens import FAKE_PASSWORD, REAL_PASSWORD  # noqa: E402


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "build")
    drive = dosbox.Drive()
    try:
        drive.install(os.path.join(build, "PARLIX.COM"))
        drive.install(os.path.join(build, "KEYSTUFF.COM"))
        # A silent page after the real one keeps DOSBox running while the
        # end of the real one is still being recorded.
        for folder, password in (("REAL", REAL_PASSWORD.decode()), ("FAKE", FAKE_PASSWORD.decode())):
            prefix = "C:\\%s\\" % folder
            drive.write("CHAIN.TXT", drop_file(prefix, log_dir=prefix, data_dir=prefix).encode(), folder)
            drive.run_in(folder, "C:\\KEYSTUFF.COM hi^M%s^My^M" % password, "C:\\PARLIX.COM > OUT.TXT")
        with tempfile.NamedTemporaryFile(suffix=".raw") as recording:
            drive.start(audio=recording.name, timeout=150)
            edges = speaker.rising_edges(speaker.load(recording.name))
    finally:
        drive.cleanup()

    stretches = speaker.tones(edges)
    tone = max(stretches, key=len)
    starts = speaker.sweep_starts(tone)
    lengths = [b - a for a, b in zip(starts, starts[1:])]
    print("stretches of tone: %d" % len(stretches))
    print("alarm, first to last edge: %.3f s (from 20 x 50 x 20 ms = 20 s)" % (tone[-1] - tone[0]))
    print("sweeps: %d; 2nd to 19th: mean %.4f s, min %.4f s, max %.4f s"
          % (len(starts), statistics.mean(lengths[1:]), min(lengths[1:]), max(lengths[1:])))
    print("first sweep (DOSBox starts its speaker channel late): %.4f s" % lengths[0])
    deviations = []
    for start, length in zip(starts[1:], lengths[1:]):
        for got, hertz in zip(speaker.step_frequencies(tone, start, step=length / 50), range(1000, 2000, 20)):
            if got:
                deviations.append((got - speaker.sounded(hertz)) / speaker.sounded(hertz) * 100)
    print("step pitch against the divisor's: mean %+.2f %%, from %+.2f %% to %+.2f %%"
          % (statistics.mean(deviations), min(deviations), max(deviations)))


if __name__ == "__main__":
    main()
