"""Drop files shaped byte for byte as the hosts' own writers shape them, for
one test caller (alias "Night Owl", real name "Ann Example", node 3), through
the real door: the alias, name, colour and node that reach the caller's
screen, the sysop log and the notifier, and --check; no password anywhere.
Also CHAIN.TXT with folders written without a separator, and the binary
layouts refused."""

import os
import re
import shlex
import subprocess
import sys
import time
import unittest

import door
from screens import BANNER_COLOUR, BANNER_PLAIN, NOT_FOUND, REAL_PASSWORD, log_line

KEYS = b"Need help\r" + REAL_PASSWORD + b"\ry\r"

# A notifier that writes what it was told, one fact a line.
RECORDER = """#!%s
import os
import subprocess
facts = [os.environ.get(n, "unset") for n in ("PARLIX_ALIAS", "PARLIX_REAL_NAME", "PARLIX_REASON", "PARLIX_NODE")]
with open(os.environ["FACTS_OUT"] + ".tmp", "w") as f:
    f.write("\\n".join(facts))
os.rename(os.environ["FACTS_OUT"] + ".tmp", os.environ["FACTS_OUT"])
""" % sys.executable

P = door.PASSWORD
# name, file name, text, alias, real name, colour, node ("unset" for none)
HOSTS = [
    ("DOOR.SYS of the common Linux host, the cut handle", "door.sys",
     door.door_sys(real_name="Night Owl", alias="Night Ow", node=3, eol="\n"), "Night Owl", "Night Owl", True, "3"),
    ("DOOR.SYS of the others", "DOOR.SYS", door.door_sys(real_name="Ann Example", node=3, graphics="7E"),
     "Night Owl", "Ann Example", False, "3"),
    ("DOOR32.SYS, node 70000", "door32.sys", door.door32("Ann Example", "Night Owl", node=70000, eol="\n"),
     "Night Owl", "Ann Example", True, "unset"),
    ("DORINFO1.DEF, the first word twice", "dorinfo1.def", door.dorinfo("Night", "Night", eol="\n"),
     "Night", "Night", True, "unset"),
    ("DORINFO3.DEF, the alias twice, upper case", "DORINFO3.DEF", door.dorinfo("NIGHT OWL", "NIGHT OWL"),
     "NIGHT OWL", "NIGHT OWL", True, "unset"),
    ("SFDOORS.DAT", "SFDOORS.DAT", door.sfdoors(), "Night Owl", "Night Owl", True, "3"),
    ("sfdoors.dat, LF, FALSE", "sfdoors.dat", door.sfdoors(ansi="FALSE", eol="\n"), "Night Owl", "Night Owl",
     False, "3"),
    ("CALLINFO.BBS", "CALLINFO.BBS", door.callinfo(), "Night Owl", "Night Owl", True, "3"),
    ("callinfo.bbs, MONO", "callinfo.bbs", door.callinfo(colour="MONO", eol="\n"), "Night Owl", "Night Owl",
     False, "3"),
    ("TRIBBS.SYS", "TRIBBS.SYS", door.tribbs(), "Night Owl", "Ann Example", True, "3"),
    ("tribbs.sys, no alias", "tribbs.sys", door.tribbs(alias="", ansi="N", eol="\n"), "Ann Example",
     "Ann Example", False, "3"),
    ("DOORFILE.SR, a trailing space", "DOORFILE.SR", door.doorfile(ansi="1 "), "Night Owl", "Ann Example", True,
     "unset"),
    ("doorfile.sr, unknown", "doorfile.sr", door.doorfile(ansi="-1", eol="\n"), "Night Owl", "Ann Example",
     False, "unset"),
    ("UTIDOOR.TXT", "UTIDOOR.TXT", door.utidoor(), "NIGHT OWL", "NIGHT OWL", False, "unset"),
    # The most common Linux host: its chat handle (the alias cut to 8) on
    # TRIBBS.SYS line 19, its name on line 2; set to real names, DOOR.SYS
    # carries the alias only as that handle.
    ("TRIBBS.SYS of the common Linux host, the cut handle", "tribbs.sys",
     door.tribbs(name="Night Owl", alias="Night Ow", eol="\n"), "Night Owl", "Night Owl", True, "3"),
    ("DOOR.SYS of the common Linux host set to real names", "DOOR.SYS",
     door.door_sys(real_name="Ann Example", alias="Night Ow", node=3, eol="\n"), "Night Ow", "Ann Example", True,
     "3"),
    # Its own layout.
    ("XTRN.DAT", "XTRN.DAT", door.xtrn(), "Night Owl", "Ann Example", True, "3"),
    ("xtrn.dat, Mono, CR LF", "xtrn.dat", door.xtrn(ansi="Mono", eol="\r\n"), "Night Owl", "Ann Example", False,
     "3"),
    ("XTRN.DAT of a board with 300 programs", "XTRN.DAT", door.xtrn(programs=["Door %d of this board" % i if i % 3
                                                                               else "" for i in range(300)]),
     "Night Owl", "Ann Example", True, "3"),
    ("XTRN.DAT with its real name past the first 64 KiB", "XTRN.DAT",
     door.xtrn(programs=["Door %04d " % i + "x" * 30 for i in range(2000)]), "Night Owl", "Night Owl", True, "3"),
]


