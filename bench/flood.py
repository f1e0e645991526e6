#!/usr/bin/env python3
"""Measures a page alarm while the caller floods the line.

Runs the real door as a host would (on a pipe, or on a socket it is handed
with --socket), answers the reason and the confirmation, and then offers,
for as long as the door runs, a flood of bytes that are no keys at a set
rate (2 MB/s unless told): telnet's IAC NOP, the body of an IAC SB with no
SE, and ESC [ with endless digits, beside an alarm with no flood at all.
The speaker is recorded (PARLIX_SPEAKER=wav:) and read back on the door's
own clock. For each it prints the alarm's wall time (from the first marker
to the end), how long the recorded tone lasted, how many steps it played
and how long they took (median, and the share within 5 ms of 20 ms), the
door's CPU time, and how many bytes the line took (the door's reads and
what the pipe or socket holds). An alarm still running --timeout seconds
after its first marker is stopped and said so.

    bench/flood.py [--door PATH] [--rate BYTES_A_SECOND] [--runs N] [--timeout SECONDS]

Run by hand on an idle machine: every alarm should last 20.0 s, in 1000
steps of 20 ms, flood or no flood.
"""

import argparse
import os
import resource
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

STEP = 0.020


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(kind, rate, flooding, timeout):
    import door
    import flood
    import test_alarm_wav as wav
    from screens import NO_ANSWER, OPEN_GATE

    with tempfile.TemporaryDirectory(prefix="parlix-bench-") as folder:
        board = door.Scratch()
        try:
            board.write("PARLIX.DAT", OPEN_GATE)
            recording = os.path.join(folder, "alarm.wav")
            keys = b"bench\ry\r"
            cpu_before = children_cpu()
            d = flood.FloodedDoor(kind, board.dir, keys, env={"PARLIX_SPEAKER": "wav:" + recording},
                                  rate=rate, most=flood.MOST if flooding else len(keys))
            try:
                d.read_until(b"<==>", timeout=60)
                first_marker = time.monotonic()
                status, output = d.finish(timeout=timeout)
                alarm = time.monotonic() - first_marker
            except AssertionError:
                return None  # it did not end in time
            finally:
                d.close()
            cpu = children_cpu() - cpu_before
            ran_out = output.endswith(b"<==>" * 20 + NO_ANSWER)
            rate_hz, samples = wav.read_wav(recording)
            stretches = wav.sounding_stretches(samples)
            if len(stretches) != 1:
                return dict(status=status, ran_out=ran_out, alarm=alarm, cpu=cpu, taken=d.sent,
                            heard=None, steps=0, median=None, steady=None)
            first, end = stretches[0]
            steps = wav.tone_steps(samples, first, end, rate_hz)
            lengths = [(b - a) / rate_hz for _, a, b in steps]
            steady = sum(1 for length in lengths if abs(length - STEP) < 0.005) / len(lengths)
            return dict(status=status, ran_out=ran_out, alarm=alarm, cpu=cpu, taken=d.sent,
                        heard=(end - first) / rate_hz, steps=len(steps), median=statistics.median(lengths),
                        steady=steady)
        finally:
            board.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--door", default=os.environ.get("PARLIX", os.path.join(HERE, "..", "build", "parlix")))
    parser.add_argument("--rate", type=int, default=2_000_000, help="bytes a second offered (2 MB/s)")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60, help="seconds an alarm may take before it is stopped")
    args = parser.parse_args()
    os.environ["PARLIX"] = os.path.abspath(args.door)
    if not os.access(os.environ["PARLIX"], os.X_OK):
        sys.exit("no door at %s: build it first, or give --door" % os.environ["PARLIX"])
    import flood

    cases = [("no flood", flood.KINDS[0], False)] + [(kind.name, kind, True) for kind in flood.KINDS]
    print("door %s, flood offered at %d bytes/s" % (os.environ["PARLIX"], args.rate))
    print("%-36s %8s %8s %6s %9s %7s %7s %10s  %s" % ("flood", "alarm s", "tone s", "steps", "median ms",
                                                      "steady", "cpu s", "line took", "ended"), flush=True)
    for _ in range(args.runs):
        for name, kind, flooding in cases:
            r = run_once(kind, args.rate, flooding, args.timeout)
            if r is None:
                print("%-36s did not end within %g s of its first marker: stopped" % (name, args.timeout),
                      flush=True)
                continue
            print("%-36s %8.3f %8s %6d %9s %6s %7.3f %10d  %s" % (
                name, r["alarm"], "%.3f" % r["heard"] if r["heard"] else "-", r["steps"],
                "%.2f" % (1000 * r["median"]) if r["median"] else "-",
                "%.1f%%" % (100 * r["steady"]) if r["steady"] is not None else "-", r["cpu"], r["taken"],
                "ran out, status %d" % r["status"] if r["ran_out"] else "NOT run out, status %s" % r["status"]),
                flush=True)


if __name__ == "__main__":
    main()
