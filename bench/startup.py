#!/usr/bin/env python3
"""Measures what starting the door costs a host.

Runs the real door to its reason prompt and the end of its input (standard
input is an empty pipe, so it shows the banner, meets the end of input and
ends as after a hang-up) and /bin/true, alternately, many times each, on a
scratch folder whose PARLIX.DAT already exists. Prints the median wall time
of each, their ratio, the door's peak resident set size, and the shared
libraries the door loads.

    bench/startup.py [--door PATH]... [--runs N]

Several --door options compare builds in the same run: each round runs
/bin/true and every door once, in a fresh random order, so that a busy
moment of the machine or the order of the runs favours none of them.

Run by hand on an idle machine; the door should start within 1.15 times
/bin/true. The peak RSS, most of it pages of the C library that every
program shares, is for comparing builds.
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def drop_file(folder):
    lines = ["1", "BENCH", "Bench Mark"] + ["0"] * 7 + ["20", "0", "0", "1", "0", "0",
                                                       folder + "/", folder + "/", "SYSOP.LOG"]
    return "\r\n".join(lines) + "\r\n"


def timed(argv, cwd, env):
    """Wall seconds and exit status of one run with an empty standard input."""
    start = time.perf_counter()
    status = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.perf_counter() - start, status


def peak_rss_at_prompt(door, cwd, env):
    """The door's peak resident set (KiB) once it waits at the reason prompt.

    Read from /proc while it waits, since the kernel's figure for a finished
    child also counts the memory of the process that forked it before exec."""
    proc = subprocess.Popen([door], cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seen = b""
    while b"reason for this chat" not in seen:
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            sys.exit("the door ended before its reason prompt")
        seen += chunk
    with open("/proc/%d/status" % proc.pid) as f:
        peak = int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))
    proc.stdin.close()
    proc.stdout.close()
    proc.wait()
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--door", action="append",
                        help="the door to measure (again for more; default build/parlix)")
    parser.add_argument("--runs", type=int, default=300)
    args = parser.parse_args()
    doors = [os.path.abspath(d) for d in (args.door or [os.path.join(HERE, "..", "build", "parlix")])]
    env = dict(os.environ, PARLIX_SPEAKER="none")
    env.pop("PARLIX_NOTIFY", None)

    with tempfile.TemporaryDirectory(prefix="parlix-bench-") as folder:
        with open(os.path.join(folder, "chain.txt"), "w", newline="") as f:
            f.write(drop_file(folder))
        with open(os.path.join(folder, "PARLIX.DAT"), "wb") as f:
            f.write(b"0\r\n0\r\n0\r\n0\r\n\r\nMOSS\r\nNobody answered.\r\n")

        programs = [["/bin/true"]] + [[door] for door in doors]
        times = [[] for _ in programs]
        for _ in range(10):  # warm the page cache for all
            for argv in programs:
                timed(argv, folder, env)
        for _ in range(args.runs):
            order = list(range(len(programs)))
            random.shuffle(order)
            for i in order:
                elapsed, status = timed(programs[i], folder, env)
                if i > 0 and status != 0:
                    sys.exit("%s ended with status %d" % (programs[i][0], status))
                times[i].append(elapsed)
        peaks = [[peak_rss_at_prompt(door, folder, env) for _ in range(10)] for door in doors]

    true_median = statistics.median(times[0])
    print("/bin/true  median %.3f ms over %d runs" % (true_median * 1000, args.runs))
    for door, door_times, door_peaks in zip(doors, times[1:], peaks):
        door_median = statistics.median(door_times)
        ldd = subprocess.run(["ldd", door], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # ldd fails on a static program ("not a dynamic executable") or
        # says "statically linked" for a static PIE.
        libraries = ldd.stdout.split("\n") if ldd.returncode == 0 and "=>" in ldd.stdout else []
        print(door)
        print("  door       median %.3f ms over %d runs" % (door_median * 1000, args.runs))
        print("  ratio      %.2f" % (door_median / true_median))
        print("  peak RSS   %.2f MiB at the reason prompt (median of %d runs, largest %.2f)"
              % (statistics.median(door_peaks) / 1024, len(door_peaks), max(door_peaks) / 1024))
        print("  libraries  " + (", ".join(l.split()[0] for l in libraries if l.strip()) or "none (static)"))


if __name__ == "__main__":
    main()
