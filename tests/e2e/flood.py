"""A caller who floods the line: the real door on a pipe or on a socket,
sent the keys of a request and then, for as long as it runs, bytes that
are no keys (telnet commands, a subnegotiation that never ends, a cursor-key
sequence that never ends) as fast as the line takes them or at a set rate.
The flood is bounded in size and every wait in time, so a door that never
ends fails the test instead of holding it. bench/flood.py uses it too."""

import os
import select
import socket
import subprocess
import threading
import time

import door

IAC, SB, SE, NOP, NAWS = b"\xff", b"\xfa", b"\xf0", b"\xf1", b"\x1f"


class Kind:
    """A flood: the line it comes on ("pipe" or "socket", which carries
    telnet), the options that line needs, and its bytes: `head` once, then
    `body` again and again."""

    def __init__(self, name, line, head, body, args=()):
        self.name, self.line, self.head, self.body, self.args = name, line, head, body, list(args)


KINDS = [
    Kind("ESC [ and endless digits on a pipe", "pipe", b"\x1b[", b"1234567890"),
    Kind("IAC NOP on a socket", "socket", b"", IAC + NOP),
    Kind("IAC SB with no SE on a socket", "socket", IAC + SB + NAWS, b"\x00\x50\x00\x18"),
    Kind("IAC NOP on a pipe with --telnet", "pipe", b"", IAC + NOP, ["--telnet"]),
]

# Far more than any door takes in a test: only one that reads the flood as
# fast as it comes gets near it, and the test's time bound ends that first.
MOST = 1 << 30


class FloodedDoor(door.Reader):
    """The door on `kind`'s line, run in `cwd` with `args` (and `prefix`,
    `env`), sent `keys` and then the flood: at most `most` bytes of it, at
    `rate` bytes a second or as fast as the line takes them. `sent` counts
    the bytes the line has taken so far."""

    def __init__(self, kind, cwd, keys, args=(), env=None, prefix=(), rate=None, most=MOST):
        argv = list(prefix) + [door.DOOR] + kind.args
        if kind.line == "socket":
            host, self.caller = socket.socketpair()
            self.proc = subprocess.Popen(argv + ["--socket=%d" % host.fileno()] + list(args), cwd=cwd,
                                         pass_fds=[host.fileno()], stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, env=door.door_env(env))
            host.close()  # the door's now: its end closes when the door ends
            line_in = line_out = self.caller.fileno()
        else:
            self.caller = None
            self.proc = subprocess.Popen(argv + list(args), cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         env=door.door_env(env))
            line_in, line_out = self.proc.stdin.fileno(), self.proc.stdout.fileno()
        door.Reader.__init__(self, line_out, self.proc)
        os.set_blocking(line_in, False)
        self.sent = 0
        self.started = time.monotonic()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._send, args=(line_in, keys, kind, rate, most), daemon=True)
        self._thread.start()

    def _send(self, fd, keys, kind, rate, most):
        pending = keys + kind.head
        body = kind.body * (65536 // len(kind.body))
        flood_start = len(pending)
        while not self._stop.is_set() and self.sent < most:
            if len(pending) < len(body):
                pending += body
            count = len(pending)
            if rate is not None and self.sent >= flood_start:
                due = flood_start + int(rate * (time.monotonic() - self.started)) - self.sent
                if due <= 0:
                    time.sleep(0.002)
                    continue
                count = min(count, due)
            _, writable, _ = select.select([], [fd], [], 0.05)
            if not writable:
                continue
            try:
                written = os.write(fd, pending[:min(count, most - self.sent)])
            except BlockingIOError:
                continue
            except OSError:
                return  # the door has gone
            self.sent += written
            pending = pending[written:]

    def finish(self, timeout=90):
        """Reads the line until the door has ended it, within `timeout`
        seconds; stops the flood and returns (status, output). A door
        still running then is killed and fails the test."""
        try:
            self.read_to_end(timeout=timeout)
            return self.proc.wait(timeout=10), self.output
        finally:
            self.close()

    def close(self):
        self._stop.set()
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self._thread.join(timeout=10)
        for f in (self.proc.stdin, self.proc.stdout, self.caller):
            if f is not None:
                f.close()
        self.fd = None
