"""The door served over TCP by examples/serve-tcp.sh, as a caller on a telnet
line meets it: a client on a loopback port pages through to the closing
message, and a line that drops at the reason prompt ends the door at once."""

import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import wave

import door
from screens import BANNER_COLOUR, CONFIRM_COLOUR, WHITE, log_line, paging_colour, settings

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "serve-tcp.sh")
IAC, DO, WILL, ECHO, SGA = 255, 253, 251, 1, 3
MAGENTA = b"\x1b[0;35m\x1b[1m"
MESSAGE = b"Nobody home tonight."
OPEN_GATE = settings(real=b"", message=MESSAGE)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """serve-tcp.sh on a loopback port, its notes in a file."""

    def __init__(self, options, env=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="parlix-serve-")
        self.notes_path = os.path.join(self.tmp.name, "notes")
        environment = door.door_env(env)
        environment["TMPDIR"] = self.tmp.name  # where the scratch folders go
        for attempt in range(5):
            self.port = free_port()
            with open(self.notes_path, "wb") as notes:
                self.proc = subprocess.Popen(["sh", SERVE, "-p", str(self.port), "-x", door.DOOR] + options,
                                             stdin=subprocess.DEVNULL, stdout=notes, stderr=notes,
                                             env=environment, start_new_session=True)
            if self._listening():
                return
            self.stop()
        raise AssertionError("the server did not start: %r" % self.notes())

    def _listening(self):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.proc.poll() is None:
            with socket.socket() as probe:
                # A probe that connected would start a door: only look at
                # whether the port is bound.
                try:
                    probe.bind(("127.0.0.1", self.port))
                except OSError:
                    return True
            time.sleep(0.05)
        return False

    def connect(self):
        return Line(socket.create_connection(("127.0.0.1", self.port), timeout=10))

    def notes(self):
        with open(self.notes_path, "rb") as f:
            return f.read()

    def wait_for_note(self, wanted, timeout=10):
        deadline = time.monotonic() + timeout
        while wanted not in self.notes():
            if time.monotonic() > deadline:
                raise AssertionError("no note %r; notes: %r" % (wanted, self.notes()))
            time.sleep(0.01)
        return time.monotonic()

    def scratch_folders(self):
        return [n for n in os.listdir(self.tmp.name) if n.startswith("parlix-tcp.")]

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
        self.proc.wait(timeout=10)

    def cleanup(self):
        self.stop()
        self.tmp.cleanup()


class Line:
    """The caller's end of the connection."""

    def __init__(self, sock):
        self.sock = sock
        self.output = b""

    def read_until(self, wanted, timeout=10):
        deadline = time.monotonic() + timeout
        while wanted not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; got %r" % (wanted, self.output))
            self.sock.settimeout(left)
            chunk = self.sock.recv(4096)
            if not chunk:
                raise AssertionError("the line closed before %r; got %r" % (wanted, self.output))
            self.output += chunk
        return self.output

    def read_to_end(self, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the line stayed open; got %r" % self.output[-200:])
            self.sock.settimeout(left)
            chunk = self.sock.recv(4096)
            if not chunk:
                return self.output
            self.output += chunk

    def take(self, data):
        """Checks that the output so far starts with exactly `data` and
        forgets that part."""
        assert self.output.startswith(data), (self.output, data)
        self.output = self.output[len(data):]

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


@unittest.skipUnless(shutil.which("socat"), "socat is not installed")
class ServedOverTcp(unittest.TestCase):
    def test_a_telnet_caller_pages_and_nobody_answers(self):
        s = door.Scratch()
        self.addCleanup(s.cleanup)
        s.write("PARLIX.DAT", OPEN_GATE)
        wav = s.path("alarm.wav")
        server = Server(["-d", s.drop_path], env={"PARLIX_SPEAKER": "wav:" + wav})
        self.addCleanup(server.cleanup)

        line = server.connect()
        self.addCleanup(line.close)
        # The server asks for character mode, as a host does; a telnet
        # client answers at once.
        line.read_until(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
        line.take(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
        line.send(bytes([IAC, DO, ECHO, IAC, DO, SGA]))
        line.read_until(b"Please give a reason for this chat.\r\n\x1b[0;36m\x1b[1m")
        line.take(BANNER_COLOUR)
        # Enter as a telnet client in character mode sends it: CR NUL, or CR LF.
        line.send(b"Need help\r\0")
        line.read_until(b"CONT: ")
        line.take(b"Need help\r\n\r" + CONFIRM_COLOUR)
        line.send(b"y\r\n")
        paging = paging_colour(b"NIGHT OWL", b"Nora Example", b"Need help")
        line.read_until(paging)
        line.take(b"Y\r\n\r" + paging)
        started = time.monotonic()
        self.assertEqual(line.read_to_end(), b"<==>" * 20 + MAGENTA + b"\r\n\r\n" + MESSAGE + b"\r\n" + WHITE)
        self.assertGreater(time.monotonic() - started, 15)

        server.wait_for_note(b"the door ended with status 0")
        self.assertEqual(s.read("SYSOP.LOG"), log_line(b"Need help"))
        with wave.open(wav, "rb") as w:
            seconds = w.getnframes() / w.getframerate()
            self.assertTrue(19 < seconds < 22, seconds)
            self.assertGreater(max(w.readframes(w.getframerate())), 0, "the alarm sounds")

    def test_a_line_that_drops_at_the_reason_ends_the_door_at_once(self):
        seed = tempfile.NamedTemporaryFile(prefix="parlix-seed-", delete=False)
        self.addCleanup(os.remove, seed.name)
        seed.write(OPEN_GATE)
        seed.close()
        server = Server(["-r", "-s", seed.name])
        self.addCleanup(server.cleanup)
        for how in ("closed", "reset"):
            with self.subTest(how):
                line = server.connect()
                line.read_until(BANNER_COLOUR)
                line.take(BANNER_COLOUR)  # a raw line: no telnet negotiation
                self.assertEqual(len(server.scratch_folders()), 1)
                line.send(b"half a reas")
                line.read_until(b"half a reas")
                if how == "reset":
                    line.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                notes = server.notes().count(b"the door ended with status 0")
                dropped = time.monotonic()
                line.close()
                while server.notes().count(b"the door ended with status 0") == notes:
                    self.assertLess(time.monotonic() - dropped, 5, server.notes())
                    time.sleep(0.01)
                self.assertLess(time.monotonic() - dropped, 1.0)
                deadline = time.monotonic() + 5
                while server.scratch_folders() and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertEqual(server.scratch_folders(), [], "each connection's folder is removed")


if __name__ == "__main__":
    unittest.main()
