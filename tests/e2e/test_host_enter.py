"""The Enter that picked the door at the host's program menu. The host takes
the caller's digit itself, and the caller's Enter after it goes on to the
door: waiting on its terminal before the door starts (a cooked terminal
has made its CR an LF), or arriving on its socket just after the banner.
Line ends that come before any other key and within a second of the reason
prompt are that Enter and no key; a line end later, or after another key,
is the caller's Enter, and a pipe (a script) keeps every byte."""

import os
import socket
import subprocess
import time
import unittest

import door
from screens import CONFIRM_COLOUR, CYAN, OPEN_GATE, WHITE, log_line
from test_socket_line import DECODING_HOST, door32_with, read_socket_until

PROMPT = b"Please give a reason for this chat.\r\n" + CYAN
# The door's clocks at a tenth of the wall clock's pace: its second after the
# prompt is ten of the test's, which a starved machine keeps within.
SLOWED = door.faked_clock("+0 x0.1")


class HostEnter(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=OPEN_GATE)

    def host_on_terminal(self, caller_keys):
        """The host stand-in with the Standard I/O method: the caller's keys
        at its menu reach the door's terminal before the door starts, all but
        the first, the door's number, which the host took."""
        d = door.PtyDoor(cwd=self.s.dir, controlling=False, typed_ahead=caller_keys[1:])
        self.addCleanup(d.close)
        return d

    def assert_reason_taken(self, output, reason):
        self.assertIn(CYAN + reason + b"\r\n\r" + CONFIRM_COLOUR, output)
        self.assertNotIn(b"\a", output[output.index(PROMPT):], "no key was refused")
        self.assertEqual(self.s.read("SYSOP.LOG"), log_line(reason))

    def test_the_menus_enter_waiting_on_the_terminal_is_no_key(self):
        cases = [
            # (name, the caller's keys at the host's menu, the reason typed
            # once the prompt is there, or None when it was typed ahead too)
            ("CR LF", b"3\r\n", b"why\r"),
            ("CR NUL", b"3\r\0", b"why\r"),
            ("CR alone", b"3\r", b"why\r"),
            ("line ends in any mix", b"3\r\n\r\0\n", b"why\r"),
            ("a reason typed ahead after it", b"3\r\nwhy\r", None),
            ("a reason typed ahead after CR NUL", b"3\r\0why\r\0", None),
        ]
        for name, keys, reason in cases:
            with self.subTest(name):
                if self.s.exists("SYSOP.LOG"):
                    os.remove(self.s.path("SYSOP.LOG"))
                d = self.host_on_terminal(keys)
                d.read_until(PROMPT)
                if reason is not None:
                    d.send(reason)
                d.read_until(b"CONT: ")
                self.assert_reason_taken(d.output, b"why")
                d.send(b"n\r")
                self.assertEqual(d.wait(), 0)
                d.close()

    def test_a_line_end_after_another_key_is_enter(self):
        # x, then Backspace: the entry is empty again, and the Enter ends it.
        d = self.host_on_terminal(b"3\r\nx\b\r")
        self.assertEqual(d.wait(), 0)
        self.assertIn(PROMPT + b"x\b  \b\b\r\n\r" + WHITE, d.output)
        self.assertFalse(self.s.exists("SYSOP.LOG"))

    def test_an_enter_after_the_first_second_is_enter(self):
        # On the door's own clock the wait is at least as long as the test's.
        for typed_ahead in (b"3", b"3\r\n"):
            with self.subTest(typed_ahead=typed_ahead):
                d = self.host_on_terminal(typed_ahead)
                d.read_until(PROMPT)
                time.sleep(2.5)
                d.send(b"\r")
                self.assertEqual(d.wait(), 0)
                self.assertTrue(d.output.endswith(PROMPT + b"\r\n\r" + WHITE), d.output[-60:])
                self.assertFalse(self.s.exists("SYSOP.LOG"))
                d.close()

    def test_the_menus_enter_on_a_socket_is_no_key(self):
        # CR NUL, as the host's socket brings a telnet Enter, 200 ms after the
        # door starts (before its prompt, most likely) or after its prompt.
        for board in ("Board 1.0", DECODING_HOST):
            for after in ("start", "prompt"):
                with self.subTest(board=board, after=after):
                    if self.s.exists("PARLIX.LOG"):
                        os.remove(self.s.path("PARLIX.LOG"))
                    host, caller = socket.socketpair()
                    self.addCleanup(host.close)
                    self.addCleanup(caller.close)
                    self.s.write("door32.sys", door32_with(host.fileno(), host=board).encode())
                    proc = subprocess.Popen(list(SLOWED) + [door.DOOR, "door32.sys"], cwd=self.s.dir,
                                            pass_fds=[host.fileno()], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, env=door.door_env())
                    self.addCleanup(proc.kill)
                    got = b""
                    if after == "prompt":
                        got = read_socket_until(caller, [PROMPT])
                    time.sleep(0.2)
                    caller.sendall(b"\r\0")
                    if after == "start":
                        got = read_socket_until(caller, [PROMPT])
                    caller.sendall(b"why\r\0")
                    got += read_socket_until(caller, [b"CONT: "])
                    caller.sendall(b"n\r\0")
                    self.assertEqual(proc.wait(timeout=30), 0)
                    self.assertIn(CYAN + b"why\r\n\r" + CONFIRM_COLOUR, got)
                    self.assertNotIn(b"\a", got)
                    self.assertEqual(self.s.read("PARLIX.LOG"), log_line(b"why"))

    def test_a_pipe_keeps_every_byte(self):
        for keys in (b"\r\nwhy\ry\r", b"\r\0why\r\0y\r\0"):
            with self.subTest(keys=keys):
                status, out = door.run_pipe([], keys, self.s.dir)
                self.assertEqual(status, 0)
                self.assertTrue(out.endswith(PROMPT + b"\r\n\r" + WHITE), out[-60:])
                self.assertFalse(self.s.exists("SYSOP.LOG"))


if __name__ == "__main__":
    unittest.main()
