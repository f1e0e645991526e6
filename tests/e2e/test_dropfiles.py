"""DOOR32.SYS, DOOR.SYS and DORINFOn.DEF through the real door: what the
caller sees, where the log and the settings go, with and without --data and
--log, a node folder as the drop file, and the node handed to the notifier."""

import os
import sys
import time
import unittest

import door
from screens import (BANNER_COLOUR, BANNER_PLAIN, FIRST_RUN_SETTINGS, NOT_FOUND, NOT_READ, REAL_PASSWORD,
                     log_line)

# A first run asks for the password at every hour.
KEYS = b"Need help\r" + REAL_PASSWORD + b"\ry\r"

# name, file name, text, "alias (name)" on the paging screen, colour. Every
# value of every layout is a table in the unit tests; here one file of each
# layout goes through a real read, with the files the run leaves.
LAYOUTS = [
    ("DOOR32.SYS, CR LF", "DOOR32.SYS", door.door32(), b"Lone Wolf (John Public)", True),
    ("door.sys, LF, no alias, NG", "door.sys", door.door_sys(alias="", graphics="NG", eol="\n"),
     b"Nora Example (Nora Example)", False),
    ("DORINFO1.DEF, names beyond ASCII", "DORINFO1.DEF", door.dorinfo(first="J\u00d6RG", last="M\u00dcLLER"),
     "J\u00d6RG M\u00dcLLER (J\u00d6RG M\u00dcLLER)".encode(), True),
]


def files_in(folder):
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


