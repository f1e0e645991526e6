#!/usr/bin/env python3
"""Measures what starting the door costs a host.

Runs the real door to its reason prompt and the end of its input (standard
input is an empty pipe, so it shows the banner, meets the end of input and
ends as after a hang-up) and /bin/true, alternately, many times each, on a
scratch folder whose PARLIX.DAT already exists. Prints the median wall time
of each, their ratio, the door's peak resident set size, and the shared
libraries the door loads.

    bench/startup.py [--door PATH] [--runs N]

Run by hand on an idle machine; the door should start within 1.1 times
/bin/true and peak below 1.25 MiB.
"""

import argparse
import os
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
    parser.add_argument("--door", default=os.path.join(HERE, "..", "build", "parlix"))
    parser.add_argument("--runs", type=int, default=300)
    args = parser.parse_args()
    door = os.path.abspath(args.door)
    env = dict(os.environ, PARLIX_SPEAKER="none")
    env.pop("PARLIX_NOTIFY", None)

    with tempfile.TemporaryDirectory(prefix="parlix-bench-") as folder:
        with open(os.path.join(folder, "chain.txt"), "w", newline="") as f:
            f.write(drop_file(folder))
        with open(os.path.join(folder, "PARLIX.DAT"), "wb") as f:
            f.write(b"0\r\n0\r\n0\r\n0\r\n\r\nHOLT\r\nNobody answered.\r\n")

        door_times, true_times = [], []
        for _ in range(10):  # warm the page cache for both
            timed([door], folder, env)
            timed(["/bin/true"], folder, env)
        for _ in range(args.runs):
            elapsed, status = timed([door], folder, env)
            if status != 0:
                sys.exit("the door ended with status %d" % status)
            door_times.append(elapsed)
            true_times.append(timed(["/bin/true"], folder, env)[0])
        peaks = [peak_rss_at_prompt(door, folder, env) for _ in range(10)]

    door_median = statistics.median(door_times)
    true_median = statistics.median(true_times)
    libraries = subprocess.run(["ldd", door], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True).stdout.split("\n")
    print("door       median %.3f ms over %d runs" % (door_median * 1000, args.runs))
    print("/bin/true  median %.3f ms" % (true_median * 1000))
    print("ratio      %.2f" % (door_median / true_median))
    print("peak RSS   %.2f MiB at the reason prompt (largest of %d runs)" % (max(peaks) / 1024, len(peaks)))
    print("libraries  " + ", ".join(l.split()[0] for l in libraries if l.strip()))


if __name__ == "__main__":
    main()
