"""PARLIX.COM in DOSBox against the Linux door: the same requests, with the
keys read from a redirected file on DOS and from a pipe on Linux, must give
the same output bytes, exit status, sysop log and settings file.

Skipped only when DOSBox is not installed; PARLIX.COM is then expected in
PARLIX_BUILD_DIR."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "dos"))

import dosbox  # noqa: E402
import door  # noqa: E402
from door import DOOR, Scratch, drop_file, run_pipe  # noqa: E402
from screens import FAKE_PASSWORD, KEYWORD, REAL_PASSWORD  # noqa: E402

BUILD_DIR = os.environ.get("PARLIX_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PARLIX_COM = os.path.join(BUILD_DIR, "PARLIX.COM")

DAY = "2024-03-05 "
NOON = DAY + "12:00:10"
LATE = DAY + "23:00:10"

# Open from 8:00 to 22:00; level 10 may page after hours.
WINDOW = {"PARLIX.DAT": b"800\r\n2200\r\n10\r\n0\r\nOPAL\r\nMOSS\r\nNobody home tonight.\r\n"}
FIRST_RUN = {}
LOGGED = dict(WINDOW, **{"SYSOP.LOG": b"\x1b[1;31m   RE: an earlier request\x1b[0;37;40m\r\n"})
# The same settings with lone CRs for line ends, as some editors save them.
CR_ONLY = {"PARLIX.DAT": WINDOW["PARLIX.DAT"].replace(b"\r\n", b"\r")}
# A folder where PARLIX.DAT should be (a name ending in "/" is a folder).
FOLDER_IN_PLACE = {"PARLIX.DAT/": None}

# The door's environment settings in the data folder: comments, both line
# ends, a line that sets nothing, and a Ctrl-Z after which nothing counts.
CONFIG = (b"# the board's door settings\r\nPARLIX_IDLE_SECONDS=45\nPARLIX_MQTT_TOPIC=bbs/page\r\nnot a setting\r\n"
          b"PARLIX_PAUSE=3\x1aPARLIX_IDLE_SECONDS=9\r\n")

# Files the harness itself puts into a request's folder.
HARNESS_FILES = {"CHAIN.TXT", "DROP.TXT", "KEYS.TXT", "OUT.TXT", "EL.TXT"}


class Named:
    """A drop file saved as DROP.TXT and named on the command line: `dos` is
    the command tail (%s stands for the request's folder, C:\\Rnn\\), `linux`
    the arguments that mean the same."""

    def __init__(self, dos, linux):
        self.dos, self.linux = dos, linux


DEFAULT = "chain.txt, no argument"
NO_DATA = "chain.txt, its data folder missing"

# name, clock, the files there before, drop-file values, keys, and how the
# drop file is found.
SCENARIOS = [
    ("first run, real password", NOON, FIRST_RUN, dict(ansi=1), b"Need help\r" + REAL_PASSWORD.lower() + b"\ry\r", DEFAULT),
    ("first run, fake password, no colour", NOON, FIRST_RUN, dict(ansi=0), b"hi there\r" + FAKE_PASSWORD.lower() + b"\ry\r", DEFAULT),
    ("wrong password", NOON, FIRST_RUN, dict(ansi=1), b"hi\rnope\r", DEFAULT),
    ("escape at the password", NOON, FIRST_RUN, dict(ansi=1), b"hi\rbr\x1b", DEFAULT),
    ("inside the window", NOON, WINDOW, dict(ansi=1), b"chat please\ry\r", DEFAULT),
    ("a sysop log already there", NOON, LOGGED, dict(ansi=1), b"once more\ry\r", DEFAULT),
    ("after hours, level enough", LATE, WINDOW, dict(ansi=1, level=10), b"late\rOPAL\ry\r", DEFAULT),
    ("after hours, level too low", LATE, WINDOW, dict(ansi=1, level=9), b"late\r", DEFAULT),
    ("after hours, level too low, no colour", LATE, WINDOW, dict(ansi=0, level=5), b"late\r", DEFAULT),
    ("confirmation refused", NOON, WINDOW, dict(ansi=1), b"x\rn\r", DEFAULT),
    ("confirmation y then escape", NOON, WINDOW, dict(ansi=0), b"x\ry\x1b", DEFAULT),
    ("escape at the reason", NOON, WINDOW, dict(ansi=1), b"\x1b", DEFAULT),
    ("empty reason", NOON, WINDOW, dict(ansi=1), b"\r", DEFAULT),
    ("hang-up at the reason", NOON, WINDOW, dict(ansi=1), b"hel", DEFAULT),
    ("edited reason and refused keys", NOON, WINDOW, dict(ansi=0),
     b"ab\x08\x08\x08c\x7f\xe9\x00Hd\r\x1b", DEFAULT),
    ("escape then a key during the alarm", NOON, WINDOW, dict(ansi=1), b"x\ry\r\x1b\x1bq", DEFAULT),
    ("settings editor saves", NOON, WINDOW, dict(ansi=1, level=255),
     KEYWORD.lower() + b"\ra0930\rb1730\rc25\rdyesecret\rfdecoy\rgBack at five.\rx\rq", DEFAULT),
    # The file the first run made counts as read: the save goes through.
    ("first run, then the settings editor saves", NOON, FIRST_RUN, dict(ansi=1, level=255),
     KEYWORD.lower() + b"\ra0930\rq", DEFAULT),
    ("settings editor, refused values", NOON, WINDOW, dict(ansi=0, level=255),
     KEYWORD + b"\ra2400\rb-5\rc256\rdxe\rf\x1bg\rq", DEFAULT),
    ("keyword below the top level is a reason", NOON, WINDOW, dict(ansi=1, level=254), KEYWORD.lower() + b"\rn\r", DEFAULT),
    # Telnet's Enter and the sequences of cursor and function keys: a DOS
    # board behind a telnet bridge gets them as a Linux host does.
    ("telnet Enter, CR LF", NOON, WINDOW, dict(ansi=1), b"chat\r\ny\r\n", DEFAULT),
    ("telnet Enter, CR NUL", NOON, WINDOW, dict(ansi=0), b"chat\r\0y\r\0", DEFAULT),
    ("telnet Enter in the settings editor", NOON, WINDOW, dict(ansi=1, level=255),
     KEYWORD.lower() + b"\r\na0930\r\0d\r\nq", DEFAULT),
    ("cursor and function keys", NOON, WINDOW, dict(ansi=1), b"a\x1b[Db\x1bOP\x1b[15~\r\x1b[Ay\r", DEFAULT),
    ("cursor keys in the settings editor", NOON, WINDOW, dict(ansi=0, level=255),
     KEYWORD.lower() + b"\r\x1b[Aa09\x1b[1;5D30\r\x1bOPq", DEFAULT),
    ("quoted argument between blanks", NOON, WINDOW, dict(ansi=1), b"x\ry\r",
     Named(' \t "%sDROP.TXT"\t', ["DROP.TXT"])),
    ("quotes inside an argument, and a second one", NOON, WINDOW, dict(ansi=0), b"x\ry\r",
     Named(' DR"OP.T"XT "more words"', ["DROP.TXT", "more words"])),
    ("empty quoted argument", NOON, WINDOW, dict(ansi=1), b"x\r", Named(' ""', [""])),
    ("missing drop file", NOON, WINDOW, dict(ansi=1), b"x\r", Named(" NOFILE.TXT", ["NOFILE.TXT"])),
    ("missing data folder", NOON, FIRST_RUN, dict(ansi=1), b"hi\r" + REAL_PASSWORD + b"\ry\r", NO_DATA),
    ("settings with CR-only line ends, after hours", LATE, CR_ONLY, dict(ansi=1, level=10), b"late\rOPAL\ry\r",
     DEFAULT),
    ("a folder in PARLIX.DAT's place", NOON, FOLDER_IN_PLACE, dict(ansi=1), b"hi\r" + REAL_PASSWORD + b"\ry\r",
     DEFAULT),
    # PARLIX.CFG: read as PARLIX.DAT is, and one that cannot be read stops
    # the run as an unreadable PARLIX.DAT does.
    ("PARLIX.CFG beside the settings", NOON, dict(WINDOW, **{"PARLIX.CFG": CONFIG}), dict(ansi=1), b"x\ry\r",
     DEFAULT),
    ("a folder in PARLIX.CFG's place", NOON, dict(WINDOW, **{"PARLIX.CFG/": None}), dict(ansi=1), b"x\ry\r",
     DEFAULT),
]


def put_before(before, make_folder, write):
    """Puts the files a scenario starts with in place."""
    for name, data in before.items():
        if name.endswith("/"):
            make_folder(name[:-1])
        else:
            write(name, data)


def door_files(folder):
    """The files a run left in its folder, with their contents."""
    found = {}
    for name in os.listdir(folder):
        if name.upper() not in HARNESS_FILES and os.path.isfile(os.path.join(folder, name)):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
    return found


def run_on_linux(clock, before, drop, keys, naming):
    """Runs one scenario through the Linux door; returns its status, output
    and the files it left."""
    scratch = Scratch()
    try:
        folder = scratch.dir + "/"
        data = folder + "nodata/" if naming == NO_DATA else folder
        text = drop_file(scratch.dir, log_dir=folder, data_dir=data, **drop)
        scratch.write("DROP.TXT" if isinstance(naming, Named) else "chain.txt", text.encode())
        put_before(before, lambda name: os.mkdir(scratch.path(name)), scratch.write)
        args = naming.linux if isinstance(naming, Named) else []
        status, output = run_pipe(args, keys, scratch.dir, prefix=door.faked_clock("@" + clock),
                                  env={"FAKETIME_DONT_FAKE_MONOTONIC": "1"})
        return status, output, door_files(scratch.dir)
    finally:
        scratch.cleanup()


@unittest.skipUnless(dosbox.available(), "dosbox is not installed")
class DosMatchesLinux(unittest.TestCase):
    def test_scenarios(self):
        self.assertTrue(os.path.exists(PARLIX_COM), "no PARLIX.COM in %s (configure with -DPARLIX_DOS=ON "
                        "to see why it was not built)" % BUILD_DIR)
        self.assertTrue(os.path.exists(DOOR), "no Linux door at " + DOOR)
        self.assertTrue(dosbox.faketime_available(), "faketime is not installed")

        # One DOSBox start for each time of day, running all its requests.
        clocks = sorted({s[1] for s in SCENARIOS})
        dos = {}
        for clock in clocks:
            drive = dosbox.Drive()
            self.addCleanup(drive.cleanup)
            drive.install(PARLIX_COM)
            for number, (name, when, before, drop, keys, naming) in enumerate(SCENARIOS):
                if when != clock:
                    continue
                folder = "R%02d" % number
                prefix = "C:\\%s\\" % folder
                data = prefix + "NODATA\\" if naming == NO_DATA else prefix
                text = drop_file(prefix, log_dir=prefix, data_dir=data, **drop)
                drive.write("DROP.TXT" if isinstance(naming, Named) else "CHAIN.TXT", text.encode(), folder)
                drive.write("KEYS.TXT", keys, folder)
                put_before(before, lambda name, folder=folder: os.makedirs(drive.path(folder, name)),
                           lambda name, data, folder=folder: drive.write(name, data, folder))
                args = naming.dos.replace("%s", prefix) if isinstance(naming, Named) else ""
                drive.run_in(folder, "C:\\PARLIX.COM%s < KEYS.TXT > OUT.TXT" % args)
            log = drive.start(clock=clock, timeout=120)
            for number, scenario in enumerate(SCENARIOS):
                if scenario[1] == clock:
                    dos[number] = (drive, "R%02d" % number, log)

        for number, (name, clock, before, drop, keys, naming) in enumerate(SCENARIOS):
            with self.subTest(name):
                drive, folder, log = dos[number]
                self.assertTrue(os.path.exists(drive.path(folder, "EL.TXT")),
                                "the DOS run did not finish; DOSBox said:\n" + log)
                status, output, files = run_on_linux(clock, before, drop, keys, naming)
                self.assertEqual(drive.read("OUT.TXT", folder), output)
                self.assertEqual(drive.status(folder), status)
                # Also catches a temporary file left behind by a save.
                self.assertEqual(door_files(drive.path(folder)), files)


# ---- Drop-file layouts and the options -------------------------------------


FIRST_PAGE = b"Need help\r" + REAL_PASSWORD + b"\ry\r"

# name, the files there before (paths with "/", names in capitals, as DOS
# leaves them), keys, the DOS command tail and the Linux arguments (%s is the
# request's folder with its separator), and whether the output is for the
# shell (its line ends are then each platform's own).
LAYOUT_SCENARIOS = [
    ("DOOR32.SYS, CR LF", {"DOOR32.SYS": door.door32()}, FIRST_PAGE, " DOOR32.SYS", ["DOOR32.SYS"], False),
    ("DOOR32.SYS, LF, ASCII", {"DOOR32.SYS": door.door32(emulation=0, eol="\n")}, FIRST_PAGE,
     " DOOR32.SYS", ["DOOR32.SYS"], False),
    ("DOOR.SYS, no alias, NG", {"DOOR.SYS": door.door_sys(alias="", graphics="NG")}, FIRST_PAGE,
     " door.sys", ["DOOR.SYS"], False),
    ("DOOR.SYS of 31 lines, long folders", {"DOOR.SYS": door.door_sys(lines=31, folder="C:\\" + "F" * 1200 + "\\")},
     FIRST_PAGE, " DOOR.SYS", ["DOOR.SYS"], False),
    ("DORINFO1.DEF", {"DORINFO1.DEF": door.dorinfo()}, FIRST_PAGE, " DORINFO1.DEF", ["DORINFO1.DEF"], False),
    ("DORINFO3.DEF, LF, no last name", {"DORINFO3.DEF": door.dorinfo(last="", graphics=0, eol="\n")},
     FIRST_PAGE, " DORINFO3.DEF", ["DORINFO3.DEF"], False),
    ("a node folder", {"NODE/DOOR32.SYS": door.door32(), "NODE/DOOR.SYS": door.door_sys()},
     FIRST_PAGE, " NODE", ["NODE"], False),
    ("a node folder with its separator", {"NODE/DOOR.SYS": door.door_sys()}, FIRST_PAGE, " NODE\\",
     ["NODE/"], False),
    ("--data and --log", {"DOOR32.SYS": door.door32(), "DATA/KEEP": b"", "LOGS/KEEP": b""}, FIRST_PAGE,
     " --data=%sDATA --log=%sLOGS\\NODE1.LOG DOOR32.SYS", ["--data=%sDATA", "--log=%sLOGS/NODE1.LOG", "DOOR32.SYS"],
     False),
    ("--data with its separator, after the drop file", {"DORINFO1.DEF": door.dorinfo(), "DATA/KEEP": b""},
     FIRST_PAGE, " DORINFO1.DEF --data=%sDATA\\", ["DORINFO1.DEF", "--data=%sDATA/"], False),
    ("chain.txt with --log", {"chain.txt": None}, FIRST_PAGE, " --log=OTHER.LOG", ["--log=OTHER.LOG"], False),
    ("-- before a drop file named -X.TXT", {"-X.TXT": None}, FIRST_PAGE, " -- -X.TXT", ["--", "-X.TXT"], False),
    ("a path over 80 characters", {"DOOR32.SYS": door.door32()}, FIRST_PAGE,
     " --data=" + "D" * 80 + " DOOR32.SYS", ["--data=" + "D" * 80, "DOOR32.SYS"], False),
    # The layouts hosts write beside these, and the hosts' own shapes.
    ("SFDOORS.DAT", {"SFDOORS.DAT": door.sfdoors()}, FIRST_PAGE, " SFDOORS.DAT", ["SFDOORS.DAT"], False),
    ("CALLINFO.BBS, LF, MONO", {"CALLINFO.BBS": door.callinfo(colour="MONO", eol="\n")}, FIRST_PAGE,
     " CALLINFO.BBS", ["CALLINFO.BBS"], False),
    ("TRIBBS.SYS", {"TRIBBS.SYS": door.tribbs()}, FIRST_PAGE, " TRIBBS.SYS", ["TRIBBS.SYS"], False),
    ("DOORFILE.SR, a trailing space", {"DOORFILE.SR": door.doorfile(ansi="1 ")}, FIRST_PAGE, " DOORFILE.SR",
     ["DOORFILE.SR"], False),
    ("UTIDOOR.TXT", {"UTIDOOR.TXT": door.utidoor()}, FIRST_PAGE, " UTIDOOR.TXT", ["UTIDOOR.TXT"], False),
    ("DOOR.SYS, the cut handle, node 70000", {"DOOR.SYS": door.door_sys("Night Owl", "Night Ow", node=70000)},
     FIRST_PAGE, " DOOR.SYS", ["DOOR.SYS"], False),
    ("DORINFO1.DEF, the alias twice", {"DORINFO1.DEF": door.dorinfo("Night Owl", "Night Owl")}, FIRST_PAGE,
     " DORINFO1.DEF", ["DORINFO1.DEF"], False),
    ("a node folder holding DORINFOA.DEF", {"NODE/DORINFOA.DEF": door.dorinfo()}, FIRST_PAGE, " NODE", ["NODE"],
     False),
    ("a node folder holding two nodes' DORINFOx.DEF", {"NODE/DORINFO2.DEF": door.dorinfo(),
                                                       "NODE/DORINFO0.DEF": door.dorinfo()}, FIRST_PAGE, " NODE",
     ["NODE"], False),
    ("PCBOARD.SYS is refused", {"PCBOARD.SYS": b"\x01" + door.PASSWORD.encode() + b"\x00" * 60}, FIRST_PAGE,
     " PCBOARD.SYS", ["PCBOARD.SYS"], False),
    # The most common Linux host's own layout, and its TRIBBS.SYS handle.
    ("XTRN.DAT, CR LF", {"XTRN.DAT": door.xtrn(eol="\r\n")}, FIRST_PAGE, " XTRN.DAT", ["XTRN.DAT"], False),
    ("XTRN.DAT, Mono, 300 programs", {"XTRN.DAT": door.xtrn(ansi="Mono", programs=["Door %d" % i for i in range(300)])},
     FIRST_PAGE, " XTRN.DAT", ["XTRN.DAT"], False),
    ("XTRN.DAT, its real name past 64 KiB", {"XTRN.DAT": door.xtrn(programs=["D%04d" % i + "x" * 40
                                                                             for i in range(1500)])},
     FIRST_PAGE, " XTRN.DAT", ["XTRN.DAT"], False),
    ("TRIBBS.SYS, the cut handle", {"TRIBBS.SYS": door.tribbs(name="Night Owl", alias="Night Ow")}, FIRST_PAGE,
     " TRIBBS.SYS", ["TRIBBS.SYS"], False),
    # A node folder holding older calls' files: the newest is read, and of
    # those written with it, DOOR32.SYS before DOOR.SYS.
    ("a node folder, the newest file", {"NODE/CHAIN.TXT": (door.drop_file("C:\\", alias="OLD CALLER"), 980),
                                        "NODE/XTRN.DAT": (door.xtrn(name="Old Caller"), 7200),
                                        "NODE/DOOR.SYS": (door.door_sys(alias="Newest"), 0),
                                        "NODE/DOOR32.SYS": (door.door32(alias="Written with it"), 4)},
     FIRST_PAGE, " NODE", ["NODE"], False),
    ("chain.txt, folders without a separator", {"chain.txt": "nosep", "DATA/KEEP": b"", "LOGS/KEEP": b""},
     FIRST_PAGE, "", [], False),
    ("--help", {}, b"", " --help", ["--help"], True),
    ("--version", {}, b"", " --version", ["--version"], True),
    ("an unknown option", {"DOOR32.SYS": door.door32()}, FIRST_PAGE, " --frob DOOR32.SYS",
     ["--frob", "DOOR32.SYS"], True),
    ("-h", {}, b"", " -h", ["-h"], True),
    ("-V", {}, b"", " -V", ["-V"], True),
    ("an option without its value", {"DOOR32.SYS": door.door32()}, FIRST_PAGE, " DOOR32.SYS --log",
     ["DOOR32.SYS", "--log"], True),
    # The values as the next word, and a pause that the end of the keys cuts
    # short.
    ("--data DIR --log FILE --pause N", {"DOOR32.SYS": door.door32(), "DATA/KEEP": b""},
     b"hi\r" + REAL_PASSWORD + b"\rn\r",
     " --data %sDATA --log %sNODE.LOG --pause 30 DOOR32.SYS", ["--data", "%sDATA", "--log", "%sNODE.LOG", "--pause",
                                                             "30", "DOOR32.SYS"], False),
]

# --check in DOS: what DOS can tell, and its status (no Linux counterpart).
DOS_CHECKS = [
    ("--check, a good setup", {"DOOR32.SYS": door.door32()}, " --check DOOR32.SYS", 0,
     [b"drop file: DOOR32.SYS\r\n", b"layout: DOOR32.SYS\r\n", b"alias: Lone Wolf\r\n", b"node: 3\r\n",
      b"PARLIX.DAT: would be created with the first-run settings\r\n", b"sysop log: PARLIX.LOG would be created\r\n",
      b"speaker: the PC speaker\r\n", b"idle limit: 300 seconds (the default)\r\n", b"result: ready"]),
    ("--check, no drop file and no data folder", {}, " --check --data=%sNONE NOFILE.TXT", 1,
     [b"PROBLEM drop file: NOFILE.TXT cannot be read: it is missing\r\n", b"result: not ready; PROBLEM lines: 1\r\n"]),
    ("--check, folders without a separator", {"chain.txt": "nosep", "DATA/KEEP": b"", "LOGS/KEEP": b""},
     " --check", 0,
     [b"data folder: %sDATA\\ (its line has no separator at its end: the door adds one)\r\n",
      b"sysop log: %sLOGS\\SYSOP.LOG would be created (its line has no separator at its end: the door adds one)\r\n"]),
    ("--check, a layout without a level", {"DOORFILE.SR": door.doorfile()}, " --check DOORFILE.SR", 0,
     [b"DOORFILE.SR: carries no security level: the door reads 0, so the settings editor cannot be opened from it; "
      b"use a drop file of level 255\r\n", b"alias: Night Owl\r\n", b"name: Ann Example\r\n"]),
    ("--check, a binary layout", {"EXITINFO.BBS": b"\x01\x02"}, " --check EXITINFO.BBS", 1,
     [b"PROBLEM EXITINFO.BBS: is a binary layout"]),
    ("--check, a missing data folder", {"DOOR.SYS": door.door_sys()}, " --check --data=%sNONE DOOR.SYS", 1,
     [b"PROBLEM %sNONE\\PARLIX.DAT: is missing and cannot be created: its folder is missing; make it with MD\r\n", b"PROBLEM sysop log: "]),
    ("--check, a pause", {"DOOR32.SYS": door.door32()}, " --check --pause 5 DOOR32.SYS", 0,
     [b"pause: 5 seconds (--pause)\r\n"]),
    ("--check, PARLIX.CFG", {"DOOR32.SYS": door.door32(), "PARLIX.CFG": CONFIG}, " --check DOOR32.SYS", 0,
     [b"PARLIX.CFG: is read\r\n", b"PARLIX.CFG line 3: PARLIX_MQTT_TOPIC is used\r\n",
      b"warning: PARLIX.CFG line 4 is no PARLIX_NAME=value line; it is ignored\r\n",
      b"pause: 3 seconds (PARLIX_PAUSE from PARLIX.CFG line 5)\r\n",
      b"idle limit: 45 seconds (PARLIX_IDLE_SECONDS from PARLIX.CFG line 2)\r\n"]),
    # Three values fill PARLIX.COM's 512-byte block but for the byte that
    # ends it (211 + 211 + 89 bytes with their NULs): a fourth finds no room.
    ("--check, PARLIX.CFG fills the environment block",
     {"DOOR32.SYS": door.door32(),
      "PARLIX.CFG": b"PARLIX_A1=" + b"x" * 200 + b"\r\nPARLIX_A2=" + b"y" * 200 + b"\r\nPARLIX_A3=" + b"z" * 78 +
                    b"\r\nPARLIX_A4=w\r\n"},
     " --check DOOR32.SYS", 0,
     [b"PARLIX.CFG line 3: PARLIX_A3 is used\r\n",
      b"PARLIX.CFG line 4: PARLIX_A4 is passed over: no room is left for it\r\n", b"result: ready"]),
    ("--check, an option over PARLIX.CFG", {"DOOR32.SYS": door.door32(), "PARLIX.CFG": CONFIG},
     " --check --pause=1 DOOR32.SYS", 0, [b"pause: 1 seconds (--pause)\r\n"]),
    ("--check, a folder in PARLIX.CFG's place", {"DOOR32.SYS": door.door32(), "PARLIX.CFG/KEEP": b""},
     " --check DOOR32.SYS", 1,
     [b"PROBLEM PARLIX.CFG: may not be used: it cannot be opened for reading; runs stop\r\n"]),
    ("a bad pause", {"DOOR32.SYS": door.door32()}, " --pause=5s DOOR32.SYS", 2, []),
    # DOS has the console: the Linux door's socket options are unknown there,
    # and a DOOR32.SYS that names a socket is read as any other.
    ("--socket is unknown", {"DOOR32.SYS": door.door32()}, " --socket=5 DOOR32.SYS", 2, []),
    ("--telnet is unknown", {"DOOR32.SYS": door.door32()}, " --telnet DOOR32.SYS", 2, []),
    ("--check, DOOR32.SYS comm type 2", {"DOOR32.SYS": door.door32()}, " --check DOOR32.SYS", 0,
     [b"drop file: DOOR32.SYS\r\n", b"result: ready"]),
    ("--check, a node folder", {"NODE/CHAIN.TXT": (door.drop_file("C:\\"), 980), "NODE/DOOR32.SYS": (door.door32(), 4),
                                "NODE/DOOR.SYS": (door.door_sys(), 0)}, " --check NODE", 0,
     [b"drop file: NODE\\door32.sys\r\n", b"NODE\\chain.txt: passed over: 976 seconds older than the file read\r\n",
      b"NODE\\door.sys: passed over: written with the file read, which comes first\r\n"]),
    ("--check, XTRN.DAT", {"XTRN.DAT": door.xtrn(eol="\r\n")}, " --check XTRN.DAT", 0,
     [b"layout: XTRN.DAT\r\n", b"alias: Night Owl\r\n", b"name: Ann Example\r\n", b"level: 50\r\n",
      b"node: 3\r\n"]),
] + [
    # The sysop's shell commands of the Linux door: the keyboard answers here.
    ("%s is unknown" % option, {"DOOR32.SYS": door.door32()}, " %s DOOR32.SYS" % option, 2, [])
    for option in ("--pages", "--answer", "--answer=3", "--chat=3", "--settings", "--unanswered-status=7",
                   "--check --notify")
]

# PARLIX_IDLE_SECONDS by the one rule of both builds, and the idle-limit
# line --check gives for it.
IDLE_VALUES = [
    ("+30", b"idle limit: 30 seconds (PARLIX_IDLE_SECONDS from the environment)"),
    (" 30", b"idle limit: 30 seconds (PARLIX_IDLE_SECONDS from the environment)"),
    ("030", b"idle limit: 30 seconds (PARLIX_IDLE_SECONDS from the environment)"),
    ("-0", b"PROBLEM idle limit: PARLIX_IDLE_SECONDS=-0 is not a number of seconds; 300 are used"
     b" (from the environment)"),
    ("30x", b"PROBLEM idle limit: PARLIX_IDLE_SECONDS=30x is not a number of seconds; 300 are used"
     b" (from the environment)"),
]


def idle_line(report):
    """The idle-limit line of a --check report, without its line end."""
    lines = [line for line in report.replace(b"\r\n", b"\n").split(b"\n") if b"idle limit: " in line]
    return lines[0] if len(lines) == 1 else lines


# The --help lines of the Linux door's options that PARLIX.COM does not
# have: the socket options, the sysop's shell commands, and the environment
# values of Linux's speakers, notifier and sysop's commands.
LINUX_ONLY_HELP = (re.compile(rb"  --socket=N .*\n(?:  +[^-].*\n)*  --telnet\b.*\n"),
                   re.compile(rb"^  --(unanswered-status|pages|answer|chat|settings|check --notify)\b.*\n", re.M),
                   re.compile(rb"^  PARLIX_(SPEAKER|NOTIFY|UNANSWERED_STATUS|CHAT_LOG)\b.*\n", re.M))


def layout_files(folder):
    """The files below `folder` that the door wrote or the test put there,
    with their contents, by their paths with "/"."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            if relative.upper() not in HARNESS_FILES:
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


# The time the files of a scenario are written before, less their ages.
NOW = int(time.time())


def folder_writer(root):
    """A writer of files below the host folder `root`, for place_files; a
    file given an age is made that many seconds old."""
    def write(relative, data, age=None):
        path = os.path.join(root, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if age is not None:
            os.utime(path, (NOW - age, NOW - age))
    return write


def place_files(files, write, prefix):
    for relative, text in files.items():
        if isinstance(text, tuple):  # (the text, its age in seconds)
            text, age = text
            write(relative, text.encode() if isinstance(text, str) else text, age)
            continue
        if text is None:  # a CHAIN.TXT whose folders are the request's own
            text = drop_file(prefix, log_dir=prefix, data_dir=prefix)
        elif text == "nosep":  # ... its DATA and LOGS, written without a separator at their end
            text = drop_file(prefix, log_dir=prefix + "LOGS", data_dir=prefix + "DATA", eol="\n")
        write(relative, text.encode() if isinstance(text, str) else text)


@unittest.skipUnless(dosbox.available(), "dosbox is not installed")
class DosLayoutsMatchLinux(unittest.TestCase):
    def test_layouts_and_options(self):
        self.assertTrue(os.path.exists(PARLIX_COM), "no PARLIX.COM in %s" % BUILD_DIR)
        self.assertTrue(dosbox.faketime_available(), "faketime is not installed")
        drive = dosbox.Drive()
        self.addCleanup(drive.cleanup)
        drive.install(PARLIX_COM)
        runs = [(name, files, keys, tail) for name, files, keys, tail, _, _ in LAYOUT_SCENARIOS] + \
               [(name, files, b"", tail) for name, files, tail, _, _ in DOS_CHECKS]
        for number, (name, files, keys, tail) in enumerate(runs):
            folder = "L%02d" % number
            prefix = "C:\\%s\\" % folder

            place_files(files, folder_writer(drive.path(folder)), prefix)
            drive.write("KEYS.TXT", keys, folder)
            drive.run_in(folder, "C:\\PARLIX.COM%s < KEYS.TXT > OUT.TXT" % tail.replace("%s", prefix))
        log = drive.start(clock=NOON, timeout=180)

        for number, (name, files, keys, tail, linux_args, shell) in enumerate(LAYOUT_SCENARIOS):
            with self.subTest(name):
                folder = "L%02d" % number
                self.assertTrue(os.path.exists(drive.path(folder, "EL.TXT")), "the DOS run did not finish:\n" + log)
                scratch = Scratch()
                try:
                    os.remove(scratch.drop_path)
                    place_files(files, folder_writer(scratch.dir), scratch.dir + "/")
                    args = [a.replace("%s", scratch.dir + "/") for a in linux_args]
                    status, output = run_pipe(args, keys, scratch.dir, prefix=door.faked_clock("@" + NOON),
                                              env={"FAKETIME_DONT_FAKE_MONOTONIC": "1"})
                    linux_files = layout_files(scratch.dir)
                finally:
                    scratch.cleanup()
                dos_output = drive.read("OUT.TXT", folder)
                if shell:
                    dos_output = dos_output.replace(b"\r\n", b"\n")
                    for linux_only in LINUX_ONLY_HELP:
                        output = linux_only.sub(b"", output)
                self.assertEqual(dos_output, output)
                self.assertEqual(drive.status(folder), status)
                if b"User Paging:" in output and b"\x1b[" in output:
                    self.assertIn(b"\x1b[2J\x1b[H\x1b[1;33m\x1b[1mUser Paging:", dos_output)
                # A CHAIN.TXT holds each platform's own folders.
                dos_files = layout_files(drive.path(folder))
                for relative in [r for r, text in files.items() if text is None or text == "nosep"]:
                    self.assertEqual(dos_files.pop(relative, None) is None, linux_files.pop(relative, None) is None)
                self.assertEqual(dos_files, linux_files)

        for number, (name, files, tail, status, lines) in enumerate(DOS_CHECKS, len(LAYOUT_SCENARIOS)):
            with self.subTest(name):
                folder = "L%02d" % number
                report = drive.read("OUT.TXT", folder)
                self.assertEqual(drive.status(folder), status, report)
                for line in lines:
                    self.assertIn(line.replace(b"%s", ("C:\\%s\\" % folder).encode()), report)
                # Nothing created: only the files put there before.
                self.assertEqual(sorted(layout_files(drive.path(folder))),
                                 sorted(f for f in files if f.upper() not in HARNESS_FILES))

    def test_idle_limit_values(self):
        self.assertTrue(os.path.exists(PARLIX_COM), "no PARLIX.COM in %s" % BUILD_DIR)
        drive = dosbox.Drive()
        self.addCleanup(drive.cleanup)
        drive.install(PARLIX_COM)
        for number, (value, _) in enumerate(IDLE_VALUES):
            folder = "I%02d" % number
            drive.write("DOOR32.SYS", door.door32().encode(), folder)
            drive.run_in(folder, "SET PARLIX_IDLE_SECONDS=" + value, "C:\\PARLIX.COM --check DOOR32.SYS > OUT.TXT",
                         "SET PARLIX_IDLE_SECONDS=")
        log = drive.start(timeout=60)
        for number, (value, wanted) in enumerate(IDLE_VALUES):
            with self.subTest(repr(value)):
                folder = "I%02d" % number
                self.assertTrue(os.path.exists(drive.path(folder, "EL.TXT")), "the DOS run did not finish:\n" + log)
                scratch = Scratch()
                self.addCleanup(scratch.cleanup)
                scratch.write("DOOR32.SYS", door.door32().encode())
                status, linux = run_pipe(["--check", "DOOR32.SYS"], b"", scratch.dir,
                                         env={"PARLIX_IDLE_SECONDS": value})
                dos = drive.read("OUT.TXT", folder)
                self.assertEqual(idle_line(dos), wanted, dos)
                self.assertEqual(idle_line(linux), wanted, linux)
                self.assertEqual(drive.status(folder), status)


if __name__ == "__main__":
    unittest.main()
