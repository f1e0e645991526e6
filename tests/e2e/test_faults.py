"""Faults around the real door, checked from outside: folders and files it may
not use, a full disk and failing writes under PARLIX.DAT, a caller's line
that closes or goes silent at every wait, and signals in the menu and the
alarm. Whatever happens, the door ends (within a second, where it ends) or
goes on as a host expects, gives the terminal back, leaves the speaker
silent, keeps PARLIX.DAT old or new byte for byte, and writes only whole
log lines."""

import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import door
from screens import CANT_LOG, KEYWORD, MENU_PROMPT, NOT_FOUND, NOT_SAVED, WHITE, log_line, settings

ENDS_WITHIN = door.AT_ONCE  # seconds from the fault to the end of the program
LOG_LINE = re.compile(rb"\x1b\[1;31m   RE: [\x20-\x7e]{1,79}\x1b\[0;37;40m\r\n")

# The sysop's own settings: an evening window and a password at every hour.
MINE = settings(800, 2200, 10, 1, b"MINE", b"DECOY", b"Sysop away")
# The gate switched off (no real password), so callers go straight through.
OPEN = settings(0, 2359, 0, 0, b"", b"MOSS", b"Nobody home")


def strace_works():
    if shutil.which("strace") is None:
        return False
    try:
        return subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


class Board(door.Scratch):
    """A board every user may reach, with its data and log folders, a plain
    file for the PC speaker and the settings in place."""

    def __init__(self, level=20, ansi=1, settings_file=OPEN):
        super().__init__(folders=True, reachable=True, level=level, ansi=ansi)
        self.top = self.dir
        self.drop = self.drop_path
        self.settings = os.path.join(self.data, "PARLIX.DAT")
        self.log = os.path.join(self.logs, "SYSOP.LOG")
        self.speaker = os.path.join(self.top, "speaker")
        open(self.speaker, "wb").close()
        os.chmod(self.speaker, 0o666)
        if settings_file is not None:
            self.put_settings(settings_file)

    def put_settings(self, content):
        with open(self.settings, "wb") as f:
            f.write(content)
        os.chmod(self.settings, 0o666)

    def log_text(self):
        return self.read(self.log) if os.path.exists(self.log) else b""

    def env(self, extra=None):
        env = door.pc_speaker_env(self.speaker)
        env.update(extra or {})
        return env

    def run(self, keys, prefix=(), env=None, args=None, timeout=30):
        """The door through pipes with `keys` as its whole input. Returns
        (status, output, seconds)."""
        started = time.monotonic()
        status, out = door.run_pipe([self.drop] if args is None else args, keys, cwd=self.top,
                                    env=self.env(env), timeout=timeout, prefix=prefix)
        return status, out, time.monotonic() - started


class FaultTest(unittest.TestCase):
    def board(self, **kw):
        b = Board(**kw)
        self.addCleanup(b.cleanup)
        return b

    def assert_log_whole(self, b, lines):
        data = b.log_text()
        self.assertEqual(b"".join(LOG_LINE.findall(data)), data, "only whole log lines")
        self.assertEqual(len(LOG_LINE.findall(data)), lines)

    def assert_speaker_silent(self, b, sounded=False):
        # struct input_event on a 64-bit machine: a timeval, type, code, value.
        data = b.read(b.speaker)
        self.assertEqual(len(data) % 24, 0, "only whole events reach the speaker")
        events = [struct.unpack("<qqHHi", data[i:i + 24]) for i in range(0, len(data), 24)]
        self.assertTrue(all(e[2:4] == (0x12, 2) for e in events), "EV_SND / SND_TONE only")
        if sounded:
            self.assertTrue(events, "the speaker was heard")
        self.assertTrue(not events or events[-1][4] == 0, "the speaker is left sounding")

    def assert_settings_kept(self, b, content):
        self.assertEqual(b.read(b.settings), content)
        self.assertEqual(os.listdir(b.data), ["PARLIX.DAT"], "no temporary file is left")


