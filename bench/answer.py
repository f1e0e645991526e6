#!/usr/bin/env python3
"""Measures how soon `parlix --answer` ends a page.

Starts the real door on a pseudo-terminal, takes it to its alarm, then runs
`parlix --answer` and times, from the start of that command, when it ends
(the door's acknowledgement) and when the door has ended. Repeats it and
prints the median and the worst of each.

    bench/answer.py [--door PATH] [--runs N]

Run by hand; an answer should end the page in well under a second (the
door takes it at its next 20 ms step).
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--door", default=os.path.join(HERE, "..", "build", "parlix"))
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    os.environ["PARLIX"] = os.path.abspath(args.door)
    import door
    from screens import OPEN_GATE

    acknowledged, ended = [], []
    board = door.Scratch()
    try:
        board.write("PARLIX.DAT", OPEN_GATE)
        for _ in range(args.runs):
            p = door.PtyDoor([board.drop_path], cwd=board.dir)
            try:
                p.send(b"bench\ry\r")
                p.read_until(b"<==>")
                start = time.monotonic()
                subprocess.run([door.DOOR, "--answer", "--data=" + board.dir], check=True,
                               stdout=subprocess.DEVNULL, env=door.door_env())
                acknowledged.append(time.monotonic() - start)
                p.proc.wait(timeout=10)
                ended.append(time.monotonic() - start)
                p.wait()
            finally:
                p.close()
    finally:
        board.cleanup()
    for name, values in (("--answer acknowledged", acknowledged), ("door ended", ended)):
        print("%-22s median %6.1f ms   worst %6.1f ms   (%d runs)" %
              (name, 1000 * statistics.median(values), 1000 * max(values), len(values)))


if __name__ == "__main__":
    main()
