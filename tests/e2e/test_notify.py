"""PARLIX_NOTIFY through the real door: the sysop's notifier is started once
per page, directly and with the page's facts, and whatever it does the
caller's line, the door's status and the door's end are untouched."""

import json
import os
import signal
import subprocess
import sys
import time
import unittest

import door
from screens import BANNER_COLOUR, CONFIRM_COLOUR, OPEN_GATE, WHITE, paging_colour, settings

# A notifier that writes down how it was started, as JSON, into the folder
# named by NOTIFY_OUT (a variable of the door's own environment, which the
# notifier inherits), then does what NOTIFY_THEN says.
RECORDER = r'''#!%s
import json, os, sys, time
def target(fd):
    try:
        return os.readlink("/proc/self/fd/%%d" %% fd)
    except OSError:
        return None
environ = open("/proc/self/environ", "rb").read().split(b"\0")
record = {
    "argv": sys.argv[1:],
    "env": [e.decode("latin-1") for e in environ if e.startswith(b"PARLIX_ALIAS=")
            or e.startswith(b"PARLIX_REAL_NAME=") or e.startswith(b"PARLIX_REASON=")],
    "fds": sorted(int(fd) for fd in os.listdir("/proc/self/fd")),
    "std": [target(0), target(1), target(2)],
    "pid": os.getpid(),
    "sid": os.getsid(0),
}
out = os.environ["NOTIFY_OUT"]
with open(os.path.join(out, "tmp.%%d" %% os.getpid()), "w") as f:
    json.dump(record, f)
os.rename(os.path.join(out, "tmp.%%d" %% os.getpid()), os.path.join(out, "page.%%d" %% os.getpid()))
then = os.environ.get("NOTIFY_THEN", "")
if then == "hang":
    time.sleep(120)
''' % sys.executable

PAGE = b"Need help\ry\r"

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")

# Caller text and how the example notifiers show it: printable ASCII and
# UTF-8 text as they are; C0, DEL, C1 and bytes that are not UTF-8 escaped,
# a byte as \xHH and a C1 character (in UTF-8) as \u00HH.
SHOWN = [
    ("printable ASCII", b'Nora "N" \\ O\'Hara ~', b'Nora "N" \\ O\'Hara ~'),
    ("UTF-8 text", "Zo\u00eb \u00a0\u00ff \u0100 \u65e5\u672c \U0001f600 \U0010ffff".encode(),
     "Zo\u00eb \u00a0\u00ff \u0100 \u65e5\u672c \U0001f600 \U0010ffff".encode()),
    ("C0 and DEL", b"a\x1b[2Jb\x07\x7f\tc\r\nd\x01", b"a\\x1B[2Jb\\x07\\x7F\\x09c\\x0D\\x0Ad\\x01"),
    ("C1 in UTF-8", "x\u009b2Jy\u0080\u009f".encode(), b"x\\u009B2Jy\\u0080\\u009F"),
    ("raw C1 byte", b"x\x9b2Jy\x85", b"x\\x9B2Jy\\x85"),
    # A lone continuation, a cut sequence, a surrogate, past U+10FFFF, an
    # overlong form, and bytes that never start one.
    ("not UTF-8", b"\x80 \xc3( \xe2\x82 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf \xf8\xff",
     b"\\x80 \\xC3( \\xE2\\x82 \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80 \\xC0\\xAF \\xF8\\xFF"),
    ("cut at the end", b"ok\xe6\x97", b"ok\\xE6\\x97"),
    ("markup", b'<b>bold</b> & <a href="x">a</a><img src=y>', b'<b>bold</b> & <a href="x">a</a><img src=y>'),
]


def as_markup_text(text):
    """Text as a notification body shows it: & < > written as entities."""
    return text.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")


