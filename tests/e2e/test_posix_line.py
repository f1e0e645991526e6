"""The caller's line on Linux, through the real door: raw mode on a terminal
and its return, hang-ups, the idle limit, telnet's Enter, the erase key,
signals during the alarm and a line whose reader has gone."""

import fcntl
import os
import signal
import socket
import struct
import subprocess
import termios
import time
import unittest
import wave

import door
from screens import BANNER_COLOUR, CYAN, KEYWORD, MENU_PROMPT, NOT_FOUND, OPEN_GATE, WHITE, log_line


def wait_for_sleep_in(pid, asleep, what, fallback_seconds, timeout=10):
    """Returns once the kernel says the process sleeps where `asleep` (a test
    of /proc/PID/wchan) holds; where it does not tell, after allowing it
    `fallback_seconds`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/wchan" % pid) as f:
                where = f.read()
        except OSError:
            where = "?"
        if asleep(where):
            return
        if where in ("?", "0", ""):  # the kernel does not tell: allow it time
            time.sleep(fallback_seconds)
            return
        time.sleep(0.02)
    raise AssertionError("the door never " + what)


def wait_for_key_read(pid):
    """Returns once the process sleeps in poll(), waiting for a key."""
    wait_for_sleep_in(pid, lambda where: "poll" in where, "waited for a key", 1)


def wait_for_blocked_write(pid):
    """Returns once the process sleeps in a write to a full pipe or terminal."""
    wait_for_sleep_in(pid, lambda where: where in ("pipe_write", "anon_pipe_write", "wait_woken", "n_tty_write"),
                      "blocked in a write", 1.5)


def process_state(pid):
    """The state letter of /proc/PID/stat: R, S, T (stopped)..."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def pc_speaker_events(path):
    """The tone values (EV_SND/SND_TONE) the door sent the speaker file."""
    # struct input_event on a 64-bit machine: a timeval, type, code, value.
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % 24 == 0, "only whole events reach the speaker"
    events = [struct.unpack("<qqHHi", data[i:i + 24]) for i in range(0, len(data), 24)]
    assert all(e[2:4] == (0x12, 2) for e in events), "EV_SND / SND_TONE only"
    return [e[4] for e in events]


def wait_for_the_first_tone(path):
    """Returns once the door has sounded the speaker file: the marker goes
    out before the tone, and a slow machine may act between the two."""
    door.wait_until(lambda: os.path.getsize(path) >= 24, "the first tone", timeout=20)


class LineTest(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=OPEN_GATE)

    def terminal(self, **kw):
        d = door.PtyDoor(cwd=self.s.dir, controlling=False, **kw)
        self.addCleanup(d.close)
        return d

    def piped(self, env=None, stdout=subprocess.PIPE):
        """The door on pipes, its input held open until the test closes it."""
        proc = subprocess.Popen([door.DOOR], cwd=self.s.dir, env=door.door_env(env),
                                stdin=subprocess.PIPE, stdout=stdout)

        def stop():
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            for f in (proc.stdin, proc.stdout):
                if f:
                    f.close()
        self.addCleanup(stop)
        return proc


