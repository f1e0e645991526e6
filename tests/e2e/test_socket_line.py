"""The caller's line as the host's socket: a host that hands the door the
caller's connection (DOOR32.SYS comm type 2 and the socket's number, or
--socket=N) with standard input and output elsewhere. A small host
stand-in takes the real telnet client's connection, negotiates, and starts
the door on it; other tests hand the door plain sockets and pipes."""

import fcntl
import os
import signal
import socket
import struct
import subprocess
import termios
import time
import unittest

import door
import screens
from screens import (BANNER_COLOUR, CONFIRM_COLOUR, CYAN, MARKER, NOT_FOUND, OPEN_GATE, WHITE, log_line,
                     paging_colour)
from test_network import ERASED, Caller, last_sound_seconds

IAC, SB, SE, WILL, WONT, DO, DONT, NOP = b"\xff", b"\xfa", b"\xf0", b"\xfb", b"\xfc", b"\xfd", b"\xfe", b"\xf1"
ECHO, SGA, TTYPE, NAWS = b"\x01", b"\x03", b"\x18", b"\x1f"
NO_ANSWER = MARKER * 20 + screens.NO_ANSWER


# DOOR32.SYS line 4 as the host whose socket comes decoded writes it.
DECODING_HOST = "Synchronet BBS for Linux  Version 3.22a"


def door32_with(handle, comm_type=2, alias="Night Owl", eol="\r\n", host="Board 1.0"):
    return door.door32(real_name="Ann Example", alias=alias, comm_type=comm_type, handle=handle, eol=eol,
                       host=host)


def read_socket_until(sock, wanted, timeout=10):
    """What `sock` brings until every one of `wanted` has come; fails after
    `timeout` or when the far end closes first."""
    got = b""
    deadline = time.monotonic() + timeout
    while not all(w in got for w in wanted):
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("timed out waiting for %r; got %r" % (wanted, got))
        sock.settimeout(left)
        chunk = sock.recv(4096)
        if not chunk:
            raise AssertionError("the line closed before %r; got %r" % (wanted, got))
        got += chunk
    return got


