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

import subprocess
import time

import paging


def main():
    args = paging.arguments(__doc__, "runs", 20)
    import door

    acknowledged, ended = [], []
    board = paging.open_board()
    try:
        for _ in range(args.runs):
            p = paging.door_in_alarm(board)
            try:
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
    paging.print_figures((("--answer acknowledged", acknowledged), ("door ended", ended)), 22, 1, "runs")


if __name__ == "__main__":
    main()