class RawTerminal(LineTest):
    def test_keys_arrive_raw_and_the_terminal_gets_its_settings_back(self):
        # A caller's terminal with flow control, parity checks and marks, and
        # 7-bit input on: none of it may touch the door's keys or output.
        on = ["IXON", "IXOFF", "ISTRIP", "INPCK", "BRKINT", "PARMRK"]
        d = self.terminal(iflag=sum(getattr(termios, name) for name in on))
        d.read_until(b"Please give a reason for this chat.\r\n" + CYAN)
        iflag, oflag, _, lflag = d.attrs()[:4]
        for name in ("ECHO", "ICANON", "ISIG"):
            self.assertFalse(lflag & getattr(termios, name), name + " is still on")
        for name in ["ICRNL", "INLCR", "IGNCR"] + on:
            self.assertFalse(iflag & getattr(termios, name), name + " is still on")
        self.assertFalse(oflag & termios.OPOST, "OPOST is still on")

        # Ctrl-C is a key (refused with the bell), not a signal; so are Ctrl-S
        # and Ctrl-Q, not flow control (after Ctrl-S the echo still comes);
        # 0xE9 keeps its eighth bit (stripped, it would be an accepted "i")
        # and 0xFF comes once. Enter is 13; only the door echoes, and its
        # CR LF reaches the screen unchanged.
        d.send(b"a\x03\x13")
        d.read_until(CYAN + b"a\x07\x07")
        d.send(b"b\x11\xe9\xffc\rn\r")
        self.assertEqual(d.wait(), 0)
        self.assertIn(CYAN + b"a\x07\x07b\x07\x07\x07c\r\n\r", d.output)
        self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"abc"))
        self.assertEqual(d.attrs(), d.cooked)

    def test_the_terminals_erase_key_is_backspace_and_other_lines_pass_bytes_as_they_are(self):
        cases = [
            # (line, the terminal's erase key, keys, reason logged, echo)
            ("terminal, erase DEL", 127, b"abx\x7fc\r", b"abc", b"abx\x08  \x08\x08c"),
            ("terminal, erase ^H", 8, b"ab\x7fc\r", b"abc", b"ab\x07c"),
            ("pipe", None, b"ab\x7fc\r", b"abc", b"ab\x07c"),
        ]
        for name, erase, keys, reason, echo in cases:
            with self.subTest(name):
                if self.s.exists("SYSOP.LOG"):
                    os.remove(self.s.path("SYSOP.LOG"))
                if erase is None:
                    status, out = door.run_pipe([], keys + b"n\r", cwd=self.s.dir)
                else:
                    d = self.terminal(erase=erase)
                    d.read_until(CYAN)
                    d.send(keys + b"n\r")
                    status, out = d.wait(), d.output
                    d.close()
                self.assertEqual(status, 0)
                self.assertIn(CYAN + echo + b"\r\n\r", out)
                self.assertEqual(self.s.read("SYSOP.LOG"), log_line(reason))


    def test_data_file_not_found_reaches_the_terminal_as_written(self):
        # The terminal's own output translation (LF to CR LF) would add a
        # CR to each of the door's CR LF: the line is taken first.
        os.remove(self.s.drop_path)
        for args in ([], ["nowhere.txt"]):
            with self.subTest(args=args):
                d = self.terminal(args=args)
                self.assertEqual(d.wait(), 1)
                self.assertEqual(d.output, NOT_FOUND)
                self.assertEqual(d.attrs(), d.cooked)
                d.close()


class TypedAhead(LineTest):
    """Keys typed on the cooked terminal before the door starts: each Enter
    there became LF (ICRNL), and is still Enter to the door."""

    def test_enter_typed_before_raw_mode(self):
        cases = [
            # (name, level, keys typed ahead, seen once they are taken)
            ("keyword", 255, KEYWORD + b"\r", MENU_PROMPT),
            ("reason and answer", 20, b"why\ry\r", b"<==>"),
            ("reason and answer, CR LF", 20, b"why\r\ny\r\n", b"<==>"),
            ("reason and answer, CR NUL", 20, b"why\r\0y\r\0", b"<==>"),
        ]
        for name, level, keys, wanted in cases:
            with self.subTest(name):
                if self.s.exists("SYSOP.LOG"):
                    os.remove(self.s.path("SYSOP.LOG"))
                self.s.write_drop(level=level)
                d = self.terminal(typed_ahead=keys)
                d.read_until(wanted)
                # The door's own output starts with the banner; what is
                # before it is the cooked terminal's echo.
                self.assertNotIn(b"\x07", d.output[d.output.index(b"\x1b"):], "no key was refused")
                d.send(b"q")
                self.assertEqual(d.wait(), 0)
                self.assertEqual(d.attrs(), d.cooked)
                if level == 20:
                    self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"why"))
                d.close()

    def test_keys_typed_after_raw_mode_are_not_translated(self):
        # The same terminal, raw by now: an LF typed then is refused as ever.
        d = self.terminal(typed_ahead=b"wh")
        d.read_until(CYAN)
        d.send(b"y\n\r")
        d.read_until(b"CONT: ")
        self.assertIn(CYAN + b"why\x07\r\n\r", d.output)
        d.send(b"n\r")
        self.assertEqual(d.wait(), 0)
        self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"why"))


