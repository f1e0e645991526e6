"""parlix --check through the real program: a good setup, and each thing it
reports as wrong, with its status; it never creates, empties or changes a
file, never starts the notifier and never waits on a FIFO."""

import ctypes
import os
import shutil
import stat
import subprocess
import unittest

import door
from screens import OPEN_GATE, REAL_PASSWORD, settings

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def alsa_installed():
    try:
        ctypes.CDLL("libasound.so.2")
        return True
    except OSError:
        return False


def check(args, cwd, env=None, prefix=()):
    proc = subprocess.run(list(prefix) + [door.DOOR, "--check"] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=door.door_env(env), timeout=30)
    return proc.returncode, proc.stdout.decode("latin-1")


def snapshot(folder):
    """Every entry below `folder` with its kind, size, mode and modification time."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            found[os.path.relpath(path, folder)] = (stat.S_IFMT(info.st_mode), info.st_size, info.st_mode,
                                                    info.st_mtime_ns)
    return found


class Check(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.s.write("SYSOP.LOG", b"earlier\r\n")

    def checked(self, args=(), env=None, status=0, prefix=()):
        """Runs --check, asserts its status and that nothing changed; returns the report."""
        before = snapshot(self.s.dir)
        got, report = check(list(args), self.s.dir, env, prefix)
        self.assertEqual(got, status, report)
        self.assertEqual(snapshot(self.s.dir), before, "--check changed something")
        self.assertNotIn("\r", report)
        if status == 0:
            self.assertNotIn("PROBLEM", report)
            self.assertTrue(report.endswith("result: ready: a caller would get a working page\n"), report)
        else:
            self.assertIn("result: not ready; PROBLEM lines: ", report)
        return report

    def test_a_good_setup(self):
        folder = self.s.dir + "/"
        report = self.checked(env={"PARLIX_SPEAKER": "none"})
        for line in ["drop file: chain.txt", "layout: CHAIN.TXT", "alias: NIGHT OWL", "name: Nora Example",
                     "level: 20", "colour: yes", "data folder: " + folder,
                     folder + "PARLIX.DAT: would be read", "sysop log: " + folder + "SYSOP.LOG can be appended to",
                     "speaker: silent (PARLIX_SPEAKER=none)", "notifier: none (PARLIX_NOTIFY is not set)",
                     "idle limit: 300 seconds (the default)"]:
            self.assertIn(line + "\n", report)

    def test_the_clock_and_time_zone_a_run_would_use(self):
        """The gate's time is named with the zone it is read in: the one TZ
        gives (as a host may give its doors another than the sysop's shell),
        else the machine's."""
        report = self.checked(env={"PARLIX_SPEAKER": "none", "TZ": "Pacific/Kiritimati"})
        clock = [line for line in report.split("\n") if line.startswith("clock: ")]
        self.assertEqual(len(clock), 1, report)
        self.assertRegex(clock[0], r"^clock: \d{4}, time zone \+14, from TZ=Pacific/Kiritimati in this "
                                   r"command's environment$")
        if "TZ" in os.environ:
            return
        report = self.checked(env={"PARLIX_SPEAKER": "none"})
        self.assertRegex(report, r"\nclock: \d{4}, time zone \S+, (from /etc/localtime.*; TZ is not set|UTC: TZ is "
                                 r"not set and there is no /etc/localtime)\n")
        self.assertRegex(report, r"\nnow: (after|inside the) hours: a caller paging now is not asked for one\n")

    def test_each_layout_and_a_first_run(self):
        for name, text, lines in [
            ("door32.sys", door.door32(emulation=0, node=7), ["layout: DOOR32.SYS", "alias: Lone Wolf",
                                                                    "colour: no", "node: 7"]),
            ("DOOR.SYS", door.door_sys(alias=""), ["layout: DOOR.SYS", "alias: Nora Example", "node: 4"]),
            ("dorinfo1.def", door.dorinfo(), ["layout: DORINFO", "name: MARY SMITH", "level: 20"]),
        ]:
            with self.subTest(name):
                # A node folder holding only this drop file; no PARLIX.DAT yet.
                shutil.rmtree(self.s.path("node"), ignore_errors=True)
                os.makedirs(self.s.path("node"))
                self.s.write("node/" + name, text.encode())
                report = self.checked(["node"], env={"PARLIX_SPEAKER": "none"})
                # Folders are shown resolved: the current one as an absolute path.
                here = self.s.dir + "/"
                for line in lines + ["drop file: node/" + name, "data folder: " + here,
                                     here + "PARLIX.DAT: would be read",
                                     "sysop log: " + here + "PARLIX.LOG would be created"]:
                    self.assertIn(line + "\n", report)
                self.assertEqual("node: " in report, not name.startswith("dorinfo"))
        os.remove(self.s.path("PARLIX.DAT"))
        report = self.checked(["--data=node", "node"], env={"PARLIX_SPEAKER": "none"})
        node = self.s.path("node") + "/"
        self.assertIn("data folder: %s\n%sPARLIX.DAT: would be created with the first-run settings\n"
                      "sysop log: %sPARLIX.LOG would be created\n" % (node, node, node), report)

    def test_a_missing_slash_shows_in_the_path(self):
        # A folder gets its separator, and --check says so; a prefix that
        # is not a folder is joined as written.
        self.s.write_drop(data_dir=self.s.dir)
        report = self.checked()
        self.assertIn("data folder: %s/ (its line has no separator at its end: the door adds one)\n%s/PARLIX.DAT: "
                      "would be read\n" % (self.s.dir, self.s.dir), report)
        self.s.write_drop(data_dir=self.s.dir + "/board-")
        report = self.checked()
        self.assertIn(self.s.dir + "/board-PARLIX.DAT: would be created", report)

    def test_relative_paths_are_shown_resolved(self):
        os.mkdir(self.s.path("logs"))
        self.s.write("notify", b"#!/bin/sh\n")
        os.chmod(self.s.path("notify"), 0o755)
        report = self.checked(["--data=./", "--log=./logs/./parlix.log"],
                              env={"PARLIX_SPEAKER": "wav:./logs/alarm.wav", "PARLIX_NOTIFY": "notify",
                                   "PATH": ".:/usr/bin:/bin"})
        for line in ["data folder: %s/\n%s/PARLIX.DAT: would be read\n" % (self.s.dir, self.s.dir),
                     "sysop log: %s/logs/parlix.log would be created\n" % self.s.dir,
                     "speaker: none; the alarm is recorded to %s/logs/alarm.wav\n" % self.s.dir,
                     "notifier: %s/notify would be started at each page\n" % self.s.dir]:
            self.assertIn(line, report)

    def test_what_it_reports_as_wrong(self):
        fifo = self.s.path("pipe.log")
        os.mkfifo(fifo)
        self.s.write("notify.txt", b"not a program")
        cases = [
            ("no drop file", ["nowhere.txt"], {}, ["PROBLEM drop file: nowhere.txt cannot be read: it is missing"]),
            ("a FIFO as the drop file", [fifo], {},
             ["PROBLEM drop file: " + fifo + " cannot be read: it is not a regular file"]),
            ("an empty folder", [self.s.path("empty") + "/"], {},
             ["PROBLEM drop file: %s/ cannot be read: it is a folder with no drop file in it" % self.s.path("empty")]),
            ("a data folder that is not there", ["--data=" + self.s.path("gone")], {},
             ["PROBLEM " + self.s.path("gone") + "/PARLIX.DAT: is missing and cannot be created"]),
            ("--data too long", ["--data=/" + "d" * 79], {}, ["PROBLEM PARLIX.DAT: its path is over 80 characters"]),
            ("a folder in PARLIX.DAT's place", ["--data=" + self.s.path("folder")], {},
             ["PROBLEM " + self.s.path("folder") + "/PARLIX.DAT: is a folder, not a file; runs stop\n"]),
            ("a link to nowhere in PARLIX.DAT's place", ["--data=" + self.s.path("link")], {},
             ["PROBLEM " + self.s.path("link") + "/PARLIX.DAT: cannot be opened for reading; runs stop\n"]),
            ("--log too long", ["--log=/" + "l" * 80], {}, ["PROBLEM sysop log: its path is over 80 characters"]),
            ("the log a FIFO", ["--log=" + fifo], {}, ["PROBLEM sysop log: " + fifo + " cannot be appended to"]),
            ("the log a folder", ["--log=" + self.s.dir], {}, ["PROBLEM sysop log: "]),
            ("an unknown speaker", [], {"PARLIX_SPEAKER": "trumpet"},
             ["PROBLEM speaker: silent: PARLIX_SPEAKER=trumpet is not a speaker this door knows"]),
            ("a missing notifier", [], {"PARLIX_NOTIFY": "parlix-no-such-notifier"},
             ["PROBLEM notifier: PARLIX_NOTIFY=parlix-no-such-notifier is not found in PATH ("]),
            ("a notifier that is not executable", [], {"PARLIX_NOTIFY": self.s.path("notify.txt")},
             ["PROBLEM notifier: "]),
            ("a notifier that is a folder", [], {"PARLIX_NOTIFY": self.s.dir}, ["PROBLEM notifier: "]),
            ("idle seconds of letters", [], {"PARLIX_IDLE_SECONDS": "ten"},
             ["PROBLEM idle limit: PARLIX_IDLE_SECONDS=ten is not a number of seconds; 300 are used"]),
            ("negative idle seconds", [], {"PARLIX_IDLE_SECONDS": "-5"}, ["PROBLEM idle limit: "]),
            ("idle seconds with a unit", [], {"PARLIX_IDLE_SECONDS": "60s"}, ["PROBLEM idle limit: "]),
            # Too long to read whole: never cut into a number, shown cut.
            ("idle seconds too long", [], {"PARLIX_IDLE_SECONDS": "0" * 300 + "5"},
             ["PROBLEM idle limit: PARLIX_IDLE_SECONDS=" + "0" * 200 + " is not a number of seconds; 300 are used (from the environment)"]),
            ("a pause of letters", [], {"PARLIX_PAUSE": "soon"},
             ["PROBLEM pause: PARLIX_PAUSE is not a number of seconds from 0 to 3600; none is made"]),
            ("a pause too long", [], {"PARLIX_PAUSE": "3601"}, ["PROBLEM pause: "]),
            ("everything at once", ["--log=" + fifo], {"PARLIX_SPEAKER": "x", "PARLIX_IDLE_SECONDS": "x",
                                                       "PARLIX_NOTIFY": self.s.path("none")},
             ["result: not ready; PROBLEM lines: 4"]),
        ]
        os.makedirs(self.s.path("empty"))
        os.makedirs(self.s.path("folder/PARLIX.DAT"))
        os.makedirs(self.s.path("link"))
        os.symlink("nowhere", self.s.path("link/PARLIX.DAT"))
        for name, args, env, lines in cases:
            with self.subTest(name):
                report = self.checked(args, env=env, status=1)
                for line in lines:
                    self.assertIn(line, report)

    def test_what_it_reports_but_does_not_hold_against_the_setup(self):
        notifier = self.s.path("notify")
        marker = self.s.path("started")
        self.s.write("notify", ("#!/bin/sh\ntouch '%s'\n" % marker).encode())
        os.chmod(notifier, 0o755)
        self.s.write("alarm.wav", b"an earlier recording")
        cases = [
            ("no idle limit", {"PARLIX_IDLE_SECONDS": "0"}, "idle limit: none"),
            ("an idle limit", {"PARLIX_IDLE_SECONDS": "45"}, "idle limit: 45 seconds"),
            ("an idle limit with a sign and a zero", {"PARLIX_IDLE_SECONDS": " +045"}, "idle limit: 45 seconds"),
            ("no pause", {}, "pause: none (the default)\n"),
            ("a pause", {"PARLIX_PAUSE": "5"}, "pause: 5 seconds (PARLIX_PAUSE from the environment)\n"),
            ("a pcspkr device that is not there", {"PARLIX_SPEAKER": "pcspkr:" + self.s.path("nodev")},
             "speaker: silent: " + self.s.path("nodev") + " is missing"),
            ("a pcspkr device that is a FIFO", {"PARLIX_SPEAKER": "pcspkr:" + self.s.path("fifo")},
             "is not a character device"),
            ("a recording", {"PARLIX_SPEAKER": "wav:" + self.s.path("alarm.wav")},
             "speaker: none; the alarm is recorded to " + self.s.path("alarm.wav")),
            ("a sound card", {"PARLIX_SPEAKER": "alsa:hw:7"},
             "speaker: silent: ALSA's device hw:7 does not open" if alsa_installed()
             else "speaker: silent: libasound.so.2 is not installed"),
            ("a notifier", {"PARLIX_NOTIFY": notifier}, "notifier: " + notifier + " would be started at each page"),
            ("a notifier from PATH", {"PARLIX_NOTIFY": "notify", "PATH": self.s.dir + ":/usr/bin:/bin"},
             "notifier: " + notifier + " would be started"),
        ]
        os.mkfifo(self.s.path("fifo"))
        for name, env, line in cases:
            with self.subTest(name):
                report = self.checked(env=env)
                self.assertIn(line, report)
        # --pause wins over the environment, a bad value in it too.
        report = self.checked(["--pause", "7"], env={"PARLIX_PAUSE": "soon"})
        self.assertIn("pause: 7 seconds (--pause)\n", report)
        self.assertFalse(os.path.exists(marker), "--check started the notifier")
        self.assertEqual(self.s.read("alarm.wav"), b"an earlier recording")

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root to check as another user")
    def test_files_another_user_may_not_use(self):
        os.chmod(self.s.dir, 0o755)
        os.chmod(self.s.path("PARLIX.DAT"), 0o600)
        os.chmod(self.s.path("SYSOP.LOG"), 0o644)
        os.chmod(self.s.drop_path, 0o644)
        report = self.checked(status=1, prefix=NOBODY, env={"PARLIX_SPEAKER": "none"})
        self.assertIn("PROBLEM " + self.s.dir + "/PARLIX.DAT: cannot be opened for reading; runs stop\n",
                      report)
        self.assertIn("PROBLEM sysop log: " + self.s.dir + "/SYSOP.LOG cannot be appended to: this user has no "
                      "permission\n", report)
        self.assertIn("result: not ready; PROBLEM lines: 2", report)


REASON = b"Need help\r"
PAGE = REASON + b"y\rx"
NO_LOG = b"Can't open Sysop Log!"
ASKED = b"Enter Password"


def made(path):
    return lambda out, s: os.path.exists(s.path(path))


def not_made(path):
    return lambda out, s: not os.path.lexists(s.path(path)) or os.path.islink(s.path(path)) and \
        not os.path.exists(s.path(path))


def shown(text):
    return lambda out, s: text in out


def not_shown(text):
    return lambda out, s: text not in out


class BothWays(unittest.TestCase):
    """Each set-up is checked with --check and then run as a caller would
    use it: --check's verdict must be what the run then does."""

    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.marker = self.s.path("started")
        os.mkdir(self.s.path("logs"))
        self.s.write("good-notify", ("#!/bin/sh\ntouch '%s'\n" % self.marker).encode())
        self.s.write("bare-notify", ("touch '%s'\n" % self.marker).encode())
        self.s.write("lost-notify", ("#!/nowhere/sh\ntouch '%s'\n" % self.marker).encode())
        for name in ("good-notify", "bare-notify", "lost-notify"):
            os.chmod(self.s.path(name), 0o755)
        os.symlink(self.s.path("gone/x.log"), self.s.path("into-nowhere.log"))
        os.symlink(self.s.path("logs/linked.log"), self.s.path("linked.log"))
        os.symlink(self.s.path("gone/alarm.wav"), self.s.path("alarm-link.wav"))
        self.s.write("logs/kept.wav", b"kept")
        os.symlink(self.s.path("logs/kept.wav"), self.s.path("kept-link.wav"))
        os.link(self.s.path("logs/kept.wav"), self.s.path("kept-hard.wav"))

    def test_check_and_the_run_agree(self):
        s = self.s
        started = lambda out, _: os.path.exists(self.marker)
        # A notifier that is not started is given time to show that it was not.
        not_started = lambda out, _: door.holds(lambda: not os.path.exists(self.marker), 0.3)
        # name, args, environment, PARLIX.DAT (None: OPEN_GATE), keys,
        # what --check says (a PROBLEM line makes its status 1), and what
        # the run must then show.
        cases = [
            ("an empty --log", ["--log="], {}, None, PAGE,
             "PROBLEM sysop log: the path is empty", shown(NO_LOG)),
            ("a log in a missing folder", ["--log=" + s.path("gone/x.log")], {}, None, PAGE,
             "PROBLEM sysop log: %s cannot be appended to: its folder is missing" % s.path("gone/x.log"),
             shown(NO_LOG)),
            ("a log that is a dangling link into a missing folder", ["--log=into-nowhere.log"], {}, None, PAGE,
             "PROBLEM sysop log: %s cannot be appended to: its folder is missing" % s.path("into-nowhere.log"),
             shown(NO_LOG)),
            ("a log that is a dangling link into a folder", ["--log=linked.log"], {}, None, PAGE,
             "sysop log: %s would be created" % s.path("linked.log"),
             lambda out, s: NO_LOG not in out and os.path.exists(s.path("logs/linked.log"))),
            ("a log that is a folder", ["--log=logs"], {}, None, PAGE,
             "PROBLEM sysop log: %s cannot be appended to: it is not a regular file" % s.path("logs"),
             shown(NO_LOG)),
            ("a log below a file", ["--log=good-notify/x.log"], {}, None, PAGE,
             "PROBLEM sysop log: %s cannot be appended to: a part of its path is not a folder"
             % s.path("good-notify/x.log"), shown(NO_LOG)),
            ("a data folder that is missing", ["--data=" + s.path("gone")], {}, None, PAGE,
             "PROBLEM %s/PARLIX.DAT: is missing and cannot be created: its folder is missing; make it with "
             "mkdir -p, as the user the host runs doors as\n" % s.path("gone"),
             not_made("gone")),
            ("a notifier", [], {"PARLIX_NOTIFY": s.path("good-notify")}, None, PAGE,
             "notifier: %s would be started at each page" % s.path("good-notify"), started),
            ("a script without #!", [], {"PARLIX_NOTIFY": s.path("bare-notify")}, None, PAGE,
             "PROBLEM notifier: %s is executable, but the system cannot start it" % s.path("bare-notify"),
             not_started),
            ("a script whose interpreter is missing", [], {"PARLIX_NOTIFY": s.path("lost-notify")}, None, PAGE,
             "PROBLEM notifier: %s is executable, but the system cannot start it: the interpreter"
             % s.path("lost-notify"), not_started),
            ("a recording", [], {"PARLIX_SPEAKER": "wav:" + s.path("alarm.wav")}, None, PAGE,
             "speaker: none; the alarm is recorded to " + s.path("alarm.wav"), made("alarm.wav")),
            ("a recording in a missing folder", [], {"PARLIX_SPEAKER": "wav:" + s.path("gone/alarm.wav")}, None,
             PAGE, "speaker: silent: the recording %s cannot be created: its folder is missing"
             % s.path("gone/alarm.wav"), not_made("gone")),
            ("a recording through a dangling link", [], {"PARLIX_SPEAKER": "wav:" + s.path("alarm-link.wav")},
             None, PAGE, "speaker: silent: the recording %s is a symbolic link, which the door does not follow"
             % s.path("alarm-link.wav"), not_made("gone")),
            # A recording follows no link and takes no file with a second name.
            ("a recording through a link to a file", [], {"PARLIX_SPEAKER": "wav:" + s.path("kept-link.wav")},
             None, PAGE, "speaker: silent: the recording %s is a symbolic link, which the door does not follow"
             % s.path("kept-link.wav"), lambda out, s: s.read("logs/kept.wav") == b"kept"),
            ("a recording with a second hard link", [], {"PARLIX_SPEAKER": "wav:" + s.path("kept-hard.wav")},
             None, PAGE, "speaker: silent: the recording %s has another hard link" % s.path("kept-hard.wav"),
             lambda out, s: s.read("logs/kept.wav") == b"kept"),
            ("\"always require\" of 2", [], {}, settings(start=0, end=0, always=2), REASON + REAL_PASSWORD + b"\ry\rx",
             "warning: \"always require the password\" is 2 in PARLIX.DAT, not 0 or 1", not_shown(ASKED)),
            ("a real password of 17 characters", [], {}, settings(always=1, real=b"A" * 17), REASON + b"A" * 17 + b"\r",
             "warning: the real password in PARLIX.DAT has 17 characters", shown(b"WRONG PASSWORD")),
            ("a fake password of 16 characters", [], {}, settings(always=1, fake=b"F" * 16), REASON + b"F" * 16 + b"\r",
             "warning: the fake password in PARLIX.DAT has 16 characters", shown(b"WRONG PASSWORD")),
            ("an empty real password", [], {}, settings(always=1, real=b""), PAGE,
             "warning: the real password in PARLIX.DAT is empty", not_shown(ASKED)),
            ("a password the gate asks for", [], {}, settings(always=1), REASON + REAL_PASSWORD + b"\ry\rx",
             "would be read\nsysop log", shown(ASKED)),
            ("a start time of 2400", [], {}, settings(start=2400, end=1200), PAGE,
             "warning: the start time 2400 in PARLIX.DAT is no time of day", not_shown(b"PARLIX.DAT")),
            ("an end time with 75 minutes", [], {}, settings(start=800, end=975), PAGE,
             "warning: the end time 975 in PARLIX.DAT is no time of day", not_shown(b"PARLIX.DAT")),
        ]
        for name, args, env, dat, keys, says, shows in cases:
            with self.subTest(name):
                s.write("PARLIX.DAT", OPEN_GATE if dat is None else dat)
                for leftover in ("started", "alarm.wav", "logs/linked.log"):
                    if os.path.exists(s.path(leftover)):
                        os.remove(s.path(leftover))
                env = dict(env, PARLIX_SPEAKER=env.get("PARLIX_SPEAKER", "none"))
                before = snapshot(s.dir)
                status, report = check(args, s.dir, env)
                self.assertEqual(snapshot(s.dir), before, "--check changed something")
                self.assertIn(says, report)
                self.assertEqual(status, 1 if "PROBLEM" in says else 0, report)
                self.assertEqual("PROBLEM" in report, "PROBLEM" in says, report)
                _, out = door.run_pipe(args, keys, cwd=s.dir, env=env, timeout=30)
                if "notifier" in says and shows is started:
                    door.wait_until(lambda: os.path.exists(self.marker), "the notifier ran")
                self.assertTrue(shows(out, s), out)

    def test_a_settings_file_with_cr_line_ends_is_read_as_a_run_reads_it(self):
        # Whatever the reader makes of it, --check and the run read it alike.
        self.s.write("PARLIX.DAT", settings(always=1).replace(b"\r\n", b"\r"))
        _, report = check([], self.s.dir, {"PARLIX_SPEAKER": "none"})
        _, out = door.run_pipe([], REASON + REAL_PASSWORD + b"\ry\rx", cwd=self.s.dir, env={"PARLIX_SPEAKER": "none"},
                               timeout=30)
        self.assertEqual("the real password in PARLIX.DAT is empty" in report, ASKED not in out, report)

    def test_names_and_values_are_shown_escaped(self):
        drop = door.drop_file(self.s.dir, alias="Evil\x1b[2J\x1b]0;owned\x07", real_name="Zo\u00eb \u009b1mRAW")
        self.s.write("chain.txt", drop.encode().replace(b"RAW", b"\xff"))
        report = subprocess.run([door.DOOR, "--check"], cwd=self.s.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, env=door.door_env({"PARLIX_SPEAKER": "x\x1b[31m",
                                                                            "PARLIX_NOTIFY": "n\x9bo"}),
                                timeout=30).stdout
        self.assertIn(b"alias: Evil\\x1B[2J\\x1B]0;owned\\x07\n", report)
        self.assertIn("name: Zo\u00eb \\u009B1m\\xFF\n".encode(), report)
        self.assertIn(b"PARLIX_SPEAKER=x\\x1B[31m is not a speaker", report)
        self.assertIn(b"PARLIX_NOTIFY=n\\u009Bo is not found in PATH (", report)
        self.assertNotIn(b"\x1b", report)
        _, report = check(["--socket=\x1b]0;x\x07"], self.s.dir, {"PARLIX_SPEAKER": "none"})
        self.assertIn("PROBLEM line: --socket=\\x1B]0;x\\x07 names no connected stream socket", report)

    def test_speakers_that_would_be_silent(self):
        os.mkfifo(self.s.path("fifo"))
        cases = [
            ("pcspkr:/dev/null", "speaker: silent: /dev/null is not an input event device"),
            ("pcspkr:" + self.s.path("fifo"), "speaker: silent: %s is not a character device" % self.s.path("fifo")),
            ("pcspkr:" + self.s.path("nodev"), "speaker: silent: %s is missing" % self.s.path("nodev")),
            ("alsa:", "speaker: silent: \"alsa:\" names no device"),
            ("trumpet", "PROBLEM speaker: silent: PARLIX_SPEAKER=trumpet is not a speaker this door knows; it "
                        "takes auto, pcspkr[:DEVICE], console, alsa[:DEVICE], none, wav:FILE"),
        ]
        for value, line in cases:
            with self.subTest(value):
                _, report = check([], self.s.dir, {"PARLIX_SPEAKER": value})
                self.assertIn(line + "\n", report)


if __name__ == "__main__":
    unittest.main()
