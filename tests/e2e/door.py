"""Shared helpers for the end-to-end tests: run the real door the way a host
does, on a scratch folder, through a pipe or on a pseudo-terminal."""

import atexit
import fcntl
import os
import pwd
import re
import select
import shutil
import subprocess
import tempfile
import termios
import time

DOOR = os.environ.get("PARLIX", os.path.join(os.path.dirname(__file__), "..", "..", "build", "parlix"))

# The tests' fixed data: golden drop files and the expected screens.
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def build_settings(path):
    """{NAME: value} from a build's generated/build_settings.env: the
    passwords a first run writes, the editor's keyword and the version."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise RuntimeError("cannot read the build's settings (%s): build the door first, or name the file in "
                           "PARLIX_BUILD_SETTINGS" % e) from None
    return dict(line.split("=", 1) for line in lines if line and not line.startswith("#"))


# The settings of the build under test: the file CTest names, or the one
# beside the door.
BUILD = build_settings(os.environ.get("PARLIX_BUILD_SETTINGS")
                       or os.path.join(os.path.dirname(DOOR), "generated", "build_settings.env"))


def _lines(lines, eol):
    """The lines, each ended by `eol`. Values may be numbers, text or bytes
    (odd values a host may write); with any bytes among them, so is the result."""
    if any(isinstance(line, bytes) for line in lines):
        return b"".join((line if isinstance(line, bytes) else str(line).encode()) + eol.encode() for line in lines)
    return "".join(str(line) + eol for line in lines)


def golden(name):
    """The lines of the golden drop file tests/data/dropfiles/`name`."""
    with open(os.path.join(DATA, "dropfiles", name), "rb") as f:
        return f.read().decode().split("\r\n")[:-1]


def _layout(name, eol, values, count=None):
    """The golden `name` with {line index: value} put in, cut to `count` lines."""
    lines = golden(name)
    for at, value in values.items():
        lines[at] = value
    return _lines(lines[:count], eol)


# Drop files, one builder a layout: the golden file of the layout (the lines
# hosts really write) with the values the door reads put in. Each returns
# the text, lines ended by `eol`.

def drop_file(folder, alias="NIGHT OWL", real_name="Nora Example", level=20, ansi=1,
              log_dir=None, data_dir=None, log_name="SYSOP.LOG", eol="\r\n"):
    """CHAIN.TXT, its log and data folders pointing into `folder`."""
    log_dir = folder + "/" if log_dir is None else log_dir
    data_dir = folder + "/" if data_dir is None else data_dir
    return _layout("CHAIN.TXT", eol, {1: alias, 2: real_name, 10: level, 13: ansi, 16: log_dir, 17: data_dir,
                                      18: log_name})


def door32(real_name="John Public", alias="Lone Wolf", level=20, emulation=1, node=3, eol="\r\n",
           comm_type=2, handle=5, host="Board 1.0"):
    """DOOR32.SYS (comm type 2 with handle 5, which no test's door has open,
    unless told otherwise; `host` is line 4, the host's name and version)."""
    return _layout("DOOR32.SYS", eol, {0: comm_type, 1: handle, 3: host, 5: real_name, 6: alias, 7: str(level),
                                       9: str(emulation), 10: str(node)})


def door_sys(real_name="Nora Example", alias="Night Owl", level=20, graphics="GR", node=4,
             folder="C:\\BBS\\", lines=52, eol="\r\n"):
    """DOOR.SYS: all 52 lines, or the first `lines` of them (some hosts write 31)."""
    return _layout("DOOR.SYS", eol, {3: str(node), 9: real_name, 14: str(level), 19: graphics, 32: folder,
                                     33: folder, 35: alias}, lines)


def dorinfo(first="MARY", last="SMITH", level=20, graphics=1, eol="\r\n"):
    """DORINFO<n>.DEF."""
    return _layout("DORINFO1.DEF", eol, {6: first, 7: last, 9: str(graphics), 10: str(level)})


# The layouts with one name (or a name and an alias), as the hosts' own
# writers lay them out; the password lines hold PASSWORD, which the door must
# never show.
PASSWORD = "SECRET"


def sfdoors(name="Night Owl", ansi="TRUE", level=90, node=3, eol="\r\n"):
    """SFDOORS.DAT."""
    return _layout("SFDOORS.DAT", eol, {1: name, 3: name.split(" ")[0], 9: ansi, 10: str(level), 23: str(node)})


def callinfo(name="Night Owl", level=90, colour="COLOR", node=3, eol="\r\n"):
    """CALLINFO.BBS."""
    return _layout("CALLINFO.BBS", eol, {0: name, 3: str(level), 5: colour, 34: str(node)})


def tribbs(name="Ann Example", alias="Night Owl", level=90, ansi="Y", node=3, eol="\r\n"):
    """TRIBBS.SYS."""
    return _layout("TRIBBS.SYS", eol, {1: name, 3: str(level), 5: ansi, 10: str(node), 18: alias})


def doorfile(name="Night Owl", ansi="1", real_name="Ann Example", eol="\r\n"):
    """DOORFILE.SR."""
    return _layout("DOORFILE.SR", eol, {0: name, 1: ansi, 7: real_name})


def utidoor(name="NIGHT OWL", eol="\r\n"):
    """UTIDOOR.TXT."""
    return _layout("UTIDOOR.TXT", eol, {0: name})


def xtrn(name="Night Owl", real_name="Ann Example", level=50, ansi="Yes", node=3, programs=None, eol="\n"):
    """XTRN.DAT, the most common Linux host's own layout (LF for a native
    program): with `programs` in place of the golden file's three, the count
    on line 32 and the real name 12 lines after the last."""
    lines = golden("XTRN.DAT")
    for at, value in {0: name, 7: str(node), 9: ansi, 12: str(level)}.items():
        lines[at] = value
    if programs is not None:
        lines[31] = str(len(programs))
        lines[32:35] = programs
    lines[32 + int(lines[31]) + 11] = real_name
    return _lines(lines, eol)


class Scratch:
    """A scratch board in a folder of its own, holding chain.txt; removed by
    cleanup(). With `folders`, PARLIX.DAT lives in data/ and the sysop log in
    logs/ (`data` and `logs`, without a trailing slash) and chain.txt points
    there; otherwise both are in the board's own folder. With `reachable`,
    an unprivileged user (NOBODY) can reach the board, read chain.txt and
    write to both folders."""

    @classmethod
    def for_test(cls, test, settings=None, **kw):
        """A board removed when `test` ends, with PARLIX.DAT holding
        `settings` unless that is None."""
        board = cls(**kw)
        test.addCleanup(board.cleanup)
        if settings is not None:
            board.write(os.path.join(board.data or board.dir, "PARLIX.DAT"), settings)
        return board

    def __init__(self, folders=False, reachable=False, **drop):
        self.tmp = tempfile.TemporaryDirectory(prefix="parlix-")
        self.dir = self.tmp.name
        self.reachable = reachable
        self.data = self.logs = None
        if reachable:
            os.chmod(self.dir, 0o755)
        if folders:
            self.data = self.folder("data")
            self.logs = self.folder("logs")
        self.drop_path = os.path.join(self.dir, "chain.txt")
        self.write_drop(**drop)

    def folder(self, name):
        """A folder in the board (open to every user on a reachable board)."""
        path = self.path(name)
        os.makedirs(path, exist_ok=True)
        if self.reachable:
            os.chmod(path, 0o777)
        return path

    def write_drop(self, **drop):
        if self.data is not None:
            drop.setdefault("data_dir", self.data + "/")
            drop.setdefault("log_dir", self.logs + "/")
        text = drop_file(self.dir, **drop)
        with open(self.drop_path, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        if self.reachable:
            os.chmod(self.drop_path, 0o644)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def exists(self, name):
        return os.path.exists(self.path(name))

    def cleanup(self):
        self.tmp.cleanup()


# Runs a command as an unprivileged user (a prefix for run_pipe and PtyDoor).
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def as_nobody_possible():
    return os.geteuid() == 0 and shutil.which("setpriv") is not None


def as_user(uid, gid=None):
    """A prefix that runs a command as the user `uid` (with the group `gid`,
    by default the one of the same number), with no other groups."""
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % (uid if gid is None else gid), "--clear-groups"]


def _user_tool(args):
    """Runs useradd or userdel: other tests may be making users at the same
    time, and while one holds the user database's lock the tool fails at
    once, so it is tried again. The finished process."""
    for attempt in range(100):
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        if done.returncode == 0 or b"lock" not in done.stdout:
            break
        time.sleep(0.1)
    return done


def second_user(test):
    """A throwaway user made for `test` and removed when it ends, as
    (name, uid, gid), for a case that needs somebody who is neither root nor
    NOBODY; skips the test, with the reason, where none can be made."""
    if os.geteuid() != 0 or not all(shutil.which(tool) for tool in ("useradd", "userdel", "setpriv")):
        test.skipTest("needs root, useradd, userdel and setpriv to make a second user")
    name = "parlix-t%s" % os.urandom(4).hex()
    made = _user_tool(["useradd", "--system", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin",
                       name])
    if made.returncode != 0:
        test.skipTest("useradd could not make a user: " + made.stdout.decode(errors="replace").strip())
    test.addCleanup(_user_tool, ["userdel", name])
    entry = pwd.getpwnam(name)
    return name, entry.pw_uid, entry.pw_gid


def door_env(extra=None):
    env = dict(os.environ)
    env.setdefault("PARLIX_SPEAKER", "none")
    env.pop("PARLIX_NOTIFY", None)
    if extra:
        env.update(extra)
    return env


FAKE_EVENT_DEVICE_LIB = os.environ.get(
    "PARLIX_FAKE_EVENT_DEVICE_LIB",
    os.path.join(os.path.dirname(DOOR), "tests", "libparlix_fake_event_device.so"))


def pc_speaker_env(path):
    """Environment that sends the door's PC-speaker events into the plain
    file `path`, which passes for an input event device (tests/fake_event_device.cpp)."""
    return {"PARLIX_SPEAKER": "pcspkr:" + path, "PARLIX_FAKE_EVENT_DEVICE": path,
            "LD_PRELOAD": FAKE_EVENT_DEVICE_LIB}


# How much faster than the wall clock the door's clocks run under SPED_UP, a
# prefix for run_pipe, PtyDoor and Popen: a whole alarm takes two seconds.
# Every wait and recording of the door is timed on those clocks, so what it
# plays is what it plays in real time; only a scheduling delay of the test
# machine weighs SPEED times as much.
# What ends "at once" (a hang-up, a signal, a fault, an answer) ends within
# this many seconds of the wall clock: far less than any wait it cuts short
# (an alarm's twenty seconds, an idle limit), with room for a machine whose
# cores are all busy and a door built with the sanitizers.
AT_ONCE = 3.0

SPEED = 10
FAKED_CLOCK = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faked_clock.sh"))


def faked_clock(spec):
    """A command prefix that runs what follows, with the same pid, on
    libfaketime's clock `spec` (tests/faked_clock.sh says how and why)."""
    return ("sh", FAKED_CLOCK, spec)


SPED_UP = faked_clock("+0 x%d" % SPEED)

_STARTED = time.time()


@atexit.register
def _remove_faked_clock_files():
    """libfaketime keeps a semaphore and a shared memory file in /dev/shm,
    named by the pid of the process that loaded it first, and removes them
    when that process exits normally; the door ends with _exit, so each
    door on a faked clock leaves its two behind. When a test process ends,
    those of this user's made since it began whose process is gone go too
    (a process still attached keeps its mapping)."""
    try:
        names = os.listdir("/dev/shm")
    except OSError:
        return
    for name in names:
        match = re.fullmatch(r"(?:sem\.faketime_sem_|faketime_shm_)([0-9]+)", name)
        if not match:
            continue
        path = os.path.join("/dev/shm", name)
        try:
            info = os.stat(path)
            if info.st_uid != os.getuid() or info.st_mtime < _STARTED:
                continue
            os.kill(int(match.group(1)), 0)
        except ProcessLookupError:
            try:
                os.remove(path)
            except OSError:
                pass
        except OSError:
            pass  # gone already, or the pid is another user's live process


def run_pipe(args, keys, cwd, env=None, timeout=60, prefix=()):
    """Runs the door with `keys` as its whole standard input (a pipe).
    Returns (status, output bytes)."""
    proc = subprocess.run(list(prefix) + [DOOR] + list(args), input=keys, cwd=cwd,
                          stdout=subprocess.PIPE, env=door_env(env), timeout=timeout)
    return proc.returncode, proc.stdout


def wait_until(condition, what, timeout=10, every=0.02):
    """Polls `condition` until it holds; fails, naming `what`, after `timeout`."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting until " + what)
        time.sleep(every)


def holds(condition, seconds, every=0.02):
    """Whether `condition` holds all through the next `seconds`: polled, so a
    break is seen at once and not only at the end."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            return False
        time.sleep(every)
    return condition()


def _test_of(wanted):
    """`wanted` as a test of the output: bytes that must appear, a sequence
    of them that must appear in that order, or a test already."""
    if callable(wanted):
        return wanted
    if isinstance(wanted, bytes):
        return lambda out: wanted in out

    def in_order(out):
        at = 0
        for part in wanted:
            at = out.find(part, at)
            if at < 0:
                return False
            at += len(part)
        return True
    return in_order


class Reader:
    """What a program writes to `fd` (a pipe, or a terminal's own end),
    collected in `output`. `proc`, when given, tells when the writer has
    gone even while the line stays open."""

    def __init__(self, fd, proc=None):
        self.fd = fd
        self.proc = proc
        self.output = b""

    def read_until(self, wanted, timeout=10):
        """Reads until `wanted` (see _test_of) holds for the output; returns
        all output."""
        test = _test_of(wanted)
        deadline = time.monotonic() + timeout
        while not test(self.output):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; got %r" % (wanted, self.output[-300:]))
            if not self._read_some(min(left, 0.1)) or (self.proc is not None and self.proc.poll() is not None):
                self._drain()
                if not test(self.output):
                    raise AssertionError("the writer ended before %r; got %r" % (wanted, self.output[-300:]))
        return self.output

    def read_to_end(self, timeout=30):
        """Reads until the line closes; returns all output."""
        deadline = time.monotonic() + timeout
        while self._read_some(0.1):
            if time.monotonic() > deadline:
                raise AssertionError("the line did not close; got %r" % self.output[-300:])
        return self.output

    def _read_some(self, timeout):
        """Takes what the line has within `timeout`; False once it is closed."""
        if self.fd is None:
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:
            return False
        if not chunk:
            return False
        self.output += chunk
        return True

    def _drain(self):
        while self.fd is not None:
            before = len(self.output)
            if not self._read_some(0.05) or len(self.output) == before:
                break


class PtyDoor(Reader):
    """The door (or `argv`) on a pseudo-terminal, as a caller's terminal
    would see it. By default the terminal is its controlling terminal, in a
    session of its own, with standard error on it too; closing the test's end
    (hang_up) is a hang-up.

    With `controlling=False` the terminal is only the door's standard input
    (and output, unless `stdout` is given); the test keeps the terminal's own
    end open (`slave`), so the settings the door leaves on it can be read
    after it has gone (attrs), and closing the far end makes reads fail
    rather than send SIGHUP. With `stoppable` it is then in a process group
    of its own in the test's session instead: a session of its own would
    make its group orphaned, where the system ignores stop signals.

    `erase` and `iflag` set the terminal's erase character and add input
    flags; `typed_ahead` are keys typed before the door starts, still in the
    terminal's cooked line buffer."""

    def __init__(self, args=(), cwd=None, env=None, prefix=(), argv=None, controlling=True, stdout=None,
                 erase=None, iflag=0, typed_ahead=b"", stoppable=False):
        master, slave = os.openpty()
        Reader.__init__(self, master)
        self.master = master
        attrs = termios.tcgetattr(slave)
        if erase is not None:
            attrs[6][termios.VERASE] = bytes([erase])
        attrs[0] |= iflag
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        self.cooked = termios.tcgetattr(slave)
        self.status = None
        if typed_ahead:
            # The terminal has taken them all once its echo (a byte or more
            # for each) is as long.
            os.write(self.fd, typed_ahead)
            deadline = time.monotonic() + 5
            while len(self.output) < len(typed_ahead) and time.monotonic() < deadline:
                self._read_some(0.1)
        argv = list(prefix) + [DOOR] + list(args) if argv is None else list(argv)
        if controlling:
            self.proc = subprocess.Popen(argv, cwd=cwd, env=door_env(env), stdin=slave,
                                         stdout=slave if stdout is None else stdout, stderr=slave,
                                         start_new_session=True, preexec_fn=_take_terminal)
            os.close(slave)
            self.slave = None
        else:
            self.proc = subprocess.Popen(argv, cwd=cwd, env=door_env(env), stdin=slave,
                                         stdout=slave if stdout is None else stdout, stderr=subprocess.DEVNULL,
                                         start_new_session=not stoppable, process_group=0 if stoppable else None)
            self.slave = slave
        self.pid = self.proc.pid

    def send(self, data):
        os.write(self.fd, data)

    def wait(self, timeout=30):
        """Reads to the end and returns the exit status (or -signal)."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("door did not end; got %r" % self.output[-300:])
            if not self._read_some(min(left, 0.05)):
                try:
                    self.proc.wait(timeout=min(max(left, 0.01), 0.05))
                except subprocess.TimeoutExpired:
                    pass
        self._drain()
        self.status = self.proc.returncode
        if self.slave is None:
            self._close_terminal()
        return self.status

    def hang_up(self):
        """Closes the test's end of the terminal (and its own end, when it
        kept one): the line drops."""
        self._close_terminal()

    def attrs(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        """Ends the program if it still runs and closes the terminal."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self._close_terminal()

    def _close_terminal(self):
        for name in ("fd", "slave"):
            fd = getattr(self, name)
            if fd is not None:
                setattr(self, name, None)
                os.close(fd)
        self.master = None


def _take_terminal():
    # In the child, after setsid: standard input becomes the controlling terminal.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