class HangUp(LineTest):
    def test_a_dropped_terminal_ends_the_run_at_once(self):
        # As the controlling terminal, its drop is a SIGHUP; otherwise reads fail.
        for controlling in (True, False):
            for prompt in (b"Please give a reason for this chat.\r\n", b"CONT: "):
                with self.subTest(controlling=controlling, prompt=prompt):
                    if self.s.exists("SYSOP.LOG"):
                        os.remove(self.s.path("SYSOP.LOG"))
                    if controlling:
                        d = door.PtyDoor([], cwd=self.s.dir)
                        self.addCleanup(d.close)
                    else:
                        d = self.terminal()
                    d.read_until(b"Please give a reason for this chat.\r\n")
                    if prompt == b"CONT: ":
                        d.send(b"why\r")
                        d.read_until(prompt)
                    started = time.monotonic()
                    d.hang_up()
                    status = d.proc.wait(timeout=10)
                    self.assertEqual(status, 0)
                    self.assertLess(time.monotonic() - started, 5)
                    self.assertEqual(self.s.exists("SYSOP.LOG"), prompt == b"CONT: ")

    def test_an_idle_caller_is_let_go(self):
        for line in ("pipe", "terminal"):
            with self.subTest(line):
                env = {"PARLIX_IDLE_SECONDS": "1"}
                if line == "pipe":
                    proc = self.piped(env)
                    started = time.monotonic()
                    out = proc.stdout.read()
                    status = proc.wait(timeout=10)
                else:
                    d = self.terminal(env=env)
                    started = time.monotonic()
                    status = d.wait()
                    out = d.output
                    self.assertEqual(d.attrs(), d.cooked)
                waited = time.monotonic() - started
                self.assertEqual(status, 0)
                self.assertTrue(out.endswith(CYAN + b"\r\nNo key for 1 second: goodbye.\r\n" + WHITE), out[-80:])
                self.assertGreater(waited, 0.9)
                self.assertLess(waited, 10)

    def test_a_line_whose_reader_has_gone(self):
        # The caller's screen is gone while the keyboard stays: the first
        # write fails and the run ends, neither killed by SIGPIPE nor spinning.
        reader, writer = os.pipe()
        os.close(reader)
        d = self.terminal(stdout=writer)
        os.close(writer)
        self.assertEqual(d.wait(timeout=5), 0)
        self.assertEqual(d.attrs(), d.cooked)
        self.assertFalse(self.s.exists("SYSOP.LOG"))


class TelnetEnter(LineTest):
    def test_the_second_byte_of_a_telnet_enter_is_not_a_key(self):
        # Left in, the LF or NUL would ring the bell at the confirmation and
        # end the alarm at its first step.
        for line in ("pipe", "socket"):
            for second in (b"\n", b"\0"):
                with self.subTest(line=line, second=second):
                    if self.s.exists("SYSOP.LOG"):
                        os.remove(self.s.path("SYSOP.LOG"))
                    if line == "pipe":
                        proc = self.piped()
                        send = lambda b: (proc.stdin.write(b), proc.stdin.flush())
                        recv = lambda: os.read(proc.stdout.fileno(), 4096)
                    else:
                        ours, theirs = socket.socketpair()
                        self.addCleanup(ours.close)
                        proc = subprocess.Popen([door.DOOR], cwd=self.s.dir, env=door.door_env(),
                                                stdin=theirs, stdout=theirs)
                        theirs.close()
                        send, recv = ours.sendall, lambda: ours.recv(4096)
                    send(b"hi\r" + second + b"y\r" + second)
                    out = b""
                    deadline = time.monotonic() + 15
                    while b"<==><==>" not in out and time.monotonic() < deadline:
                        chunk = recv()
                        if not chunk:
                            break
                        out += chunk
                    self.assertIn(b"<==><==>", out)
                    send(b"q")
                    self.assertEqual(proc.wait(timeout=10), 0)
                    self.assertNotIn(b"\x07", out)
                    self.assertEqual(self.s.read("SYSOP.LOG"), log_line(b"hi"))