# The level each builder writes, by layout.
LEVELS = {"DOOR.SYS": 20, "DOOR32.SYS": 20, "DORINFO1.DEF": 20, "DORINFO3.DEF": 20, "SFDOORS.DAT": 90,
          "CALLINFO.BBS": 90, "TRIBBS.SYS": 90, "DOORFILE.SR": 0, "UTIDOOR.TXT": 0, "XTRN.DAT": 50}

HANDLE_NOTE = ("alias: 8 characters: it may be the host's 8-character chat handle (the alias cut to 8); a host set "
               "to aliases gives the whole one\n")


class HostsDropFiles(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self)
        os.remove(self.s.drop_path)
        self.s.write("notify", RECORDER.encode())
        os.chmod(self.s.path("notify"), 0o755)

    def facts(self, out_file):
        door.wait_until(lambda: os.path.exists(out_file), "the notifier's record", timeout=20)
        with open(out_file, encoding="latin-1") as f:
            return f.read().split("\n")

    def test_each_hosts_file(self):
        for name, file_name, text, alias, real_name, colour, node in HOSTS:
            with self.subTest(name):
                for f in ("PARLIX.DAT", "PARLIX.LOG", "facts"):
                    if self.s.exists(f):
                        os.remove(self.s.path(f))
                self.s.write(file_name, text.encode("latin-1"))
                env = {"PARLIX_NOTIFY": self.s.path("notify"), "FACTS_OUT": self.s.path("facts")}
                status, out = door.run_pipe([file_name], KEYS, cwd=self.s.dir, env=env)
                self.assertEqual(status, 0, out)
                self.assertTrue(out.startswith(BANNER_COLOUR if colour else BANNER_PLAIN), out[:80])
                self.assertIn(("%s (%s)\r\n\r\n\r\n" % (alias, real_name)).encode(), out)
                self.assertEqual(self.facts(self.s.path("facts")), [alias, real_name, "Need help", node])
                self.assertEqual(self.s.read("PARLIX.LOG"), log_line(b"Need help"))
                _, report = check([file_name], self.s.dir)
                for line in ["alias: " + alias, "name: " + real_name, "colour: " + ("yes" if colour else "no"),
                             "level: %d" % LEVELS[file_name.upper()]]:
                    self.assertIn(line + "\n", report)
                self.assertEqual("node: %s\n" % node in report, node != "unset")
                if file_name.upper() == "XTRN.DAT":
                    self.assertIn("layout: XTRN.DAT\n", report)
                self.assertEqual(HANDLE_NOTE in report, alias == "Night Ow", report)
                for seen in (out, self.s.read("PARLIX.LOG"), report.encode(), "\n".join(self.facts(
                        self.s.path("facts"))).encode()):
                    self.assertNotIn(P.encode(), seen)
                os.remove(self.s.path(file_name))

    def test_what_a_layout_lacks(self):
        self.s.write("DOORFILE.SR", door.doorfile().encode())
        status, report = check(["DOORFILE.SR"], self.s.dir)
        self.assertEqual(status, 0, report)
        self.assertIn("level: 0\n", report)
        self.assertIn("DOORFILE.SR: carries no security level: the door reads 0, so the settings editor cannot be "
                      "opened from it; use --settings\n", report)
        self.assertIn("DOORFILE.SR: carries no node number: the notifier is told none\n", report)

    def test_binary_layouts_are_refused_unread(self):
        for name in ("PCBOARD.SYS", "exitinfo.bbs", "USERS.SYS"):
            with self.subTest(name):
                self.s.write(name, b"\x01\x02" + P.encode() + b"\x00" * 100)
                status, out = door.run_pipe([name], KEYS, cwd=self.s.dir)
                self.assertEqual((status, out), (1, NOT_FOUND))
                status, report = check([name], self.s.dir)
                self.assertEqual(status, 1)
                self.assertIn("is a binary layout", report)
                self.assertIn("Have the host write DOOR32.SYS (or DOOR.SYS) instead", report)
                self.assertNotIn(P, report)
                os.remove(self.s.path(name))