class TelnetHost:
    """The host stand-in: it listens on a loopback port, takes the telnet
    client's connection, negotiates as a host does (WILL ECHO, WILL
    SUPPRESS-GO-AHEAD, and DO NAWS for window-size reports), then writes a
    DOOR32.SYS with comm type 2 and the socket's number in the board and
    starts the door with that descriptor inherited and standard input and
    output on /dev/null."""

    def __init__(self, test, board, env=None, alias="Night Owl"):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        self.caller = Caller(listener.getsockname()[1])
        test.addCleanup(self.caller.close)
        self.conn, _ = listener.accept()
        listener.close()
        test.addCleanup(self.conn.close)

        self.conn.sendall(IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + NAWS)
        read_socket_until(self.conn, [IAC + DO + ECHO, IAC + DO + SGA, IAC + WILL + NAWS, IAC + SE])
        self.caller.skip_to_after(b"Escape character is '^]'.\r\n")

        handle = self.conn.fileno()
        board.write("door32.sys", door32_with(handle, alias=alias).encode("latin-1"))
        self.err_path = board.path("door-stderr")
        with open(self.err_path, "wb") as err:
            self.door = subprocess.Popen([door.DOOR, "door32.sys"], cwd=board.dir, pass_fds=[handle],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                         env=door.door_env(env), start_new_session=True)
        test.addCleanup(self.stop)

    def resize_client(self, rows, columns):
        """A new window size on the client's terminal: the client reports it."""
        fcntl.ioctl(self.caller.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def door_status(self, timeout=30):
        return self.door.wait(timeout=timeout)

    def door_stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read()

    def stop(self):
        if self.door.poll() is None:
            self.door.kill()
        self.door.wait()


class TheRealTelnetClientOnTheHostsSocket(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.wav = self.board.path("alarm.wav")

    def host(self, **kw):
        return TelnetHost(self, self.board, {"PARLIX_SPEAKER": "wav:" + self.wav}, **kw)

    def test_a_whole_page_with_telnet_between_the_keys_and_the_socket_handed_back(self):
        host = self.host(alias="Ren\xe9e \xff")
        caller = host.caller
        caller.expect(BANNER_COLOUR)

        caller.send(b"Need halp")
        caller.expect(b"Need halp")
        # Mid-typing: an option the host asks about, which the client
        # answers on the door's line; a window-size report; a keep-alive.
        host.conn.sendall(IAC + DO + TTYPE)
        host.resize_client(30, 100)
        caller.escape_command(b"send nop")
        caller.send(b"\b\b\bx\belp\xff")  # 255 goes out as IAC IAC: a byte the line editor refuses
        caller.expect(ERASED * 3 + b"x" + ERASED + b"elp\a")
        caller.send(b"\r")
        caller.expect(b"\r\n\r" + CONFIRM_COLOUR)
        caller.escape_command(b"send ayt")
        caller.send(b"y\r")
        # The alias's 255 went out doubled, and the client shows it once.
        caller.expect(b"Y\r\n\r" + paging_colour("Ren\xe9e \xff".encode("latin-1"), b"Ann Example", b"Need help"))

        caller.read_until(b"<==>" * 2)
        caller.escape_command(b"send nop")  # no key: the alarm goes on
        caller.send(b"\x1b")  # silences the alarm, which goes on
        escaped = caller.output.count(b"<==>")
        caller.read_until(b"<==>" * (escaped + 2), timeout=5)
        caller.send(b"x")  # ends it
        self.assertEqual(host.door_status(), 0)
        caller.read_until(WHITE)
        markers, _, rest = caller.output[caller.seen:].partition(WHITE)
        self.assertEqual(markers, b"<==>" * (len(markers) // 4))
        self.assertTrue(escaped + 2 <= len(markers) // 4 < 20, markers)
        self.assertEqual(host.door_stderr(), b"")
        self.assertEqual(self.board.read("PARLIX.LOG"), log_line(b"Need help"))
        length, last_sound = last_sound_seconds(self.wav)
        self.assertIsNotNone(last_sound, "the alarm sounded before ESC")
        self.assertGreater(length - last_sound, 1.0, "and was silent from ESC to the key")

        # The host's socket is the host's again, both ways.
        host.conn.sendall(b"Back at the board.\r\n")
        caller.read_until(b"Back at the board.\r\n")
        caller.send(b"q")
        self.assertIn(b"q", read_socket_until(host.conn, [b"q"]))
        self.assertEqual(rest, b"", "nothing more from the door")

    def test_a_hang_up_in_the_alarm_ends_the_door_with_the_speaker_silent(self):
        host = self.host()
        caller = host.caller
        caller.expect(BANNER_COLOUR)
        caller.send(b"hello\r")
        caller.expect(b"hello\r\n\r" + CONFIRM_COLOUR)
        caller.send(b"y\r")
        caller.read_until(b"<==>" * 2)
        caller.escape_command(b"quit")
        hung_up = time.monotonic()
        self.assertEqual(host.door_status(timeout=10), 0)
        self.assertLess(time.monotonic() - hung_up, door.AT_ONCE, "the door saw the hang-up at once")
        length, last_sound = last_sound_seconds(self.wav)
        self.assertIsNotNone(last_sound)
        self.assertLess(length - last_sound, 0.5, "the recording ends with the alarm it cut short")
        self.assertLess(length, 19.0, "the alarm did not run on")


def start_door(args, cwd, fds=(), env=None, stdin=subprocess.DEVNULL):
    return subprocess.Popen([door.DOOR] + list(args), cwd=cwd, pass_fds=list(fds), stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=door.door_env(env))


class PlainSockets(unittest.TestCase):
    """Sockets and pipes the test makes itself, standing in for the host's."""

    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=OPEN_GATE)

    def socket_pair(self, nonblocking=False):
        host, caller = socket.socketpair()
        self.addCleanup(host.close)
        self.addCleanup(caller.close)
        host.setblocking(not nonblocking)
        return host, caller

    def page(self, args, host, caller, env=None):
        """A page on the socket `host` (inherited by the door), typed by
        `caller`; returns (status, standard output, standard error, what the
        caller saw)."""
        proc = start_door(args, self.board.dir, [host.fileno()], env)
        got = read_socket_until(caller, [b"reason for this chat.\r\n"])
        caller.sendall(b"Need help\r\n")
        got += read_socket_until(caller, [b"CONT: "])
        caller.sendall(b"y" + IAC + NOP + b"\r" + IAC + DO + ECHO + b"\n")
        got += read_socket_until(caller, [b"<==>"])
        caller.sendall(b"x")
        out, err = proc.communicate(timeout=30)
        caller.settimeout(0.2)  # the door has gone; the host's end stays open
        try:
            while True:
                got += caller.recv(4096)
        except socket.timeout:
            pass
        return proc.returncode, out, err, got

    def test_a_page_on_a_socket_named_by_door32_or_by_the_option(self):
        for nonblocking in (False, True):
            for named_by in ("door32", "option"):
                with self.subTest(named_by=named_by, nonblocking=nonblocking):
                    host, caller = self.socket_pair(nonblocking)
                    flags = fcntl.fcntl(host.fileno(), fcntl.F_GETFL)
                    if named_by == "door32":
                        self.board.write("door32.sys", door32_with(host.fileno()).encode())
                        args = ["door32.sys"]
                    else:
                        self.board.write("door32.sys", door32_with(-1, comm_type=0).encode())
                        args = ["--socket=%d" % host.fileno(), "door32.sys"]
                    status, out, err, got = self.page(args, host, caller)
                    self.assertEqual((status, out, err), (0, b"", b""), "standard I/O left alone")
                    self.assertTrue(got.startswith(BANNER_COLOUR), got[:80])
                    self.assertIn(b"Need help\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r" +
                                  paging_colour(b"Night Owl", b"Ann Example", b"Need help") + b"<==>", got)
                    self.assertTrue(got.endswith(WHITE), got[-40:])
                    self.assertEqual(fcntl.fcntl(host.fileno(), fcntl.F_GETFL), flags, "no flag changed")
                    # Still connected, both ways.
                    caller.setblocking(True)
                    host.setblocking(True)
                    host.sendall(b"back")
                    self.assertEqual(read_socket_until(caller, [b"back"]), b"back")
                    caller.sendall(b"more")
                    self.assertEqual(read_socket_until(host, [b"more"]), b"more")

    def test_socket_options_that_name_no_socket(self):
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        self.addCleanup(os.close, write_end)
        listening = socket.socket()
        self.addCleanup(listening.close)
        listening.bind(("127.0.0.1", 0))
        listening.listen(1)
        datagram = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(datagram.close)
        closed = os.dup(0)
        os.close(closed)
        self.board.write("door32.sys", door32_with(-1).encode())
        cases = [
            ("a pipe", str(write_end), [write_end], "not a socket"),
            ("a closed number", str(closed), [], "not open"),
            ("a listening socket", str(listening.fileno()), [listening.fileno()], "not connected"),
            ("a datagram socket", str(datagram.fileno()), [datagram.fileno()], "not a stream socket"),
            ("no number", "5x", [], "not a descriptor number"),
            ("nothing", "", [], "not a descriptor number"),
        ]
        for name, value, fds, why in cases:
            with self.subTest(name):
                proc = start_door(["--socket=" + value, "door32.sys"], self.board.dir, fds,
                                  stdin=subprocess.PIPE)
                out, err = proc.communicate(b"hello\r", timeout=10)
                self.assertEqual(proc.returncode, 2)
                self.assertEqual(out, b"", "nothing to the caller")
                self.assertEqual(err, ("parlix: --socket=%s names no connected stream socket: %s\n"
                                       % (value, why)).encode())

                proc = start_door(["--check", "--socket=" + value, "door32.sys"], self.board.dir, fds)
                out, err = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 1, out)
                self.assertIn(("PROBLEM line: --socket=%s names no connected stream socket: %s; a run ends "
                               "with status 2\n" % (value, why)).encode(), out)
        self.assertFalse(self.board.exists("PARLIX.LOG"))

    def test_check_says_which_line_and_why(self):
        host, caller = self.socket_pair()
        fd = host.fileno()
        on_socket = "socket %d (DOOR32.SYS comm type 2), " % fd
        by_option = "socket %d (--socket), with telnet (the default on a socket)" % fd
        decoded = door32_with(fd, host=DECODING_HOST)
        no_socket = door32_with(-1, comm_type=0)
        cases = [
            ("DOOR32.SYS with the socket", door32_with(fd), [], on_socket + "with telnet (the default on a socket)"),
            ("--socket", no_socket, ["--socket=%d" % fd], by_option),
            ("--socket wins", door32_with(5), ["--socket=%d" % fd], by_option),
            ("DOOR32.SYS comm type 2 with -1", door32_with(-1), [],
             "standard input and output (DOOR32.SYS comm type 2, but its handle -1 is not a descriptor number), "
             "without telnet (the default on standard I/O)"),
            ("DOOR32.SYS comm type 2 with a closed handle", door32_with(5), [],
             "standard input and output (DOOR32.SYS comm type 2, but its handle 5 is not open), "
             "without telnet (the default on standard I/O)"),
            ("DOOR32.SYS comm type 0", door32_with(fd, comm_type=0), [],
             "standard input and output, without telnet (the default on standard I/O)"),
            ("--telnet", no_socket, ["--telnet"], "standard input and output, with telnet (--telnet=on)"),
            ("a non-blocking socket", door32_with(fd), [], on_socket + "with telnet (the default on a socket)"),
            # Whether the socket carries telnet: the option, then the
            # environment, then the host DOOR32.SYS line 4 names.
            ("a host that decodes telnet", decoded, [],
             on_socket + "without telnet (DOOR32.SYS line 4 names Synchronet, whose socket comes with telnet "
                         "taken out)"),
            ("--telnet=on over that host", decoded, ["--telnet=on"], on_socket + "with telnet (--telnet=on)"),
            ("PARLIX_TELNET=on over that host", decoded, [], on_socket + "with telnet (PARLIX_TELNET=on)",
             {"PARLIX_TELNET": "on"}),
            ("--telnet=off", door32_with(fd), ["--telnet=off"], on_socket + "without telnet (--telnet=off)"),
            ("the option over PARLIX_TELNET", door32_with(fd), ["--telnet=off"],
             on_socket + "without telnet (--telnet=off)", {"PARLIX_TELNET": "on"}),
            ("PARLIX_TELNET=on on standard I/O", no_socket, [],
             "standard input and output, with telnet (PARLIX_TELNET=on)", {"PARLIX_TELNET": "on"}),
            ("an empty PARLIX_TELNET is none", decoded, [],
             on_socket + "without telnet (DOOR32.SYS line 4 names Synchronet, whose socket comes with telnet "
                         "taken out)", {"PARLIX_TELNET": ""}),
            ("a host named otherwise", door32_with(fd, host="Synchronetwork 1.0"), [],
             on_socket + "with telnet (the default on a socket)"),
        ]
        for name, text, args, line, *env in cases:
            with self.subTest(name):
                host.setblocking(name != "a non-blocking socket")
                self.board.write("door32.sys", text.encode())
                proc = start_door(["--check"] + args + ["door32.sys"], self.board.dir, [fd], *env)
                out, err = proc.communicate(timeout=10)
                self.assertEqual((proc.returncode, err), (0, b""), out)
                self.assertIn(b"\nline: " + line.encode() + b"\n", out)
                self.assertNotIn(b"telnet:", out)
        caller.setblocking(False)
        with self.assertRaises(BlockingIOError):
            caller.recv(1)  # --check wrote nothing to the caller

    def test_a_socket_from_a_host_that_decodes_telnet_gets_no_filter(self):
        # The caller types A, 255, B, C: on a decoded socket 255 is a key the
        # line editor refuses; through the filter it starts a command that
        # takes B with it. The alias's 255 goes out doubled only with telnet.
        alias = "Ren\xe9e \xff"
        plain, filtered = (b"A\aBC", b"ABC"), (b"AC", b"AC")
        cases = [
            ("that host", DECODING_HOST, [], None, plain),
            ("another host", "Board 1.0", [], None, filtered),
            ("--telnet=off", "Board 1.0", ["--telnet=off"], None, plain),
            ("PARLIX_TELNET=off", "Board 1.0", [], {"PARLIX_TELNET": "off"}, plain),
            ("--telnet=on over that host", DECODING_HOST, ["--telnet=on"], None, filtered),
            ("--telnet over PARLIX_TELNET=off", "Board 1.0", ["--telnet"], {"PARLIX_TELNET": "off"}, filtered),
        ]
        for name, board_name, args, env, (echo, reason) in cases:
            with self.subTest(name):
                if self.board.exists("PARLIX.LOG"):
                    os.remove(self.board.path("PARLIX.LOG"))
                host, caller = self.socket_pair()
                self.board.write("door32.sys", door32_with(host.fileno(), alias=alias, host=board_name)
                                 .encode("latin-1"))
                proc = start_door(args + ["door32.sys"], self.board.dir, [host.fileno()], env)
                read_socket_until(caller, [b"reason for this chat.\r\n" + CYAN])
                caller.sendall(b"A\xffBC\r")
                got = read_socket_until(caller, [b"CONT: "])
                caller.sendall(b"y\r")
                got += read_socket_until(caller, [b"<==>"])
                caller.sendall(b"x")
                out, err = proc.communicate(timeout=30)
                self.assertEqual((proc.returncode, out, err), (0, b"", b""))
                self.assertTrue(got.startswith(echo + b"\r\n\r" + CONFIRM_COLOUR), got[:40])
                self.assertEqual(self.board.read("PARLIX.LOG"), log_line(reason))
                sent_alias = alias.encode("latin-1") + (b"\xff" if reason == b"AC" else b"")
                self.assertIn(paging_colour(sent_alias, b"Ann Example", reason), got)

    def test_telnet_values_the_door_does_not_take(self):
        self.board.write("door32.sys", door32_with(-1, comm_type=0).encode())
        for value in ("yes", "", "ON"):
            with self.subTest(option=value):
                proc = start_door(["--telnet=" + value, "door32.sys"], self.board.dir)
                out, err = proc.communicate(timeout=10)
                self.assertEqual((proc.returncode, out), (2, b""))
                self.assertIn(b"unknown option '--telnet=" + value.encode() + b"'", err)
        for value, shown in (("yes", "yes"), ("offf-and-more", "offf-an...")):
            with self.subTest(environment=value):
                env = {"PARLIX_TELNET": value}
                proc = start_door(["--check", "door32.sys"], self.board.dir, env=env)
                out, _ = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 1, out)
                self.assertIn(b"\nline: standard input and output, without telnet (the default on standard I/O)\n"
                              b"PROBLEM telnet: PARLIX_TELNET=" + shown.encode() +
                              b" is neither on nor off, and is not used\n", out)
                # The option stands in for it.
                proc = start_door(["--check", "--telnet=off", "door32.sys"], self.board.dir, env=env)
                out, _ = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 0, out)
                self.assertNotIn(b"PARLIX_TELNET", out)
                # A run goes by the default.
                status, out = door.run_pipe(["door32.sys"], b"A\xffBC\r\x1b", self.board.dir, env)
                self.assertEqual(status, 0)
                self.assertIn(CYAN + b"A\aBC\r\n\r", out)

    def test_standard_io_with_comm_type_2_and_no_socket(self):
        for handle in (-1, 5):
            with self.subTest(handle=handle):
                self.board.write("door32.sys", door32_with(handle).encode())
                status, out = door.run_pipe(["door32.sys"], b"Need help\xff\xff\r\x1b", self.board.dir)
                self.assertEqual(status, 0)
                self.assertTrue(out.startswith(BANNER_COLOUR))
                self.assertIn(b"Need help\a\a\r\n\r", out, "no telnet: each 255 is a key")

    def test_a_missing_drop_file_is_told_on_the_socket(self):
        host, caller = self.socket_pair()
        proc = start_door(["--socket=%d" % host.fileno(), "nothing.txt"], self.board.dir, [host.fileno()])
        out, err = proc.communicate(timeout=10)
        self.assertEqual((proc.returncode, out, err), (1, b"", b""))
        self.assertEqual(read_socket_until(caller, [b"Found\r\n\r\n"]), NOT_FOUND)

    def test_telnet_on_a_pipe(self):
        self.board.write("door32.sys", door32_with(-1, comm_type=0, alias="Ren\xe9e \xff").encode("latin-1"))
        keys = (b"Ne" + IAC + SB + NAWS + b"\x00\x50\x00\x18" + IAC + SE + b"ed help" + IAC + IAC + b"\r" +
                IAC + NOP + b"\n" + IAC + WILL + ECHO + b"y\r\x00")
        status, out = door.run_pipe(["--telnet", "door32.sys"], keys, self.board.dir)
        self.assertEqual(status, 0)
        self.assertIn(b"Need help\a\r\n\r" + CONFIRM_COLOUR + b"Y\r\n\r" +
                      paging_colour(b"Ren\xe9e \xff\xff", b"Ann Example", b"Need help"), out)
        self.assertEqual(out.count(b"\xff"), 2, "the alias's 255 doubled, nothing else")

    def test_keep_alives_do_not_hold_the_node_past_the_idle_limit(self):
        host, caller = self.socket_pair()
        self.board.write("door32.sys", door32_with(host.fileno()).encode())
        proc = start_door(["door32.sys"], self.board.dir, [host.fileno()], {"PARLIX_IDLE_SECONDS": "2"})
        read_socket_until(caller, [b"reason for this chat.\r\n"])
        started = time.monotonic()
        while proc.poll() is None:
            self.assertLess(time.monotonic() - started, 20, "the keep-alives held the door")
            caller.sendall(IAC + NOP)
            time.sleep(0.2)
        proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0)
        self.assertGreater(time.monotonic() - started, 1.5, "not before the limit")

    def test_a_signal_leaves_its_ending_on_the_socket(self):
        host, caller = self.socket_pair()
        self.board.write("door32.sys", door32_with(host.fileno()).encode())
        proc = start_door(["door32.sys"], self.board.dir, [host.fileno()])
        read_socket_until(caller, [b"reason for this chat.\r\n"])
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=10)
        self.assertEqual((proc.returncode, out), (128 + signal.SIGTERM, b""))
        self.assertTrue(read_socket_until(caller, [WHITE]).endswith(WHITE))


if __name__ == "__main__":
    unittest.main()