class SignalsDuringTheAlarm(LineTest):
    def test_a_signal_silences_the_speaker_and_gives_the_terminal_back(self):
        cases = [
            # (signal, status, speaker)
            (signal.SIGHUP, 0, "wav"),
            (signal.SIGTERM, 143, "pcspkr"),
            (signal.SIGINT, 130, "wav"),
        ]
        for sig, expected, speaker in cases:
            with self.subTest(sig.name):
                sound = self.s.path("speaker." + speaker)
                with open(sound, "wb"):
                    pass
                env = door.pc_speaker_env(sound) if speaker == "pcspkr" else {"PARLIX_SPEAKER": "wav:" + sound}
                d = self.terminal(env=env)
                d.read_until(CYAN)
                d.send(b"why\ry\r")
                d.read_until(b"<==><==>")
                d.proc.send_signal(sig)
                self.assertEqual(d.wait(timeout=5), expected)
                self.assertEqual(d.attrs(), d.cooked)
                self.assertNotIn(b"Nobody", d.output)
                if speaker == "wav":
                    self.assert_wav_complete(sound)
                else:
                    self.assert_pcspkr_silenced(sound)
                d.close()

    def assert_wav_complete(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(struct.unpack("<I", data[4:8])[0], len(data) - 8)
        self.assertEqual(struct.unpack("<I", data[40:44])[0], len(data) - 44)
        with wave.open(path, "rb") as w:
            seconds = w.getnframes() / w.getframerate()
        self.assertGreater(seconds, 1.0, "more than one sweep was recorded")

    def assert_pcspkr_silenced(self, path):
        # struct input_event on a 64-bit machine: a timeval, type, code, value.
        with open(path, "rb") as f:
            data = f.read()
        events = [struct.unpack("<qqHHi", data[i:i + 24]) for i in range(0, len(data), 24)]
        self.assertTrue(all(e[2:4] == (0x12, 2) for e in events), "EV_SND / SND_TONE only")
        values = [e[4] for e in events]
        self.assertEqual(values[:50], list(range(1000, 2000, 20)))
        self.assertEqual(values[-1], 0, "the tone is stopped")
        self.assertNotIn(0, values[:-1])


class StraySignals(LineTest):
    """Every signal that would end a program by default, during the alarm on
    a terminal: the door ends as for SIGTERM, through its one ending."""

    def alarm_on_terminal(self, ansi=1, stoppable=False):
        self.s.write_drop(ansi=ansi)
        sound = self.s.path("speaker")
        open(sound, "wb").close()
        d = self.terminal(env=door.pc_speaker_env(sound), stoppable=stoppable)
        d.read_until(b"reason for this chat.\r\n")
        d.send(b"why\ry\r")
        d.read_until(b"<==>")
        wait_for_the_first_tone(sound)
        return d, sound

    def test_ending_signals_silence_the_speaker_restore_the_terminal_and_leave_white(self):
        names = ["SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGXCPU",
                 "SIGXFSZ", "SIGIO", "SIGPWR", "SIGSTKFLT", "SIGRTMIN", "SIGRTMAX"]
        for name in names:
            sig = getattr(signal, name)
            with self.subTest(name):
                d, sound = self.alarm_on_terminal()
                d.proc.send_signal(sig)
                self.assertEqual(d.wait(timeout=5), 128 + sig)
                self.assertEqual(d.attrs(), d.cooked)
                self.assertTrue(d.output.endswith(b"<==>" + WHITE), d.output[-40:])
                tones = pc_speaker_events(sound)
                self.assertTrue(tones, "the alarm sounded")
                self.assertEqual(tones[-1], 0, "the tone is stopped")
                d.close()

    def test_a_signal_ending_without_colour_writes_nothing(self):
        d, _ = self.alarm_on_terminal(ansi=0)
        d.proc.send_signal(signal.SIGUSR1)
        self.assertEqual(d.wait(timeout=5), 128 + signal.SIGUSR1)
        self.assertTrue(d.output.endswith(b"<==>"), d.output[-40:])
        self.assertNotIn(b"\x1b", d.output)

    def test_a_stop_gives_the_terminal_back_until_the_door_continues(self):
        for sig in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
            with self.subTest(sig.name):
                d, sound = self.alarm_on_terminal(stoppable=True)
                d.proc.send_signal(sig)
                door.wait_until(lambda: process_state(d.proc.pid) == "T", "the door is stopped")
                self.assertEqual(d.attrs(), d.cooked)
                tones = pc_speaker_events(sound)
                self.assertEqual(tones[-1], 0, "the tone is stopped")

                d.proc.send_signal(signal.SIGCONT)
                door.wait_until(lambda: not d.attrs()[3] & termios.ICANON, "raw mode is back")
                # The page goes on, silently.
                markers = d.output.count(b"<==>")
                d.read_until(b"<==>" * (markers + 1))
                self.assertEqual(pc_speaker_events(sound), tones)
                d.send(b"x")
                self.assertEqual(d.wait(timeout=5), 0)
                self.assertEqual(d.attrs(), d.cooked)
                self.assertTrue(d.output.endswith(WHITE))
                d.close()

    def test_a_stop_on_pipes_silences_the_speaker_until_the_door_continues(self):
        # No terminal on any standard descriptor: the stop comes by kill, to
        # a door whose process group a shell's job control could stop.
        self.s.write_drop()
        sound = self.s.path("speaker")
        open(sound, "wb").close()
        proc = subprocess.Popen([door.DOOR], cwd=self.s.dir, env=door.door_env(door.pc_speaker_env(sound)),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                process_group=0)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait(), proc.stdin.close(),
                                 proc.stdout.close()))
        line = door.Reader(proc.stdout.fileno(), proc)
        line.read_until(b"reason for this chat.\r\n")
        proc.stdin.write(b"why\ry\r")
        proc.stdin.flush()
        line.read_until(b"<==>")
        wait_for_the_first_tone(sound)
        proc.send_signal(signal.SIGTSTP)
        door.wait_until(lambda: process_state(proc.pid) == "T", "the door is stopped")
        tones = pc_speaker_events(sound)
        self.assertEqual(tones[-1], 0, "the tone is stopped")

        proc.send_signal(signal.SIGCONT)
        markers = line.output.count(b"<==>")
        line.read_until(b"<==>" * (markers + 1))
        self.assertEqual(pc_speaker_events(sound), tones)
        # A door that has waited watches for stops as at a terminal: no
        # continue in a burst is lost.
        for _ in range(300):
            os.kill(proc.pid, signal.SIGTSTP)
            os.kill(proc.pid, signal.SIGCONT)
        door.wait_until(lambda: process_state(proc.pid) != "T", "the door runs again", timeout=5)
        self.assertTrue(door.holds(lambda: process_state(proc.pid) != "T", 0.5), "stopped for good")
        markers = line.output.count(b"<==>")
        line.read_until(b"<==>" * (markers + 1))
        proc.stdin.write(b"x")
        proc.stdin.flush()
        self.assertEqual(proc.wait(timeout=5), 0)

    def test_a_burst_of_stops_and_continues_ending_in_a_continue_leaves_it_running(self):
        # A continue that comes while a stop is being prepared must not be
        # lost: whatever the timing, the door runs when the last was SIGCONT.
        d, sound = self.alarm_on_terminal(stoppable=True)
        for burst in range(3):
            with self.subTest(burst=burst):
                for _ in range(300):
                    os.kill(d.pid, signal.SIGTSTP)
                    os.kill(d.pid, signal.SIGCONT)
                door.wait_until(lambda: process_state(d.pid) != "T", "the door runs again", timeout=5)
                self.assertTrue(door.holds(lambda: process_state(d.pid) != "T", 0.5), "stopped for good")
                door.wait_until(lambda: not d.attrs()[3] & termios.ICANON, "raw mode is back")
        markers = d.output.count(b"<==>")
        d.read_until(b"<==>" * (markers + 1))
        d.send(b"x")
        self.assertEqual(d.wait(timeout=5), 0)
        self.assertEqual(d.attrs(), d.cooked)
        self.assertEqual(pc_speaker_events(sound)[-1], 0, "the tone is stopped")