class LineClosesAtEveryWait(FaultTest):
    """End of input wherever the door waits for a key: the run ends at once
    as a hang-up (white, status 0), saving nothing the sysop did not save."""

    def test_end_of_input(self):
        cases = [
            # (where, level, settings, keys, log lines, output ends with)
            ("reason", 20, OPEN, b"half a reas", 0, b"half a reas" + WHITE),
            ("password", 20, MINE, b"why\rmi", 1, b"Enter Password\r\nXX" + WHITE),
            ("confirmation", 20, OPEN, b"why\r", 1, b"CONT: " + WHITE),
            ("alarm", 20, OPEN, b"why\ry\r", 1, b"<==>" + WHITE),
            ("menu", 255, MINE, KEYWORD.lower() + b"\r", 0, MENU_PROMPT + WHITE + WHITE),
            ("start time", 255, MINE, KEYWORD.lower() + b"\ra12", 0, b"start time: \x1b[1;37m12" + WHITE),
            ("option D", 255, MINE, KEYWORD.lower() + b"\rd", 0, b"(Y/N): " + WHITE),
            ("message", 255, MINE, KEYWORD.lower() + b"\ra930\rgNew mess", 0, b"MSG: \x1b[1;37mNew mess" + WHITE),
        ]
        for where, level, content, keys, lines, tail in cases:
            with self.subTest(where):
                b = self.board(level=level, settings_file=content)
                status, out, seconds = b.run(keys)
                self.assertEqual(status, 0)
                self.assertLess(seconds, ENDS_WITHIN)
                self.assertTrue(out.endswith(tail), out[-120:])
                self.assert_settings_kept(b, content)
                self.assert_log_whole(b, lines)
                self.assert_speaker_silent(b)

    def closed(self, redirection):
        """A run whose standard input or output the host left closed."""
        b = self.board()
        prefix = ["sh", "-c", 'exec "$0" "$@" ' + redirection]
        status, out, seconds = b.run(b"why\ry\r", prefix=prefix)
        self.assertEqual(status, 0)
        self.assertLess(seconds, ENDS_WITHIN)
        self.assert_log_whole(b, 0)
        self.assert_settings_kept(b, OPEN)
        self.assert_speaker_silent(b)
        return out

    def test_standard_input_closed(self):
        out = self.closed("<&-")
        self.assertTrue(out.endswith(b"reason for this chat.\r\n\x1b[0;36m\x1b[1m" + WHITE), out[-120:])

    # With standard output closed, no file the door opens may take its place
    # (the speaker's recording would otherwise get the caller's screen).
    def test_standard_output_closed(self):
        self.closed(">&-")

    def test_the_reader_goes_during_the_alarm(self):
        # The keyboard stays; the screen goes. The next marker cannot be
        # written, which ends the run as a hang-up.
        b = self.board()
        proc = subprocess.Popen([door.DOOR, b.drop], cwd=b.top, env=door.door_env(b.env()),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        proc.stdin.write(b"why\ry\r")
        proc.stdin.flush()
        out = b""
        deadline = time.monotonic() + 10
        while b"<==>" not in out and time.monotonic() < deadline:
            out += os.read(proc.stdout.fileno(), 4096)
        self.assertIn(b"<==>", out)
        proc.stdout.close()
        gone = time.monotonic()
        status = proc.wait(timeout=10)
        proc.stdin.close()
        self.assertEqual(status, 0)
        # The door learns of it at the next marker, one sweep (a second) on.
        self.assertLess(time.monotonic() - gone, 1.0 + ENDS_WITHIN)
        self.assert_speaker_silent(b, sounded=True)
        self.assert_log_whole(b, 1)


class Signals(FaultTest):
    """SIGHUP and SIGTERM while the door waits in the settings editor or
    sounds the alarm, on a terminal: the terminal gets its settings back, the
    speaker stops, and the sysop's unsaved change is lost, not half-saved."""

    def test_hang_up_and_terminate(self):
        cases = [
            # (where, signal, status, level, keys, wait for)
            ("menu", signal.SIGHUP, 0, 255, KEYWORD.lower() + b"\ra930\r", (b": 0930\r\n", MENU_PROMPT + WHITE)),
            ("menu", signal.SIGTERM, 143, 255, KEYWORD.lower() + b"\ra930\r", (b": 0930\r\n", MENU_PROMPT + WHITE)),
            ("option entry", signal.SIGHUP, 0, 255, KEYWORD.lower() + b"\rg", (b"MSG: \x1b[1;37m",)),
            ("alarm", signal.SIGHUP, 0, 20, b"why\ry\r", (b"<==><==>",)),
            ("alarm", signal.SIGTERM, 143, 20, b"why\ry\r", (b"<==><==>",)),
        ]
        for where, sig, expected, level, keys, wanted in cases:
            with self.subTest(where=where, signal=sig.name):
                b = self.board(level=level, settings_file=MINE if level == 255 else OPEN)
                d = door.PtyDoor([b.drop], cwd=b.top, env=b.env(), controlling=False)
                self.addCleanup(d.close)
                d.read_until(b"reason for this chat.\r\n")
                d.send(keys)
                d.read_until(wanted)
                sent = time.monotonic()
                d.proc.send_signal(sig)
                status = d.proc.wait(timeout=10)
                self.assertLess(time.monotonic() - sent, ENDS_WITHIN)
                self.assertEqual(status, expected)
                self.assertEqual(d.attrs(), d.cooked)
                self.assert_speaker_silent(b, sounded=where == "alarm")
                self.assert_settings_kept(b, MINE if level == 255 else OPEN)
                self.assert_log_whole(b, 0 if level == 255 else 1)


class SpeakerPaths(FaultTest):
    """A speaker path that leads to no speaker is silence: the door neither
    waits on it nor writes into it, and the caller's line never gets sound.
    Whatever the path, the caller sees what a door without speaker shows."""

    KEYS = b"why\ry\rx"

    def test_paths_that_are_no_speaker(self):
        b = self.board()
        status, silent, _ = b.run(self.KEYS, env={"PARLIX_SPEAKER": "none"})
        self.assertEqual(status, 0)
        self.assertIn(b"<==>", silent)
        fifo = os.path.join(b.top, "fifo")
        os.mkfifo(fifo)
        plain = os.path.join(b.top, "plain")
        with open(plain, "wb") as f:
            f.write(b"kept")
        link = os.path.join(b.top, "link.wav")
        os.symlink(plain, link)
        dangling = os.path.join(b.top, "dangling.wav")
        os.symlink(os.path.join(b.top, "created-through-a-link"), dangling)
        hard = os.path.join(b.top, "hard.wav")
        os.link(plain, hard)
        cases = [
            # (name, PARLIX_SPEAKER, a reader on the FIFO)
            ("pcspkr: a FIFO", "pcspkr:" + fifo, False),
            ("wav: a FIFO", "wav:" + fifo, False),
            ("pcspkr: a FIFO with a reader", "pcspkr:" + fifo, True),
            ("wav: a FIFO with a reader", "wav:" + fifo, True),
            ("pcspkr: the caller's line", "pcspkr:/dev/stdout", False),
            ("wav: the caller's line", "wav:/dev/stdout", False),
            ("pcspkr: a plain file", "pcspkr:" + plain, False),
            ("wav: a folder", "wav:" + b.data, False),
            # Planted in a folder others can write: never followed, never
            # emptied, and nothing is created where a link leads.
            ("wav: a symbolic link to a file", "wav:" + link, False),
            ("wav: a symbolic link to nowhere", "wav:" + dangling, False),
            ("wav: a second hard link to a file", "wav:" + hard, False),
        ]
        for name, speaker, reader in cases:
            with self.subTest(name):
                if reader:
                    far_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                    self.addCleanup(os.close, far_end)
                status, out, seconds = b.run(self.KEYS, env={"PARLIX_SPEAKER": speaker}, timeout=20)
                self.assertEqual((status, out), (0, silent))
                self.assertLess(seconds, 5)
                if reader:
                    self.assertEqual(os.read(far_end, 100), b"", "nothing is written into it")
                self.assertEqual(b.read(plain), b"kept")
                self.assertFalse(os.path.lexists(os.path.join(b.top, "created-through-a-link")))

    def test_new_files_are_their_owners_alone(self):
        # The log holds every caller's reason: a new one, and a new
        # recording, are created 0600 whatever the umask lets through; an
        # existing file keeps its mode.
        b = self.board()
        recording = os.path.join(b.top, "alarm.wav")
        umask = ["sh", "-c", 'umask 022 && exec "$0" "$@"']
        status, _, _ = b.run(self.KEYS, prefix=umask, env={"PARLIX_SPEAKER": "wav:" + recording})
        self.assertEqual(status, 0)
        for path in (b.log, recording):
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600, path)
        for path in (b.log, recording):
            os.chmod(path, 0o640)
        status, _, _ = b.run(self.KEYS, prefix=umask, env={"PARLIX_SPEAKER": "wav:" + recording})
        self.assertEqual(status, 0)
        self.assert_log_whole(b, 2)
        self.assertEqual(b.read(recording)[:4], b"RIFF", "an own recording is written again")
        for path in (b.log, recording):
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o640, path)

    def test_a_recording_never_goes_into_the_callers_screen_file(self):
        # Standard output a regular file: wav:/dev/stdout names that very file.
        b = self.board()
        screen = os.path.join(b.top, "screen")
        redirect = ["sh", "-c", 'exec "$0" "$@" >"$SCREEN"']
        for speaker in ("none", "wav:/dev/stdout", "wav:/proc/self/fd/1"):
            with self.subTest(speaker):
                status, _, _ = b.run(self.KEYS, prefix=redirect,
                                     env={"PARLIX_SPEAKER": speaker, "SCREEN": screen})
                self.assertEqual(status, 0)
                if speaker == "none":
                    silent = b.read(screen)
                    self.assertIn(b"<==>", silent)
                else:
                    self.assertEqual(b.read(screen), silent)


