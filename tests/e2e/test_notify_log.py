"""A notifier that fails is seen: PARLIX_NOTIFY_LOG gets a line per page with
the notifier's status and output, written by a watcher the door never waits
for, and `parlix --check --notify` sends a test notice and tells how it went."""

import os
import re
import signal
import stat
import subprocess
import time
import unittest

import door
from screens import BANNER_COLOUR, CONFIRM_COLOUR, OPEN_GATE, WHITE, paging_colour

PAGE = b"Need help\ry\rx"
EXPECTED = (BANNER_COLOUR + b"Need help\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r" +
            paging_colour(b"NIGHT OWL", b"Nora Example", b"Need help") + b"<==>" + WHITE)

# How long the door's watcher and --check wait before they call a notifier hung.
BOUND = 10

# Notifiers, by name: what each does, and the end of the line it leaves in
# the log (the line then begins with the time, the notifier and the page).
NOTIFIERS = {
    "succeeds": b"#!/bin/sh\nprintf 'sent for %s \\033[2J\\n' \"$1\"\n",
    "fails": b"#!/bin/sh\necho 'Error: Connection refused' >&2\nexit 3\n",
    "floods": b"#!/bin/sh\nhead -c 1000000 /dev/zero | tr '\\0' 'y'\n",
    "hangs": b"#!/bin/sh\necho started\nsleep %d\necho done\nexit 4\n" % (BOUND + 2),
    "no-interpreter": b"echo never\n",
    "missing-interpreter": b"#!/nonexistent/sh\necho never\n",
    "killed": b"#!/bin/sh\nkill -9 $$\n",
    "streams": b"#!/bin/sh\nwhile :; do echo flood; done\n",
}
LOGGED = {
    "succeeds": [b"exit status 0; output: sent for NIGHT OWL \\x1B[2J\\x0A"],
    "fails": [b"exit status 3; output: Error: Connection refused\\x0A"],
    "floods": [b"exit status 0; output (the first 300 of 1000000 bytes): " + b"y" * 300],
    "hangs": [b"still running after %d seconds; output so far: started\\x0A" % BOUND,
              b"ended later: exit status 4; output: started\\x0Adone\\x0A"],
    "no-interpreter": [b"could not be started: the system cannot run that file (a script without a #! line?)"],
    "missing-interpreter": [b"could not be started: no such program"],
    "killed": [b"ended by signal 9, no output"],
    # One that floods for ever: the watcher keeps reading, so it never blocks.
    "streams": [re.escape(b"still running after %d seconds; output so far (the first 300 of " % BOUND) + rb"\d+" +
                re.escape(b" bytes): " + b"flood\\x0A" * 50)],
}
# Patterns for the lines: all but the last are exact.
PATTERNS = {name: [p if name == "streams" else re.escape(p) for p in lines] for name, lines in LOGGED.items()}
def running(program):
    """The processes whose command line names `program`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if program.encode() in f.read().split(b"\0"):
                    found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


HEADING = re.compile(rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d notifier (.*), page from NIGHT OWL: (.*)$")


class NotifyLog(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=OPEN_GATE)
        for name, text in NOTIFIERS.items():
            self.s.write(name, text)
            os.chmod(self.s.path(name), 0o755)
        self.log = self.s.path("notify.log")

    def tearDown(self):
        for pid in running(self.s.path("streams")):
            os.kill(pid, signal.SIGKILL)

    def page(self, notifier, log=None):
        """One page; the door must end at once and show the caller nothing of
        the notifier, whatever it does."""
        started = time.monotonic()
        status, out = door.run_pipe([], PAGE, cwd=self.s.dir, timeout=30, env={
            "PARLIX_NOTIFY": self.s.path(notifier), "PARLIX_NOTIFY_LOG": log or self.log})
        self.assertLess(time.monotonic() - started, 5, notifier)
        self.assertEqual(status, 0, notifier)
        self.assertEqual(out, EXPECTED, notifier)

    def logged(self):
        """The log's lines by notifier name, as the text after the heading."""
        found = {}
        if not os.path.exists(self.log):
            return found
        for line in self.s.read("notify.log").split(b"\n")[:-1]:
            match = HEADING.match(line)
            self.assertIsNotNone(match, line)
            found.setdefault(os.path.basename(match.group(1)).decode(), []).append(match.group(2))
        return found

    def test_each_page_gets_its_notifiers_status_and_output_escaped(self):
        # All the pages share one log, as the nodes of a board would.
        for name in NOTIFIERS:
            self.page(name)
        door.wait_until(self.all_logged, "every notifier's line is logged", timeout=BOUND + 30, every=0.2)
        self.assertEqual(stat.S_IMODE(os.stat(self.log).st_mode), 0o600)
        # Nothing but whole lines, each ended once.
        self.assertTrue(door.holds(lambda: self.s.read("notify.log").count(b"\n") ==
                                   sum(len(v) for v in LOGGED.values()), 1.0), self.s.read("notify.log"))
        self.assertIn(b"\nnotifier log: %s gets a line on each page's notifier\n" % self.log.encode(),
                      self.check(notify=False, log=self.log).stdout)

    def all_logged(self):
        found = self.logged()
        return found.keys() == PATTERNS.keys() and all(
            len(found[name]) == len(lines) and all(re.fullmatch(p, line) for p, line in zip(lines, found[name]))
            for name, lines in PATTERNS.items())

    def test_a_planted_link_or_a_fifo_is_never_written(self):
        target = self.s.path("elsewhere")
        self.s.write("elsewhere", b"")
        os.symlink(target, self.log)
        fifo = self.s.path("fifo")
        os.mkfifo(fifo)
        # A second name of a file, as a wav: recording is refused with one.
        hard = self.s.path("hard.log")
        os.link(target, hard)
        self.page("succeeds")
        self.page("succeeds", log=fifo)
        self.page("succeeds", log=hard)
        self.assertTrue(door.holds(lambda: os.path.getsize(target) == 0, 1.0))
        self.assertTrue(os.path.islink(self.log))
        for log, trouble in ((self.log, b"is a symbolic link"), (hard, b"has another hard link")):
            out = self.check(notify=False, log=log)
            self.assertIn(b"PROBLEM notifier log: %s %s" % (log.encode(), trouble), out.stdout)
            self.assertEqual(out.returncode, 1)

    @unittest.skipUnless(door.as_nobody_possible(), "needs root and setpriv")
    def test_another_users_file_is_never_written(self):
        self.s.write("notify.log", b"")
        os.chown(self.log, 65534, 65534)
        self.page("succeeds")
        self.assertTrue(door.holds(lambda: os.path.getsize(self.log) == 0, 1.0))
        self.assertIn(b"PROBLEM notifier log: %s belongs to another user" % self.log.encode(),
                      self.check(notify=False, log=self.log).stdout)

    def test_a_host_that_ignores_sigchld(self):
        # Ignoring SIGCHLD survives exec: the door must still see its
        # notifier end.
        ignore = lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN)
        out = self.check(notifier="fails", preexec_fn=ignore)
        self.assertEqual(out.stdout, b"PROBLEM test notice: %s: %s\n" % (self.s.path("fails").encode(),
                                                                         LOGGED["fails"][0]))
        proc = subprocess.run([door.DOOR], input=PAGE, cwd=self.s.dir, stdout=subprocess.PIPE, timeout=30,
                              preexec_fn=ignore, env=door.door_env({
                                  "PARLIX_NOTIFY": self.s.path("fails"), "PARLIX_NOTIFY_LOG": self.log}))
        self.assertEqual((proc.returncode, proc.stdout), (0, EXPECTED))
        door.wait_until(lambda: self.logged() == {"fails": LOGGED["fails"]}, "the line is logged")

    def check(self, notify=True, notifier=None, log=None, **popen):
        env = {}
        if notifier is not None:
            env["PARLIX_NOTIFY"] = self.s.path(notifier)
        if log is not None:
            env["PARLIX_NOTIFY_LOG"] = log
        args = [door.DOOR, "--check"] + (["--notify"] if notify else [])
        return subprocess.run(args, cwd=self.s.dir, env=door.door_env(env), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=BOUND + 30, **popen)

    def test_check_notify_sends_a_test_notice_and_tells_how_it_went(self):
        for name, said in PATTERNS.items():
            with self.subTest(name):
                started = time.monotonic()
                out = self.check(notifier=name)
                path = self.s.path(name).encode()
                if name == "succeeds":
                    said = [re.escape(b"exit status 0; output: sent for Sysop \\x1B[2J\\x0A")]
                if name in ("hangs", "streams"):
                    said = [said[0] + re.escape(b"; it was stopped")]
                # What the system could not start is told as plain --check tells it.
                if name == "no-interpreter":
                    said = [re.escape(b"is executable, but the system cannot start it: it begins with neither "
                                      b"\"#!\" and an interpreter nor a program's header")]
                if name == "missing-interpreter":
                    said = [re.escape(b"is executable, but the system cannot start it: the interpreter its \"#!\" "
                                      b"line names is no executable file")]
                problem = b"" if name in ("succeeds", "floods") else b"PROBLEM "
                self.assertRegex(out.stdout, b"^" + re.escape(problem + b"test notice: " + path + b": ") + said[0] +
                                 b"\n$")
                self.assertEqual(out.returncode, 1 if problem else 0)
                self.assertEqual(out.stderr, b"")
                self.assertLess(time.monotonic() - started, BOUND + 5)
        # The hung one was stopped with what it started: nothing of it is left.
        self.assertEqual(running(self.s.path("hangs")) + running(self.s.path("streams")), [])

    def test_check_names_the_mend_for_a_log_in_a_missing_folder(self):
        log = self.s.path("gone/notify.log")
        out = self.check(notify=False, log=log)
        self.assertIn(b"PROBLEM notifier log: %s cannot be created: its folder is missing; make it with mkdir -p, "
                      b"as the user the host runs doors as\n" % log.encode(), out.stdout)
        self.assertEqual(out.returncode, 1)

    def test_check_notify_without_a_notifier_and_notify_alone(self):
        out = self.check()
        self.assertEqual(out.stdout, b"PROBLEM test notice: not sent (PARLIX_NOTIFY is not set)\n")
        self.assertEqual(out.returncode, 1)
        alone = subprocess.run([door.DOOR, "--notify"], cwd=self.s.dir, env=door.door_env(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(alone.returncode, 2)
        self.assertIn(b"--notify goes with --check", alone.stderr)
        self.assertEqual(alone.stdout, b"")


if __name__ == "__main__":
    unittest.main()
