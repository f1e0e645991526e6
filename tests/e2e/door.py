"""Shared helpers for the end-to-end tests: run the real door the way a host
does, on a scratch folder, through a pipe or on a pseudo-terminal."""

import os
import pty
import select
import signal
import subprocess
import tempfile
import time

DOOR = os.environ.get("PARLIX", os.path.join(os.path.dirname(__file__), "..", "..", "build", "parlix"))


def drop_file(folder, alias="NIGHT OWL", real_name="Nora Example", level=20, ansi=1,
              log_dir=None, data_dir=None, log_name="SYSOP.LOG", eol="\r\n"):
    """Text of a drop file whose log and data folders point into `folder`."""
    log_dir = folder + "/" if log_dir is None else log_dir
    data_dir = folder + "/" if data_dir is None else data_dir
    lines = ["1", alias, real_name] + ["0"] * 7 + [str(level), "0", "0", str(ansi),
                                                  "0", "0", log_dir, data_dir, log_name]
    return eol.join(lines) + eol


class Scratch:
    """A scratch folder holding chain.txt; removed by the caller's tearDown."""

    def __init__(self, **drop):
        self.tmp = tempfile.TemporaryDirectory(prefix="parlix-")
        self.dir = self.tmp.name
        self.drop_path = os.path.join(self.dir, "chain.txt")
        self.write_drop(**drop)

    def write_drop(self, **drop):
        with open(self.drop_path, "w", newline="") as f:
            f.write(drop_file(self.dir, **drop))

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


def run_pipe(args, keys, cwd, env=None, timeout=60, prefix=()):
    """Runs the door with `keys` as its whole standard input (a pipe).
    Returns (status, output bytes)."""
    proc = subprocess.run(list(prefix) + [DOOR] + list(args), input=keys, cwd=cwd,
                          stdout=subprocess.PIPE, env=door_env(env), timeout=timeout)
    return proc.returncode, proc.stdout


class PtyDoor:
    """The door on a pseudo-terminal, as a caller's terminal would see it."""

    def __init__(self, args, cwd, env=None, prefix=()):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                argv = list(prefix) + [DOOR] + list(args)
                os.execve(argv[0] if os.path.isabs(argv[0]) else _which(argv[0]), argv, door_env(env))
            finally:
                os._exit(127)
        self.output = b""
        self.status = None

    def send(self, data):
        os.write(self.fd, data)

    def read_until(self, wanted, timeout=10):
        """Reads until `wanted` has appeared in the output; returns all output."""
        deadline = time.monotonic() + timeout
        while wanted not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; got %r" % (wanted, self.output))
            if not self._read_some(left):
                raise AssertionError("door ended before %r; got %r" % (wanted, self.output))
        return self.output

    def _read_some(self, timeout):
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

    def wait(self, timeout=30):
        """Reads to the end and returns the exit status (or -signal)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                os.kill(self.pid, signal.SIGKILL)
                raise AssertionError("door did not end; got %r" % self.output)
            if not self._read_some(min(left, 0.2)):
                break
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self._drain()
                self.status = os.waitstatus_to_exitcode(st)
                os.close(self.fd)
                return self.status
        _, st = os.waitpid(self.pid, 0)
        self.status = os.waitstatus_to_exitcode(st)
        os.close(self.fd)
        return self.status

    def _drain(self):
        while self._read_some(0.05):
            r, _, _ = select.select([self.fd], [], [], 0)
            if not r:
                break


def _which(name):
    for d in os.environ.get("PATH", "").split(os.pathsep):
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    return name