class NodeFolder(unittest.TestCase):
    """A node folder of a host that never removes the drop files of earlier
    calls, given as the door's drop file: the one the host wrote last is
    read, by the files' times."""

    def setUp(self):
        self.s = door.Scratch.for_test(self)
        os.remove(self.s.drop_path)
        self.node = self.s.folder("node3")
        self.now = int(time.time())

    def put(self, name, text, age):
        """`name` in the node folder, written `age` seconds ago."""
        path = os.path.join(self.node, name)
        with open(path, "wb") as f:
            f.write(text.encode())
        when = self.now - age
        os.utime(path, (when, when))

    def test_the_newest_file_is_read(self):
        # Another caller's CHAIN.TXT sixteen minutes older than the sysop's
        # DOOR32.SYS, and a stale XTRN.DAT of a third.
        self.put("chain.txt", door.drop_file(self.s.dir, alias="OTHER CALLER", real_name="Other Caller", level=25),
                 980)
        self.put("xtrn.dat", door.xtrn(name="Third Caller", real_name="Third Caller"), 7200)
        self.put("door32.sys", door.door32("Sam Sysop", "Sysop", level=90, eol="\n"), 0)
        status, out = door.run_pipe([self.node], KEYS, cwd=self.s.dir)
        self.assertEqual(status, 0, out)
        self.assertIn(b"Sysop (Sam Sysop)\r\n", out)
        _, report = check([self.node], self.s.dir)
        self.assertIn("drop file: %s/door32.sys\n" % self.node, report)
        self.assertIn("level: 90\n", report)
        self.assertIn("%s/chain.txt: passed over: 980 seconds older than the file read\n" % self.node, report)
        self.assertIn("%s/xtrn.dat: passed over: 7200 seconds older than the file read\n" % self.node, report)

    def test_files_written_together_keep_the_order(self):
        # One host writes several layouts at once: within ten seconds of the
        # newest they count as one call, and DOOR32.SYS comes before DOOR.SYS.
        self.put("door.sys", door.door_sys(real_name="Ann Example", alias="Night Owl", eol="\n"), 0)
        self.put("door32.sys", door.door32("Ann Example", "Night Owl", eol="\n"), 6)
        self.put("dorinfo1.def", door.dorinfo("NIGHT", "OWL"), 5000)
        status, out = door.run_pipe([self.node + "/"], KEYS, cwd=self.s.dir)
        self.assertEqual(status, 0, out)
        _, report = check([self.node + "/"], self.s.dir)
        self.assertIn("drop file: %s/door32.sys\n" % self.node, report)
        self.assertIn("%s/door.sys: passed over: written with the file read, which comes first\n" % self.node,
                      report)
        self.assertIn("%s/dorinfo1.def: passed over: 4994 seconds older than the file read\n" % self.node, report)


GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "hosts.md")

# The most common Linux host's drop-file types: the file it writes in the
# node folder (LF line ends, for a native program), for the test caller set
# up as the host does by default (aliases), the name `%f` expands to, and
# who the door must page.
COMMON_HOST_TYPES = {
    "DOOR32.SYS": ("DOOR32.SYS", door.door32("Ann Example", "Night Owl", node=3, eol="\n"), "DOOR32.SYS",
                   "Night Owl (Ann Example)"),
    "GAP DOOR.SYS (31 lines)": ("DOOR.SYS", door.door_sys(real_name="Night Owl", node=3, lines=31, eol="\n"),
                                "XTRN.DAT", "Night Owl (Night Owl)"),
    "WWIV CHAIN.TXT": ("CHAIN.TXT", None, "CHAIN.TXT", "Night Owl (Ann Example)"),
    "RBBS/QBBS DORINFO#.DEF": ("DORINFO3.DEF", door.dorinfo("Night", "Owl", eol="\n"), "DORINFO3.DEF",
                               "Night Owl (Night Owl)"),
    "Wildcat CALLINFO.BBS": ("CALLINFO.BBS", door.callinfo(eol="\n"), "CALLINFO.BBS", "Night Owl (Night Owl)"),
    "SpitFire SFDOORS.DAT": ("SFDOORS.DAT", door.sfdoors(eol="\n"), "XTRN.DAT", "Night Owl (Night Owl)"),
    "TriBBS TRIBBS.SYS": ("TRIBBS.SYS", door.tribbs(name="Night Owl", alias="Night Ow", eol="\n"), "TRIBBS.SYS",
                          "Night Owl (Night Owl)"),
    "Solar Realms DOORFILE.SR": ("DOORFILE.SR", door.doorfile(eol="\n"), "DOORFILE.SR",
                                 "Night Owl (Ann Example)"),
    "UTI": ("UTIDOOR.TXT", door.utidoor(eol="\n"), "UTIDOOR.TXT", "NIGHT OWL (NIGHT OWL)"),
    "Synchronet XTRN.DAT": ("XTRN.DAT", door.xtrn(), "XTRN.DAT", "Night Owl (Ann Example)"),
}


def guide_command_lines():
    """{drop-file type: command line} from the guide's table for the most
    common Linux host (rows whose last cell is a command)."""
    with open(GUIDE, encoding="utf-8") as f:
        text = f.read()
    section = text.split("### Synchronet", 1)[1].split("\n### ", 1)[0]
    rows = re.findall(r"^\| ([^|]+?) \| [^|]+ \| `([^`]+)` \|$", section, re.M)
    return dict(rows)


class GuideCommandLines(unittest.TestCase):
    """Each command line the hosts' guide gives for the most common Linux
    host, expanded as that host expands it, on a node folder that also holds
    a stale XTRN.DAT of another caller (the host never removes it)."""

    def test_every_drop_file_type_pages_the_caller(self):
        lines = guide_command_lines()
        self.assertEqual(sorted(lines), sorted(COMMON_HOST_TYPES), "a command line for each type")
        for kind, command in sorted(lines.items()):
            with self.subTest(kind):
                s = door.Scratch.for_test(self)
                os.remove(s.drop_path)
                node = s.folder("node3")
                data = s.folder("xtrn-parlix")
                s.folder("ctrl")
                name, text, f_names, who = COMMON_HOST_TYPES[kind]
                stale = os.path.join(node, "XTRN.DAT")
                with open(stale, "wb") as f:
                    f.write(door.xtrn(name="Stale Caller", real_name="Stale Caller", level=10).encode())
                an_hour_ago = time.time() - 3600
                os.utime(stale, (an_hour_ago, an_hour_ago))
                if text is None:  # its CHAIN.TXT names the host's own folders
                    text = door.drop_file(s.dir, alias="Night Owl", real_name="Ann Example",
                                          log_dir=s.path("ctrl") + "/", data_dir=s.path("ctrl") + "/",
                                          log_name="node3.log", eol="\n")
                with open(os.path.join(node, name), "wb") as f:
                    f.write(text.encode())
                expanded = (command.replace("/usr/local/bin/parlix", door.DOOR)
                            .replace("/sbbs/xtrn/parlix", data)
                            .replace("%f", os.path.join(node, f_names))
                            .replace("%n", node + "/"))
                program, *args = shlex.split(expanded)
                self.assertEqual(program, door.DOOR)
                status, out = door.run_pipe(args, KEYS, cwd=s.dir)
                self.assertEqual(status, 0, out)
                self.assertIn(b"User Paging:\r\n", out)
                self.assertIn(("%s\r\n\r\n\r\n" % who).encode(), out.split(b"User Paging:\r\n")[1])
                self.assertTrue(os.path.exists(os.path.join(data, "PARLIX.DAT")))


