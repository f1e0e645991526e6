"""Many nodes of one board at once: fifty doors started together against one
data folder and one sysop log, callers paging (and hanging up early) while
sysops save their settings. The log must hold exactly one whole line per run
that got past the reason, and PARLIX.DAT must be, at every moment anyone
reads it, one of the complete versions written. A sysop whose save another
node's came before is told the save failed, and the other's is kept."""

import collections
import concurrent.futures
import os
import re
import threading
import time
import unittest

import door
from screens import KEYWORD, NOT_SAVED, settings

NODES = 50
ROUNDS = 3
LOG_LINE = re.compile(rb"\x1b\[1;31m   RE: ([\x20-\x7e]{1,79})\x1b\[0;37;40m\r\n")
REFUSED = re.compile(rb"Parlix Request can only be run between (-?\d+) hours and (-?\d+) hours")

# Every version asks for the password at every hour and bars levels below
# 10, so whatever a caller read shows in what it is told: a refused caller
# is shown the window it read, and a file read short would let it through.
FIRST = settings(100, 200, 10, 1, b"OPAL", b"MOSS", b"Version zero")


def sysop_version(round_number, node):
    n = round_number * NODES + node
    return (1000 + n, 2000 + n, b"Saved by node %d in round %d" % (node, round_number))


def version_file(start, end, message):
    return settings(start, end, 10, 1, b"OPAL", b"MOSS", message)


class Node:
    """One run: who calls, with which keys, and what it must leave behind."""

    def __init__(self, round_number, number):
        self.round = round_number
        self.number = number
        kind = number % 10
        self.reason = b"node %02d round %d pages" % (number, round_number)
        if kind in (0, 1, 2):
            self.kind, self.level = "sysop", 255
            start, end, message = sysop_version(round_number, number)
            self.keys = KEYWORD.lower() + b"\ra%d\rb%d\rg%s\rq" % (start, end, message)
            self.reason = None
        elif kind in (3, 4, 5):
            self.kind, self.level = "refused", 5
            self.keys = self.reason + b"\r"
        elif kind in (6, 7, 8):
            # Keys that end early: a key at the first step of the alarm.
            self.kind, self.level = "pager", 20
            self.keys = self.reason + b"\ropal\ry\rx"
        else:
            self.kind, self.level = "hang-up", 20
            self.keys = b"node %02d hangs u" % number
            self.reason = None


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class ManyNodes(unittest.TestCase):
    def setUp(self):
        board = door.Scratch.for_test(self, folders=True)
        self.top = board.dir
        self.data = board.data + "/"
        self.logs = board.logs + "/"
        with open(self.data + "PARLIX.DAT", "wb") as f:
            f.write(FIRST)
        for n in range(NODES):
            for level in (5, 20, 255):
                with open(self.drop_path(n, level), "w", newline="") as f:
                    f.write(door.drop_file(self.top, alias="NODE %d" % n, level=level,
                                           log_dir=self.logs, data_dir=self.data))

    def drop_path(self, n, level):
        return os.path.join(self.top, "NODE%d-%d.TXT" % (n, level))

    def run_round(self, round_number):
        nodes = [Node(round_number, n) for n in range(NODES)]
        start_together = threading.Barrier(NODES)

        def run(node):
            start_together.wait(timeout=30)
            status, out = door.run_pipe([self.drop_path(node.number, node.level)], node.keys,
                                        cwd=self.top, timeout=60)
            return node, status, out

        with concurrent.futures.ThreadPoolExecutor(max_workers=NODES) as pool:
            return list(pool.map(run, nodes))

    def test_fifty_nodes_share_one_data_folder_and_one_log(self):
        versions = {FIRST}
        for r in range(ROUNDS):
            for n in range(NODES):
                if Node(r, n).kind == "sysop":
                    versions.add(version_file(*sysop_version(r, n)))
        windows = {(100, 200)} | {sysop_version(r, n)[:2] for r in range(ROUNDS) for n in range(NODES)}

        # A reader that keeps opening PARLIX.DAT while the nodes run.
        stop = threading.Event()
        seen = collections.Counter()
        partial = []

        def reader():
            while not stop.is_set():
                with open(self.data + "PARLIX.DAT", "rb") as f:
                    content = f.read()
                if content in versions:
                    seen[content] += 1
                else:
                    partial.append(content)

        watcher = threading.Thread(target=reader)
        watcher.start()
        try:
            results = []
            started = time.monotonic()
            for r in range(ROUNDS):
                results += self.run_round(r)
            elapsed = time.monotonic() - started
        finally:
            stop.set()
            watcher.join(timeout=30)

        self.assertEqual(partial[:1], [], "a reader saw a file that is no complete version")
        expected_reasons = collections.Counter()
        saved = set()
        for node, status, out in results:
            with self.subTest(round=node.round, node=node.number, kind=node.kind):
                if node.kind == "sysop":
                    self.assertIn(b"Option (A-G,Q): ", out)
                    if status == 0:
                        saved.add(version_file(*sysop_version(node.round, node.number)))
                    else:
                        self.assertEqual(status, 1)
                        self.assertTrue(out.endswith(NOT_SAVED), out[-80:])
                elif node.kind == "refused":
                    self.assertEqual(status, 1)
                    m = REFUSED.search(out)
                    self.assertIsNotNone(m, out[-200:])
                    self.assertIn((int(m.group(1)), int(m.group(2))), windows, "a window nobody saved")
                elif node.kind == "pager":
                    self.assertEqual(status, 0)
                    self.assertIn(b"Enter Password\r\nXXXX\r\n\r", out)
                    self.assertIn(b"<==>", out)
                else:
                    self.assertEqual(status, 0)
                if node.reason is not None:
                    expected_reasons[node.reason] += 1

        with open(self.logs + "SYSOP.LOG", "rb") as f:
            log = f.read()
        self.assertEqual(b"".join(m.group(0) for m in LOG_LINE.finditer(log)), log,
                         "the log holds whole lines only, none interleaved")
        self.assertEqual(collections.Counter(LOG_LINE.findall(log)), expected_reasons,
                         "exactly one line for every run past the reason")

        with open(self.data + "PARLIX.DAT", "rb") as f:
            final = f.read()
        self.assertGreaterEqual(len(saved), ROUNDS, "the first save of each round goes through")
        self.assertIn(final, saved, "the last save that went through is in place")
        self.assertEqual(os.listdir(self.data), ["PARLIX.DAT"], "no temporary file is left")
        print("\n%d runs in %.1f s; PARLIX.DAT read %d times while they ran, %d versions seen, %d of %d saves "
              "went through" % (len(results), elapsed, sum(seen.values()), len(seen), len(saved),
                               len(versions) - 1))


if __name__ == "__main__":
    unittest.main()