@unittest.skipUnless(door.as_nobody_possible(), "needs root to run a case as an unprivileged user")
class Permissions(FaultTest):
    """What an unprivileged door may not touch. (An unreadable PARLIX.DAT and a
    read-only data folder are in test_settings.py.)"""

    def test_a_log_it_cannot_write_is_reported_and_the_request_goes_on(self):
        for what in ("unwritable log folder", "missing log folder", "read-only log"):
            with self.subTest(what):
                b = self.board()
                if what == "unwritable log folder":
                    os.chmod(b.logs, 0o555)
                elif what == "missing log folder":
                    os.rmdir(b.logs)
                else:
                    with open(b.log, "wb") as f:
                        f.write(log_line(b"earlier"))
                    os.chmod(b.log, 0o444)
                status, out, _ = b.run(b"why\ry\rx", prefix=door.NOBODY)
                self.assertEqual(status, 0)
                self.assertIn(b"why\r\n\r" + CANT_LOG + b"\x1b[1;33m", out)
                self.assertIn(b"<==>", out, "the page goes on")
                if what == "read-only log":
                    self.assertEqual(b.log_text(), log_line(b"earlier"))
                else:
                    self.assertFalse(os.path.exists(b.log))
                self.assert_settings_kept(b, OPEN)

    def test_a_recording_never_empties_another_users_file(self):
        # Another user's file under the recording's name, in a folder
        # everybody may write: even where the door could write it, it is
        # left as it is and the alarm is silent.
        b = self.board()
        theirs = os.path.join(b.top, "alarm.wav")
        with open(theirs, "wb") as f:
            f.write(b"someone else's")
        os.chmod(theirs, 0o666)
        os.chmod(b.top, 0o1777)
        status, out, _ = b.run(b"why\ry\rx", prefix=door.NOBODY, env={"PARLIX_SPEAKER": "wav:" + theirs})
        self.assertEqual(status, 0)
        self.assertIn(b"<==>", out)
        self.assertEqual(b.read(theirs), b"someone else's")

    def test_an_unreadable_drop_file(self):
        b = self.board()
        os.chmod(b.drop, 0o600)
        status, out, seconds = b.run(b"why\ry\r", prefix=door.NOBODY)
        self.assertEqual((status, out), (1, NOT_FOUND))
        self.assertLess(seconds, ENDS_WITHIN)
        self.assertFalse(os.path.exists(b.log))