def children_of(pid):
    """Processes whose parent is `pid`, in any state (zombies included)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append((int(entry), fields[0]))
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


class Notifier(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.out = self.s.path("notices")
        os.mkdir(self.out)
        # A folder name with a space: the variable is a path, never split.
        os.mkdir(self.s.path("sysop tools"))
        self.recorder = self.s.path("sysop tools/record page")
        self.s.write("sysop tools/record page", RECORDER.encode())
        os.chmod(self.recorder, 0o755)
        self.started = []

    def tearDown(self):
        for pid in self.started:
            if alive(pid):
                os.kill(pid, signal.SIGKILL)

    def env(self, notifier, **extra):
        env = {"PARLIX_NOTIFY": notifier, "NOTIFY_OUT": self.out}
        env.update(extra)
        return env

    def notices(self, wait_for=0, timeout=10):
        """The records written so far, after waiting for `wait_for` of them."""
        deadline = time.monotonic() + timeout
        while True:
            names = sorted(n for n in os.listdir(self.out) if n.startswith("page."))
            if len(names) >= wait_for or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        records = []
        for name in names:
            with open(os.path.join(self.out, name)) as f:
                records.append(json.load(f))
        self.started += [r["pid"] for r in records]
        return records

    def test_started_once_at_the_paging_screen_with_the_facts_and_no_zombie(self):
        alias, name, reason = "$(touch owned1)", "Nora 'x; touch owned2 #", '`touch owned3` "a" | b > c & $HOME'
        self.s.write_drop(alias=alias, real_name=name)
        proc = subprocess.Popen([door.DOOR], cwd=self.s.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=door.door_env(self.env(self.recorder, PARLIX_REASON="stale")))
        try:
            proc.stdin.write(reason.encode() + b"\ry\r")
            proc.stdin.flush()
            # The alarm is running and the caller's line is still open: the
            # notice must already be there, and the door must have no child.
            records = self.notices(wait_for=1)
            self.assertEqual(len(records), 1)
            door.wait_until(lambda: not children_of(proc.pid), "the door has no child", timeout=3)
            proc.stdin.write(b"x")
            proc.stdin.close()
            output = proc.stdout.read()
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()

        self.assertEqual(output, BANNER_COLOUR + reason.encode() + b"\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r" +
                         paging_colour(alias.encode(), name.encode(), reason.encode()) + b"<==>" + WHITE)
        self.assertTrue(door.holds(lambda: len(self.notices()) == 1, 0.3), "one notice per page")
        records = self.notices()
        record = records[0]
        self.assertEqual(record["argv"], [alias, name, reason])
        self.assertEqual(record["env"], ["PARLIX_ALIAS=" + alias, "PARLIX_REAL_NAME=" + name,
                                         "PARLIX_REASON=" + reason])
        self.assertEqual(record["std"], ["/dev/null"] * 3)
        # 0, 1, 2 and the one the listing itself opened: nothing of the door's.
        self.assertEqual(len(record["fds"]), 4, record["fds"])
        self.assertNotEqual(record["sid"], os.getsid(0))
        self.assertEqual([n for n in os.listdir(self.s.dir) if n.startswith("owned")], [])

    def test_only_a_real_page_is_announced(self):
        # Window 0-0: every hour is after hours, so each caller gives a password.
        self.s.write("PARLIX.DAT", settings(real=b"OPAL", fake=b"MOSS"))
        cases = [
            ("real password", b"why\ropal\ry\rx", True, 1),
            ("fake password: a silent page", b"why\rmoss\ry\rx", True, 0),
            ("wrong password", b"why\rnope\r", False, 0),
            ("page declined", b"why\ropal\rn\r", False, 0),
        ]
        for name, keys, paged, wanted in cases:
            with self.subTest(name):
                for old in os.listdir(self.out):
                    os.remove(os.path.join(self.out, old))
                status, out = door.run_pipe([], keys, cwd=self.s.dir, env=self.env(self.recorder), timeout=20)
                self.assertEqual(status, 0)
                self.assertEqual(b"User Paging" in out, paged)
                # A notice that should not come is given as long as a real one takes.
                self.assertEqual(len(self.notices(wait_for=1, timeout=2 if wanted == 0 else 10)), wanted)

    def test_a_missing_failing_or_hanging_notifier_changes_nothing(self):
        failing = self.s.path("failing")
        self.s.write("failing", b"#!/bin/sh\necho to the caller?\necho to the caller? >&2\n"
                                b"read line; exit 3\n")
        os.chmod(failing, 0o755)
        # No #! line: exec refuses it, and it must not be handed to a shell.
        no_interpreter = self.s.path("no-interpreter")
        self.s.write("no-interpreter", b"touch ran-by-a-shell\n")
        os.chmod(no_interpreter, 0o755)
        not_executable = self.s.path("not-executable")
        self.s.write("not-executable", b"#!/bin/sh\ntouch ran-anyway\n")
        cases = [
            ("missing", {"PARLIX_NOTIFY": self.s.path("nowhere")}),
            ("missing from PATH", {"PARLIX_NOTIFY": "parlix-no-such-notifier"}),
            ("a folder", {"PARLIX_NOTIFY": self.s.dir}),
            ("not executable", {"PARLIX_NOTIFY": not_executable}),
            ("no interpreter line", {"PARLIX_NOTIFY": no_interpreter}),
            ("failing", {"PARLIX_NOTIFY": failing}),
            ("hanging", self.env(self.recorder, NOTIFY_THEN="hang")),
            ("empty", {"PARLIX_NOTIFY": ""}),
        ]
        expected = (BANNER_COLOUR + b"Need help\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r" +
                    paging_colour(b"NIGHT OWL", b"Nora Example", b"Need help") + b"<==>" + WHITE)
        for name, env in cases:
            with self.subTest(name):
                started = time.monotonic()
                # run_pipe reads the door's output to its end: a notifier
                # holding the caller's line would keep it from ending.
                status, out = door.run_pipe([], PAGE + b"x", cwd=self.s.dir, env=env, timeout=20)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(status, 0)
                self.assertEqual(out, expected)
        self.assertFalse(self.s.exists("ran-by-a-shell"))
        self.assertFalse(self.s.exists("ran-anyway"))
        hanging = self.notices(wait_for=1)
        self.assertEqual(len(hanging), 1)
        self.assertTrue(alive(hanging[0]["pid"]), "the door's end must not take the notifier with it")

    def test_the_example_notify_file(self):
        example = os.path.join(EXAMPLES, "notify-file")
        self.s.write_drop(real_name="Nora\x1b[2J\x9b1mExample")
        pages = self.s.path("pages.log")
        for reason in (b"first", b"second"):
            status, _ = door.run_pipe([], reason + b"\ry\rx", cwd=self.s.dir, timeout=20,
                                      env={"PARLIX_NOTIFY": example, "PARLIX_PAGE_FILE": pages})
            self.assertEqual(status, 0)
        door.wait_until(lambda: os.path.exists(pages) and len(self.s.read("pages.log").splitlines()) >= 2,
                        "both pages are in the file")
        lines = self.s.read("pages.log").splitlines()
        self.assertEqual(len(lines), 2)
        # Control characters from the drop file never reach the sysop's terminal.
        self.assertTrue(lines[0].endswith(b"page from NIGHT OWL (Nora\\x1B[2J\\u009B1mExample): first"), lines[0])
        self.assertTrue(lines[1].endswith(b": second"), lines[1])

    def test_a_notifier_outlives_the_door_on_a_terminal(self):
        # The door is a session leader on its terminal here: its end hangs
        # the terminal up, and everything left in its session is told so.
        d = door.PtyDoor([], cwd=self.s.dir, env=self.env(self.recorder, NOTIFY_THEN="hang"))
        d.read_until(b"Please give a reason for this chat.\r\n")
        d.send(PAGE)
        d.read_until(b"<==>")
        records = self.notices(wait_for=1)
        self.assertEqual(len(records), 1)
        d.send(b"x")
        self.assertEqual(d.wait(), 0)
        self.assertTrue(door.holds(lambda: alive(records[0]["pid"]), 0.3))
        self.assertEqual(records[0]["std"], ["/dev/null"] * 3)


class ExampleText(unittest.TestCase):
    """What the example notifiers make of every kind of caller text, run
    directly with it as their arguments."""

    def setUp(self):
        self.s = door.Scratch.for_test(self)
        # Stand-ins for wall and notify-send that write down what they got.
        self.bin = self.s.path("bin")
        os.mkdir(self.bin)
        self.put_program("wall", "#!/bin/sh\ncat > \"$NOTIFY_OUT/wall\"\n")
        self.put_program("notify-send", "#!%s\nimport json, os, sys\n"
                         "json.dump([os.fsencode(a).decode('latin-1') for a in sys.argv[1:]],"
                         " open(os.path.join(os.environ['NOTIFY_OUT'], 'notify-send'), 'w'))\n"
                         % sys.executable)

    def put_program(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_example(self, name, args, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(PATH=self.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin"), NOTIFY_OUT=self.s.dir,
                   PARLIX_PAGE_FILE=self.s.path("pages.log"))
        env.update(extra)
        subprocess.run([os.path.join(EXAMPLES, name)] + args, env=env, check=True, timeout=20,
                       stdin=subprocess.DEVNULL)

    def test_printable_and_utf8_text_as_it_is_everything_else_escaped(self):
        for case, text, shown in SHOWN:
            with self.subTest(case):
                for old in ("pages.log", "wall", "notify-send"):
                    if self.s.exists(old):
                        os.remove(self.s.path(old))
                self.run_example("notify-file", [text, text, text])
                line = self.s.read("pages.log")
                self.assertTrue(line.endswith(b"  page from %s (%s): %s\n" % (shown, shown, shown)), line)
                self.assertEqual(line.count(b"\n"), 1)

                self.run_example("notify-wall", [text, text, text])
                self.assertEqual(self.s.read("wall"), b"Chat request from %s (%s): %s\n" % (shown, shown, shown))

                self.run_example("notify-wall", [text, text, text], DISPLAY=":99")
                with open(self.s.path("notify-send")) as f:
                    sent = [a.encode("latin-1") for a in json.load(f)]
                # The body is markup to the daemon: & < > are entities there.
                self.assertEqual(sent[-2:], [b"Chat request from " + shown, as_markup_text(shown + b": " + shown)])

    def test_found_through_a_link_in_another_folder(self):
        # A sysop links the example into PATH: its escaping helper is still
        # found beside the file itself.
        os.symlink(os.path.abspath(os.path.join(EXAMPLES, "notify-file")), os.path.join(self.bin, "page-file"))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                   PARLIX_PAGE_FILE=self.s.path("pages.log"))
        subprocess.run(["page-file", "A\x1b", "B", "C"], env=env, check=True, timeout=20)
        self.assertTrue(self.s.read("pages.log").endswith(b"page from A\\x1B (B): C\n"))


if __name__ == "__main__":
    unittest.main()
