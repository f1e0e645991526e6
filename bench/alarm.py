#!/usr/bin/env python3
"""Measures one full unanswered page alarm of the real door.

Runs the door as a host would, through pipes, on a scratch folder whose
settings switch the after-hours gate off, answers the reason and the
confirmation, and lets the alarm run out. Prints the wall time of the whole
run and of the alarm alone (from the first marker to the end), the CPU time
(user + system) the process used, and their ratios to the ideal 20 s.

    bench/alarm.py [--door PATH] [--speaker none|wav:FILE|pcspkr|alsa[:DEVICE]|...]
                   [--alsa-device file|null] [--runs N]

With the alsa speaker the door plays on the system's ALSA configuration (a
real card), unless --alsa-device gives the run a configuration of its own
whose default device is ALSA's null device, alone ("null") or under the file
plugin that records the samples in the scratch folder ("file"), so the sound
card's cost can be measured on a machine without one.

Run by hand on an idle machine; the alarm should last 20.0 s within 1 % and
use less than 1 % of that in CPU time.
"""

import argparse
import os
import select
import subprocess
import sys
import tempfile
import time

IDEAL = 20.0
HERE = os.path.dirname(os.path.abspath(__file__))


def drop_file(folder):
    lines = ["1", "BENCH", "Bench Mark"] + ["0"] * 7 + ["20", "0", "0", "1", "0", "0",
                                                       folder + "/", folder + "/", "SYSOP.LOG"]
    return "\r\n".join(lines) + "\r\n"


ALSA_DEVICES = {
    "null": "pcm.!default { type null }\n",
    "file": 'pcm.!default {\n    type file\n    slave.pcm { type null }\n'
            '    file "%s/alarm.raw"\n    format "raw"\n}\n',
}


def run_once(door, speaker, alsa_device=None):
    with tempfile.TemporaryDirectory(prefix="parlix-bench-") as folder:
        with open(os.path.join(folder, "chain.txt"), "w", newline="") as f:
            f.write(drop_file(folder))
        with open(os.path.join(folder, "PARLIX.DAT"), "wb") as f:
            # An empty real password: no gate, whatever the hour.
            f.write(b"0\r\n0\r\n0\r\n0\r\n\r\nMOSS\r\nNobody answered.\r\n")
        env = dict(os.environ, PARLIX_SPEAKER=speaker)
        if alsa_device:
            config = ALSA_DEVICES[alsa_device]
            with open(os.path.join(folder, "asound.conf"), "w") as f:
                f.write(config % folder if "%s" in config else config)
            env["ALSA_CONFIG_PATH"] = os.path.join(folder, "asound.conf")
        env.pop("PARLIX_NOTIFY", None)
        start = time.monotonic()
        proc = subprocess.Popen([door, "chain.txt"], cwd=folder, env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # The line stays open: an ended input would count as a key.
        proc.stdin.write(b"bench\ry\r")
        proc.stdin.flush()
        output = b""
        first_marker = None
        while True:
            ready, _, _ = select.select([proc.stdout], [], [], 60)
            if not ready:
                proc.kill()
                raise SystemExit("the door stopped answering")
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            output += chunk
            if first_marker is None and b"<==>" in output:
                first_marker = time.monotonic()
        _, status, usage = os.wait4(proc.pid, 0)
        end = time.monotonic()
        proc.stdin.close()
        proc.stdout.close()
        if output.count(b"<==>") != 20 or b"Nobody answered." not in output:
            raise SystemExit("the alarm did not run out: %r" % output[-200:])
        return end - start, end - first_marker, usage.ru_utime + usage.ru_stime, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--door", default=os.environ.get(
        "PARLIX", os.path.join(HERE, "..", "build", "parlix")))
    parser.add_argument("--speaker", default="none")
    parser.add_argument("--alsa-device", choices=sorted(ALSA_DEVICES))
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    args.door = os.path.abspath(args.door)
    if not os.access(args.door, os.X_OK):
        sys.exit("no door at %s: build it first, or give --door" % args.door)

    print("door %s, speaker %s%s" % (args.door, args.speaker,
                                     ", ALSA device " + args.alsa_device if args.alsa_device else ""))
    print("%4s %10s %10s %9s %9s %10s %9s" % ("run", "wall s", "alarm s", "alarm/20", "cpu s",
                                               "cpu/20", "cpu/wall"), flush=True)
    for run in range(1, args.runs + 1):
        wall, alarm, cpu, status = run_once(args.door, args.speaker, args.alsa_device)
        print("%4d %10.3f %10.3f %8.2f%% %9.4f %9.3f%% %8.3f%%  (status %d)" % (
            run, wall, alarm, 100 * alarm / IDEAL, cpu, 100 * cpu / IDEAL, 100 * cpu / wall,
            os.waitstatus_to_exitcode(status)), flush=True)


if __name__ == "__main__":
    main()