def fill(fd):
    """Writes to the non-blocking `fd` until not one more byte goes in, also
    after the terminal's own queues have moved what they can along."""
    while True:
        took = 0
        for size in (4096, 256, 16, 1):
            try:
                while True:
                    took += os.write(fd, b"." * size)
            except BlockingIOError:
                pass
        if took == 0:
            return
        time.sleep(0.05)


class BlockedOutput(LineTest):
    """A line that stops taking output during the alarm: after the idle
    limit it is a line that is gone (status 0, speaker silent)."""

    def blocked_alarm(self, line, idle):
        sound = self.s.path("speaker")
        open(sound, "wb").close()
        env = dict(door.pc_speaker_env(sound), PARLIX_IDLE_SECONDS=str(idle))
        if line == "terminal":
            d = self.terminal(env=env)
            read = d.read_until
        else:
            reader, writer = os.pipe()
            fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
            self.addCleanup(os.close, reader)
            self.addCleanup(os.close, writer)
            if line == "non-blocking pipe":
                # Set on the open file the door shares with the test.
                os.set_blocking(writer, False)
            d = self.piped(env, stdout=writer)
            read = door.Reader(reader, d).read_until
        read(b"reason for this chat.\r\n")
        if line == "terminal":
            d.send(b"why\ry\r")
        else:
            d.stdin.write(b"why\ry\r")
            d.stdin.flush()
        read(b"<==>")
        wait_for_the_first_tone(sound)
        # The test fills the line through an open file of its own, so the
        # door's stays as it was (blocking or not): a terminal's output
        # queue from its far side, a pipe to its last byte.
        target = "/dev/fd/%d" % (d.slave if line == "terminal" else writer)
        filler = os.open(target, os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        self.addCleanup(os.close, filler)
        fill(filler)
        proc = d.proc if line == "terminal" else d
        return proc, sound

    def test_a_line_that_takes_no_output_is_gone_after_the_idle_limit(self):
        for line in ("pipe", "non-blocking pipe", "terminal"):
            with self.subTest(line):
                proc, sound = self.blocked_alarm(line, 2)
                blocked = time.monotonic()
                self.assertEqual(proc.wait(timeout=15), 0)
                waited = time.monotonic() - blocked
                self.assertGreater(waited, 1.5)
                self.assertLess(waited, 6)
                tones = pc_speaker_events(sound)
                self.assertTrue(tones, "the alarm sounded")
                self.assertEqual(tones[-1], 0, "the tone is stopped")

    def test_a_signal_ends_a_door_whose_output_is_blocked(self):
        # No idle limit: only the signal ends it, and its last write does
        # not wait for the line.
        for line in ("pipe", "terminal"):
            with self.subTest(line):
                proc, sound = self.blocked_alarm(line, 0)
                wait_for_blocked_write(proc.pid)
                self.assertIsNone(proc.poll())
                sent = time.monotonic()
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(proc.wait(timeout=10), 143)
                self.assertLess(time.monotonic() - sent, door.AT_ONCE)
                self.assertEqual(pc_speaker_events(sound)[-1], 0, "the tone is stopped")


class BufferedFileOutput(LineTest):
    def test_a_file_gets_no_partial_block_before_a_key_read_and_everything_at_a_signal(self):
        out_path = self.s.path("out.bin")
        with open(out_path, "wb") as out_file:
            proc = self.piped(stdout=out_file)
        wait_for_key_read(proc.pid)
        self.assertEqual(os.path.getsize(out_path), 0, "the banner is less than a block")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=5), 143)
        # A signal ending leaves the white a normal ending leaves.
        self.assertEqual(self.s.read("out.bin"), BANNER_COLOUR + WHITE)


if __name__ == "__main__":
    unittest.main()