class ReadErrors(FaultTest):
    # Taken for an empty file, it would leave the door with no data folder,
    # creating PARLIX.DAT in its current folder.
    @unittest.skipUnless(strace_works(), "strace cannot trace here")
    def test_a_drop_file_whose_read_fails(self):
        b = self.board()
        prefix = ["strace", "-qq", "-o", "/dev/null", "-P", b.drop, "-e", "trace=read",
                  "-e", "inject=read:error=EIO"]
        status, out, seconds = b.run(b"why\ry\r", prefix=prefix)
        self.assertEqual(sorted(os.listdir(b.top)), ["chain.txt", "data", "logs", "speaker"],
                         "nothing is created beside the drop file")
        self.assertEqual((status, out), (1, NOT_FOUND))
        self.assertLess(seconds, ENDS_WITHIN)


def mount_possible():
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    try:
        probe = tempfile.mkdtemp(prefix="parlix-mount-")
        try:
            return subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs " + probe],
                                  stderr=subprocess.DEVNULL, timeout=10).returncode == 0
        finally:
            os.rmdir(probe)
    except (OSError, subprocess.TimeoutExpired):
        return False


# A sysop session that changes the start time and saves on leaving.
SAVE_KEYS = KEYWORD.lower() + b"\ra930\rq"
SAVED = settings(930, 2200, 10, 1, b"MINE", b"DECOY", b"Sysop away")


