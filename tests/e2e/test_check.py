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
from screens import OPEN_GATE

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
                     "idle limit: 300 seconds"]:
            self.assertIn(line + "\n", report)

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
                for line in lines + ["drop file: node/" + name, "data folder: the current one",
                                     "PARLIX.DAT: would be read", "sysop log: PARLIX.LOG would be created"]:
                    self.assertIn(line + "\n", report)
                self.assertEqual("node: " in report, not name.startswith("dorinfo"))
        os.remove(self.s.path("PARLIX.DAT"))
        report = self.checked(["--data=node", "node"], env={"PARLIX_SPEAKER": "none"})
        self.assertIn("data folder: node/\nnode/PARLIX.DAT: would be created with the first-run settings\n"
                      "sysop log: node/PARLIX.LOG would be created\n", report)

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

    def test_what_it_reports_as_wrong(self):
        fifo = self.s.path("pipe.log")
        os.mkfifo(fifo)
        self.s.write("notify.txt", b"not a program")
        cases = [
            ("no drop file", ["nowhere.txt"], {}, ["PROBLEM drop file: nowhere.txt cannot be read"]),
            ("a FIFO as the drop file", [fifo], {}, ["PROBLEM drop file: " + fifo + " cannot be read"]),
            ("an empty folder", [self.s.path("empty") + "/"], {}, ["PROBLEM drop file: "]),
            ("a data folder that is not there", ["--data=" + self.s.path("gone")], {},
             ["PROBLEM " + self.s.path("gone") + "/PARLIX.DAT: is missing and cannot be created"]),
            ("--data too long", ["--data=/" + "d" * 79], {}, ["PROBLEM PARLIX.DAT: its path is over 80 characters"]),
            ("--log too long", ["--log=/" + "l" * 80], {}, ["PROBLEM sysop log: its path is over 80 characters"]),
            ("the log a FIFO", ["--log=" + fifo], {}, ["PROBLEM sysop log: " + fifo + " cannot be appended to"]),
            ("the log a folder", ["--log=" + self.s.dir], {}, ["PROBLEM sysop log: "]),
            ("an unknown speaker", [], {"PARLIX_SPEAKER": "trumpet"},
             ["PROBLEM speaker: silent: PARLIX_SPEAKER=trumpet is not a speaker this door knows"]),
            ("a missing notifier", [], {"PARLIX_NOTIFY": "parlix-no-such-notifier"},
             ["PROBLEM notifier: PARLIX_NOTIFY=parlix-no-such-notifier is no executable file"]),
            ("a notifier that is not executable", [], {"PARLIX_NOTIFY": self.s.path("notify.txt")},
             ["PROBLEM notifier: "]),
            ("a notifier that is a folder", [], {"PARLIX_NOTIFY": self.s.dir}, ["PROBLEM notifier: "]),
            ("idle seconds of letters", [], {"PARLIX_IDLE_SECONDS": "ten"},
             ["PROBLEM idle limit: PARLIX_IDLE_SECONDS=ten is not a number of seconds; 300 are used"]),
            ("negative idle seconds", [], {"PARLIX_IDLE_SECONDS": "-5"}, ["PROBLEM idle limit: "]),
            ("idle seconds with a unit", [], {"PARLIX_IDLE_SECONDS": "60s"}, ["PROBLEM idle limit: "]),
            ("a pause of letters", [], {"PARLIX_PAUSE": "soon"},
             ["PROBLEM pause: PARLIX_PAUSE is not a number of seconds from 0 to 3600; none is made"]),
            ("a pause too long", [], {"PARLIX_PAUSE": "3601"}, ["PROBLEM pause: "]),
            ("everything at once", ["--log=" + fifo], {"PARLIX_SPEAKER": "x", "PARLIX_IDLE_SECONDS": "x",
                                                       "PARLIX_NOTIFY": self.s.path("none")},
             ["result: not ready; PROBLEM lines: 4"]),
        ]
        os.makedirs(self.s.path("empty"))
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
            ("no pause", {}, "pause: none\n"),
            ("a pause", {"PARLIX_PAUSE": "5"}, "pause: 5 seconds (PARLIX_PAUSE)\n"),
            ("a pcspkr device that is not there", {"PARLIX_SPEAKER": "pcspkr:" + self.s.path("nodev")},
             "speaker: silent: " + self.s.path("nodev") + " is missing"),
            ("a pcspkr device that is a FIFO", {"PARLIX_SPEAKER": "pcspkr:" + self.s.path("fifo")},
             "is not a character device"),
            ("a recording", {"PARLIX_SPEAKER": "wav:" + self.s.path("alarm.wav")},
             "speaker: none; the alarm is recorded to " + self.s.path("alarm.wav")),
            ("a sound card", {"PARLIX_SPEAKER": "alsa:hw:7"},
             "speaker: the sound card through ALSA's device hw:7" if alsa_installed()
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
        self.assertIn("PROBLEM " + self.s.dir + "/PARLIX.DAT: cannot be read; it is left alone", report)
        self.assertIn("PROBLEM sysop log: " + self.s.dir + "/SYSOP.LOG cannot be appended to", report)
        self.assertIn("result: not ready; PROBLEM lines: 2", report)


if __name__ == "__main__":
    unittest.main()
