"""What the page benchmarks share (answer.py, chat.py): their options, a
scratch board whose gate is open, the door taken to its alarm there on a
pseudo-terminal of its own, and their lines of figures."""

import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))


def arguments(doc, count, default):
    """The options --door PATH and --COUNT N, for the benchmark whose
    docstring is `doc`; the door is the one the test helpers then run."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--door", default=os.path.join(HERE, "..", "build", "parlix"))
    parser.add_argument("--" + count, type=int, default=default)
    args = parser.parse_args()
    os.environ["PARLIX"] = os.path.abspath(args.door)
    return args


def open_board():
    """A scratch board whose gate lets every page through."""
    import door
    from screens import OPEN_GATE

    board = door.Scratch()
    board.write("PARLIX.DAT", OPEN_GATE)
    return board


def door_in_alarm(board):
    """The door on a pseudo-terminal of its own, in its alarm on `board`."""
    import door

    p = door.PtyDoor([board.drop_path], cwd=board.dir)
    try:
        p.send(b"bench\ry\r")
        p.read_until(b"<==>")
    except BaseException:
        p.close()
        raise
    return p


def print_figures(rows, width, decimals, counted):
    """A line for each (name, seconds) of `rows`: its median and its worst
    in milliseconds, and how many `counted` there were."""
    for name, values in rows:
        print("%-*s median %6.*f ms   worst %6.*f ms   (%d %s)" %
              (width, name, decimals, 1000 * statistics.median(values), decimals, 1000 * max(values), len(values),
               counted))