# The status of leaving the editor after a save that did not happen.
NOT_SAVED_STATUS = 1


class SavesThatFail(FaultTest):
    """A save that cannot be completed leaves the old PARLIX.DAT (or none, on
    a first run) and no temporary file. Leaving the editor then shows what a
    good save shows and a line saying the file was not saved, and ends with
    status 1; the first run's create stays silent."""

    def good_save_output(self):
        b = self.board(level=255, settings_file=MINE)
        status, out, _ = b.run(SAVE_KEYS)
        self.assertEqual(status, 0)
        self.assertEqual(b.read(b.settings), SAVED, "the save itself works")
        return out

    @unittest.skipUnless(mount_possible(), "mounting a small tmpfs is refused here")
    def test_a_full_disk(self):
        expected = self.good_save_output()
        for case in ("save", "first run"):
            with self.subTest(case):
                b = self.board(level=255 if case == "save" else 20,
                               settings_file=MINE if case == "save" else None)
                keys = SAVE_KEYS if case == "save" else b"why\rmine\r"
                # In a mount namespace of its own: the data folder becomes a
                # tmpfs holding PARLIX.DAT (if any) and filled to the last byte.
                script = (
                    'data=$1; shift; keep=$(mktemp -d); cp -a "$data"/. "$keep"/; '
                    'mount -t tmpfs -o size=64k,mode=0777 tmpfs "$data" && cp -a "$keep"/. "$data"/ && '
                    '{ dd if=/dev/zero of="$data/filler" bs=4096; dd if=/dev/zero of="$data/filler2" bs=1; '
                    'true; } 2>/dev/null && "$@"; status=$?; rm -f "$data"/filler*; '
                    'rm -rf "$keep"/*; cp -a "$data"/. "$keep"/; umount "$data"; '
                    'rm -rf "$data"/*; cp -a "$keep"/. "$data"/; rm -rf "$keep"; exit $status')
                prefix = ["unshare", "-m", "sh", "-c", script, "sh", b.data]
                status, out, _ = b.run(keys, prefix=prefix)
                if case == "save":
                    self.assertEqual(status, NOT_SAVED_STATUS)
                    self.assertEqual(out, expected + NOT_SAVED)
                    self.assert_settings_kept(b, MINE)
                else:
                    self.assertEqual(status, 0)
                    self.assertEqual(os.listdir(b.data), [], "nothing is created")
                    self.assertIn(b"Enter Password", out, "the defaults are in force")
                    self.assertTrue(out.endswith(b"WRONG PASSWORD!!!!" + WHITE))

    @unittest.skipUnless(strace_works(), "strace cannot trace here")
    def test_a_failing_write_sync_or_rename(self):
        expected = self.good_save_output()
        index = self.write_index_of_the_new_file()
        cases = [
            ("write fails: disk full", ["-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=%d" % index]),
            ("sync fails", ["-e", "trace=fsync,fdatasync", "-e", "inject=fsync,fdatasync:error=EIO"]),
            ("rename fails", ["-e", "trace=rename,renameat,renameat2",
                              "-e", "inject=rename,renameat,renameat2:error=EIO"]),
        ]
        for what, options in cases:
            with self.subTest(what):
                b = self.board(level=255, settings_file=MINE)
                status, out, _ = b.run(SAVE_KEYS, prefix=["strace", "-qq", "-o", "/dev/null"] + options)
                self.assertEqual(status, NOT_SAVED_STATUS)
                self.assertEqual(out, expected + NOT_SAVED)
                self.assert_settings_kept(b, MINE)

    # A signal that ends the door while it saves: PARLIX.DAT is kept, and
    # the unfinished new file (PARLIX.<random>.TMP) is removed.
    @unittest.skipUnless(strace_works(), "strace cannot trace here")
    def test_stopped_during_a_save(self):
        b = self.board(level=255, settings_file=MINE)
        # The sync of the new file takes two seconds: time enough to stop it.
        prefix = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync",
                  "-e", "inject=fsync,fdatasync:delay_enter=2000000"]
        proc = subprocess.Popen(prefix + [door.DOOR, b.drop], cwd=b.top, env=door.door_env(b.env()),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        proc.stdin.write(SAVE_KEYS)
        proc.stdin.close()
        out = b""
        deadline = time.monotonic() + 10
        while not out.endswith(b"Q\r\n\x1b[1;33m\x1b[1m\r\n") and time.monotonic() < deadline:
            out += os.read(proc.stdout.fileno(), 4096)
        door.wait_until(lambda: len(os.listdir(b.data)) == 2, "the new file is being written")
        # The door is strace's child.
        with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
            door_pid = int(f.read().split()[0])
        os.kill(door_pid, signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=10), 143)
        proc.stdout.close()
        self.assert_settings_kept(b, MINE)

    def write_index_of_the_new_file(self):
        """Which write() of the sysop session goes to the new settings file."""
        b = self.board(level=255, settings_file=MINE)
        trace = os.path.join(b.top, "trace")
        b.run(SAVE_KEYS, prefix=["strace", "-qq", "-y", "-e", "trace=write", "-o", trace])
        with open(trace, "rb") as f:
            writes = [line for line in f if line.startswith(b"write(")]
        for n, line in enumerate(writes, 1):
            if b".TMP>" in line.split(b",")[0]:
                return n
        self.fail("no write to a new settings file was seen")