def check(args, cwd):
    proc = subprocess.run([door.DOOR, "--check"] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=door.door_env(), timeout=30)
    return proc.returncode, proc.stdout.decode("latin-1")


class ChainFolders(unittest.TestCase):
    """CHAIN.TXT of a host that writes lines 17 and 18 as folders without a
    separator at their end (and line 20 with CR LF, the rest LF)."""

    def setUp(self):
        self.s = door.Scratch.for_test(self)
        self.data = self.s.folder("data")
        self.gfiles = self.s.folder("gfiles")

    def write_chain(self, data, gfiles):
        text = door.drop_file(self.s.dir, real_name="Ann Example", log_dir=gfiles, data_dir=data,
                              log_name="inst-003.log", eol="\n")
        self.s.write("chain.txt", (text + "0\r\n").encode())

    def run_door(self):
        status, out = door.run_pipe([], KEYS, cwd=self.s.dir)
        self.assertEqual(status, 0, out)
        return out

    def test_files_go_in_the_folders(self):
        self.write_chain(self.data, self.gfiles)
        _, report = check([], self.s.dir)
        self.assertIn("data folder: %s/ (its line has no separator at its end: the door adds one)\n" % self.data,
                      report)
        self.run_door()
        self.assertTrue(os.path.exists(self.data + "/PARLIX.DAT"))
        with open(self.gfiles + "/inst-003.log", "rb") as f:
            self.assertEqual(f.read(), log_line(b"Need help"))
        self.assertFalse(self.s.exists("dataPARLIX.DAT"))
        self.assertFalse(self.s.exists("gfilesinst-003.log"))

    def test_a_board_that_ran_on_the_joined_names_keeps_them(self):
        self.write_chain(self.data, self.gfiles)
        self.s.write("dataPARLIX.DAT", b"0\r\n2359\r\n0\r\n0\r\nOPAL\r\nMOSS\r\ngone\r\n")
        self.s.write("gfilesinst-003.log", b"earlier\r\n")
        _, report = check([], self.s.dir)
        self.assertIn("%sPARLIX.DAT: is used, where this board has always kept it (its line has no separator at "
                      "its end); move it to %s/PARLIX.DAT\n" % (self.data, self.data), report)
        self.run_door()
        self.assertEqual(self.s.read("gfilesinst-003.log"), b"earlier\r\n" + log_line(b"Need help"))
        self.assertEqual(os.listdir(self.data), [])
        self.assertEqual(os.listdir(self.gfiles), [])

    def test_folders_with_their_separator_are_as_before(self):
        self.write_chain(self.data + "/", self.gfiles + "/")
        _, report = check([], self.s.dir)
        self.assertNotIn("separator", report)
        self.run_door()
        self.assertTrue(os.path.exists(self.data + "/PARLIX.DAT"))
        self.assertTrue(os.path.exists(self.gfiles + "/inst-003.log"))


if __name__ == "__main__":
    unittest.main()
