#!/usr/bin/env python3
"""Measures a chat key's time from one side's keyboard to the other's screen.

Starts the real door on a pseudo-terminal (the caller's), takes it to its
alarm, answers it with `parlix --chat` on a second pseudo-terminal (the
sysop's), then types keys one at a time, alternately on each side, and
times each from the write on one terminal to its echo on the other.
Prints the median and the worst for each way.

    bench/chat.py [--door PATH] [--keys N]

Run by hand; a key should cross in a few milliseconds (nothing waits on a
timer between the two terminals: the door wakes for either side's byte).
"""

import os
import select
import time

import paging


def crossing(typist, reader, key):
    """Seconds from `key` written on `typist` to its arrival on `reader`."""
    start = time.perf_counter()
    os.write(typist.fd, key)
    got = b""
    # The key is the last byte the door writes for it.
    while not got.endswith(key):
        ready, _, _ = select.select([reader.fd], [], [], 5)
        if not ready:
            raise SystemExit("a key did not come through")
        got += os.read(reader.fd, 4096)
    took = time.perf_counter() - start
    # The typist's own echo, so that it never fills its terminal.
    while select.select([typist.fd], [], [], 0)[0]:
        os.read(typist.fd, 4096)
    return took


def main():
    args = paging.arguments(__doc__, "keys", 400)
    import door

    to_sysop, to_caller = [], []
    board = paging.open_board()
    caller = sysop = None
    try:
        caller = paging.door_in_alarm(board)
        sysop = door.PtyDoor(["--chat", "--data=" + board.dir])
        sysop.read_until(b"ESC ends the chat.\r\n")
        caller.read_until(b"ESC ends the chat.\r\n")
        # No "m", which ends every colour code the door writes before a key.
        letters = b"abcdefghijklnopqrstuvwxyz"
        for i in range(args.keys):
            # Each side's key differs from its last one; Enter now and then
            # keeps the lines short.
            key = letters[i % 25:i % 25 + 1]
            if i % 2 == 0:
                to_sysop.append(crossing(caller, sysop, key))
            else:
                to_caller.append(crossing(sysop, caller, key))
            if i % 40 == 39:
                os.write(caller.fd, b"\r")
                time.sleep(0.01)
        sysop.send(b"\x1b")
        sysop.wait()
        caller.wait()
    finally:
        for p in (sysop, caller):
            if p is not None:
                p.close()
        board.cleanup()
    paging.print_figures((("caller -> sysop", to_sysop), ("sysop -> caller", to_caller)), 16, 2, "keys")


if __name__ == "__main__":
    main()