class EveryLayout(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self)
        os.remove(self.s.drop_path)

    def run_layout(self, file_name, text, args, cwd=None):
        self.s.write(file_name, text.encode("utf-8"))
        return door.run_pipe(args, KEYS, cwd=cwd or self.s.dir)

    def test_each_layout_without_options(self):
        for name, file_name, text, who, colour in LAYOUTS:
            with self.subTest(name):
                for f in list(files_in(self.s.dir)):
                    os.remove(self.s.path(f))
                status, out = self.run_layout(file_name, text, [file_name])
                self.assertEqual(status, 0)
                self.assertTrue(out.startswith(BANNER_COLOUR if colour else BANNER_PLAIN), out[:80])
                self.assertIn(who + b"\r\n\r\n\r\n", out)
                self.assertEqual(b"\x1b" in out, colour)
                # The layout names no folders: both files in the current one.
                self.assertEqual(files_in(self.s.dir), {file_name, "PARLIX.DAT", "PARLIX.LOG"})
                self.assertEqual(self.s.read("PARLIX.LOG"), log_line(b"Need help"))
                self.assertEqual(self.s.read("PARLIX.DAT"), FIRST_RUN_SETTINGS)
                self.assertEqual(self.s.read(file_name), text.encode("utf-8"))

    def test_data_and_log_options(self):
        os.makedirs(self.s.path("node1"))
        os.makedirs(self.s.path("data"))
        os.makedirs(self.s.path("logs"))
        data, log = self.s.path("data"), self.s.path("logs/node1.log")
        cases = [
            ("--data without its slash", ["--data=" + data], {"data/PARLIX.DAT", "data/PARLIX.LOG"}),
            ("--data with its slash", ["--data=" + data + "/"], {"data/PARLIX.DAT", "data/PARLIX.LOG"}),
            ("--data and --log", ["--data=" + data, "--log=" + log], {"data/PARLIX.DAT", "logs/node1.log"}),
            ("--log alone", ["--log=" + log], {"data/PARLIX.DAT", "node1/PARLIX.DAT", "logs/node1.log"}),
            ("relative folders", ["--data=../data", "--log=../logs/node1.log"],
             {"data/PARLIX.DAT", "logs/node1.log"}),
        ]
        for name, options, expected in cases:
            with self.subTest(name):
                for f in files_in(self.s.dir):
                    if not f.startswith("node1/door32"):
                        os.remove(self.s.path(f))
                self.s.write("data/PARLIX.DAT", FIRST_RUN_SETTINGS)
                status, out = self.run_layout("node1/door32.sys", door.door32(), options + ["door32.sys"],
                                              cwd=self.s.path("node1"))
                self.assertEqual(status, 0)
                self.assertIn(b"Lone Wolf (John Public)", out)
                self.assertEqual(files_in(self.s.dir), expected | {"node1/door32.sys"})
                logged = [f for f in expected if f.endswith((".LOG", ".log"))][0]
                self.assertEqual(self.s.read(logged), log_line(b"Need help"))

    def test_chain_txt_lines_give_way_to_the_options(self):
        os.makedirs(self.s.path("elsewhere"))
        self.s.write("chain.txt", door.drop_file(self.s.dir).encode())
        status, out = door.run_pipe(["--data=elsewhere", "--log=elsewhere/pages.log"], KEYS, cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertEqual(files_in(self.s.dir), {"chain.txt", "elsewhere/PARLIX.DAT", "elsewhere/pages.log"})
        self.assertEqual(self.s.read("elsewhere/pages.log"), log_line(b"Need help"))

    def test_a_path_too_long_is_no_path(self):
        # 80 characters are the limit; --data gets its slash added first.
        deep = self.s.path("d" * (79 - len(self.s.dir) - 1))
        os.makedirs(deep)
        self.assertEqual(len(deep), 79)
        self.s.write("door32.sys", door.door32().encode())
        status, out = door.run_pipe(["--data=" + deep, "door32.sys"], KEYS, cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertTrue(os.path.exists(deep + "/PARLIX.DAT"))
        os.makedirs(deep + "e")
        # One more has no PARLIX.DAT the door can read: the run stops.
        status, out = door.run_pipe(["--data=" + deep + "e", "door32.sys"], KEYS, cwd=self.s.dir)
        self.assertEqual((status, out), (1, NOT_READ))
        self.assertEqual(os.listdir(deep + "e"), [])

    def test_a_node_folder_as_the_drop_file(self):
        node = self.s.path("node2")
        os.makedirs(node)
        cases = [
            ("DOOR.SYS in capitals", {"DOOR.SYS": door.door_sys()}, b"Night Owl (Nora Example)"),
            ("chain.txt comes first", {"Door32.Sys": door.door32(),
                                       "CHAIN.TXT": door.drop_file(self.s.dir, alias="CHAINED")},
             b"CHAINED (Nora Example)"),
            ("door32.sys before door.sys", {"door.sys": door.door_sys(), "DOOR32.SYS": door.door32()},
             b"Lone Wolf (John Public)"),
            ("dorinfo1.def last", {"DORINFO1.DEF": door.dorinfo(), "DORINFO2.DEF": door.dorinfo("X")},
             b"MARY SMITH (MARY SMITH)"),
            ("of two names alike, the one in lower case", {"DOOR32.SYS": door.door32(alias="UPPER"),
                                                           "door32.sys": door.door32(alias="lower")},
             b"lower (John Public)"),
            ("of two others, the first in byte order", {"Door32.sys": door.door32(alias="second"),
                                                        "DOOR32.SYS": door.door32(alias="first")},
             b"first (John Public)"),
        ]
        for name, files, who in cases:
            with self.subTest(name):
                for f in os.listdir(node):
                    os.remove(os.path.join(node, f))
                for f, text in files.items():
                    self.s.write("node2/" + f, text.encode())
                for argument in ("node2", "node2/", node):
                    status, out = door.run_pipe(["--data=" + node, argument], KEYS, cwd=self.s.dir)
                    self.assertEqual(status, 0, argument)
                    self.assertIn(who + b"\r\n", out)
        for f in os.listdir(node):
            os.remove(os.path.join(node, f))
        # Another node's DORINFOx.DEF alone is found; two of them are not.
        self.s.write("node2/DORINFO3.DEF", door.dorinfo().encode())
        status, out = door.run_pipe(["--data=" + node, "node2"], KEYS, cwd=self.s.dir)
        self.assertEqual(status, 0)
        self.assertIn(b"MARY SMITH (MARY SMITH)\r\n", out)
        self.s.write("node2/dorinfoa.def", door.dorinfo().encode())
        status, out = door.run_pipe(["node2"], KEYS, cwd=self.s.dir)
        self.assertEqual((status, out), (1, NOT_FOUND))


# A notifier that writes PARLIX_NODE (or "unset") to the file NODE_OUT names.
NODE_RECORDER = """#!%s
import os
with open(os.environ["NODE_OUT"] + ".tmp", "w") as f:
    f.write(os.environ.get("PARLIX_NODE", "unset"))
os.rename(os.environ["NODE_OUT"] + ".tmp", os.environ["NODE_OUT"])
""" % sys.executable


class TheNodeReachesTheNotifier(unittest.TestCase):
    def test_node_of_each_layout(self):
        s = door.Scratch.for_test(self)
        s.write("notify", NODE_RECORDER.encode())
        os.chmod(s.path("notify"), 0o755)
        cases = [
            ("DOOR32.SYS", door.door32(node=12), {}, "12"),
            ("DOOR.SYS", door.door_sys(node=4), {}, "4"),
            ("DOOR.SYS over the host's own", door.door_sys(node=4), {"PARLIX_NODE": "9"}, "4"),
            ("DORINFO1.DEF", door.dorinfo(), {}, "unset"),
            ("DORINFO1.DEF keeps the host's own", door.dorinfo(), {"PARLIX_NODE": "9"}, "9"),
            ("chain.txt", door.drop_file(s.dir), {}, "unset"),
        ]
        for name, text, env, expected in cases:
            with self.subTest(name):
                file_name = name.split()[0]
                out_file = s.path("node.out")
                if os.path.exists(out_file):
                    os.remove(out_file)
                s.write(file_name, text.encode())
                env = dict(env, PARLIX_NOTIFY=s.path("notify"), NODE_OUT=out_file)
                status, out = door.run_pipe([file_name], KEYS, cwd=s.dir, env=env)
                self.assertEqual(status, 0)
                deadline = time.monotonic() + 10
                while not os.path.exists(out_file) and time.monotonic() < deadline:
                    time.sleep(0.02)
                with open(out_file) as f:
                    self.assertEqual(f.read(), expected)


if __name__ == "__main__":
    unittest.main()