def new_file_opens(trace):
    """The openat() calls of an strace log, numbered from 1, and the number
    of the one that created the new settings file."""
    with open(trace, "rb") as f:
        opens = [line for line in f if line.startswith(b"openat(")]
    for n, line in enumerate(opens, 1):
        if b".TMP\"" in line:
            return opens, n
    raise AssertionError("no new settings file was created: %r" % opens)


@unittest.skipUnless(strace_works(), "strace cannot trace here")
class NewSettingsFile(FaultTest):
    """The temporary file a save writes: a name nobody can foretell or take
    first, created anew, and never left behind by a signal, even one that
    lands the moment the file has been created."""

    def traced_save(self, b, *options):
        trace = os.path.join(b.top, "trace")
        status, out, _ = b.run(SAVE_KEYS, prefix=["strace", "-qq", "-e", "trace=openat", "-o", trace] +
                               list(options))
        return status, out, trace

    def test_names_cannot_be_foretold(self):
        names = []
        for _ in range(2):
            b = self.board(level=255, settings_file=MINE)
            status, _, trace = self.traced_save(b)
            self.assertEqual(status, 0)
            opens, n = new_file_opens(trace)
            line = opens[n - 1].decode()
            match = re.search(r'"%s/(PARLIX\.[^"]*)", ([A-Z_|]+), (0\d+)' % re.escape(b.data), line)
            self.assertIsNotNone(match, line)
            name, flags, mode = match.groups()
            self.assertRegex(name, r"^PARLIX\.[0-9a-f]{16}\.TMP$", "64 random bits, no process id")
            self.assertIn("O_CREAT", flags)
            self.assertIn("O_EXCL", flags)
            self.assertEqual(mode, "0600")
            names.append(name)
            self.assertEqual(b.read(b.settings), SAVED)
        self.assertNotEqual(names[0], names[1])

    def test_a_name_already_taken_is_not_a_failed_save(self):
        b = self.board(level=255, settings_file=MINE)
        _, _, trace = self.traced_save(b)
        _, n = new_file_opens(trace)
        b = self.board(level=255, settings_file=MINE)
        status, out, _ = self.traced_save(b, "-e", "inject=openat:error=EEXIST:when=%d" % n)
        self.assertEqual(status, 0)
        self.assertNotIn(NOT_SAVED, out)
        self.assert_settings_kept(b, SAVED)

    def test_a_signal_right_after_the_create(self):
        # The door is held for two seconds on its way back from creating the
        # new file, before it can have done anything else, and stopped there.
        b = self.board(level=255, settings_file=MINE)
        _, _, trace = self.traced_save(b)
        _, n = new_file_opens(trace)
        for sig, expected in ((signal.SIGTERM, 143), (signal.SIGHUP, 0)):
            with self.subTest(sig.name):
                b = self.board(level=255, settings_file=MINE)
                prefix = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=openat",
                          "-e", "inject=openat:delay_exit=2000000:when=%d" % n]
                proc = subprocess.Popen(prefix + [door.DOOR, b.drop], cwd=b.top, env=door.door_env(b.env()),
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
                self.addCleanup(lambda p=proc: p.poll() is None and (p.kill(), p.wait()))
                proc.stdin.write(SAVE_KEYS)
                proc.stdin.close()
                deadline = time.monotonic() + 10
                while len(os.listdir(b.data)) < 2 and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertEqual(len(os.listdir(b.data)), 2, "the new file is created")
                with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
                    door_pid = int(f.read().split()[0])
                os.kill(door_pid, sig)
                self.assertEqual(proc.wait(timeout=10), expected)
                self.assert_settings_kept(b, MINE)


class OddLogs(FaultTest):
    """The sysop log is appended to only when it is a regular file (a link
    to one included); a FIFO, a device or a folder in its place is a log
    that cannot be opened, reported at once, and the request goes on."""

    def test_what_is_in_the_logs_place(self):
        cases = ["FIFO without a reader", "FIFO with a reader", "device", "folder", "link to a log",
                 "link to a FIFO"]
        for what in cases:
            with self.subTest(what):
                b = self.board()
                reader = None
                target = os.path.join(b.top, "elsewhere")
                if what.startswith("FIFO"):
                    os.mkfifo(b.log)
                    if what == "FIFO with a reader":
                        reader = os.open(b.log, os.O_RDONLY | os.O_NONBLOCK)
                        self.addCleanup(os.close, reader)
                elif what == "device":
                    b.write_drop(log_dir="/dev/", log_name="null")
                elif what == "folder":
                    os.mkdir(b.log)
                elif what == "link to a log":
                    with open(target, "wb") as f:
                        f.write(log_line(b"earlier"))
                    os.symlink(target, b.log)
                else:
                    os.mkfifo(target)
                    os.symlink(target, b.log)
                status, out, seconds = b.run(b"why\ry\rx", timeout=10)
                self.assertEqual(status, 0)
                self.assertLess(seconds, ENDS_WITHIN + 0.5)
                self.assertIn(b"<==>", out, "the page goes on")
                if what == "link to a log":
                    self.assertNotIn(CANT_LOG, out)
                    self.assertTrue(os.path.islink(b.log))
                    self.assertEqual(b.read(target), log_line(b"earlier") + log_line(b"why"))
                else:
                    self.assertIn(b"why\r\n\r" + CANT_LOG + b"\x1b[1;33m", out)
                if reader is not None:
                    self.assertEqual(os.read(reader, 100), b"", "nothing is written into the FIFO")


if __name__ == "__main__":
    unittest.main()
