"""A chat of the door's own: `parlix --chat` answers a page and talks with
its caller from the sysop's terminal (a pseudo-terminal here), or by lines
with --lines. The caller is on a terminal of its own, on the real telnet
client through a host stand-in's socket, or on the telnet example board."""

import os
import signal
import subprocess
import termios
import time
import unittest

import door
from screens import OPEN_GATE, WHITE
from test_network import Caller, Server, programs_missing
from test_pages import PREFIX, Pager, node_drop, page_lines, records, shell
from test_socket_line import TelnetHost

GREEN = b"\x1b[0;32m\x1b[1m"
CYAN = b"\x1b[0;36m\x1b[1m"
RESET = b"\x1b[0m"
GREETING = b"The Sysop is here to chat!  ESC ends the chat.\r\n"
CLOSING = b"\r\n\r\nThe chat with the Sysop is over.\r\n"
HEADER_END = b"ESC ends the chat.\r\n"


def after(output, marker):
    assert marker in output, (marker, output[-300:])
    return output[output.index(marker) + len(marker):]


class Sysop(door.PtyDoor):
    """`parlix --chat` on a terminal of the sysop's own; the test keeps the
    terminal's end, so its settings can be read after the command ends."""

    def __init__(self, data, id="3", args=(), env=None):
        door.PtyDoor.__init__(self, ["--chat=" + id, "--data=" + data] + list(args), env=env, controlling=False)

    def screen(self):
        return after(self.output, HEADER_END)


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class ChatOnTerminals(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.data = self.board.dir

    def page(self, env=None, **kw):
        p = Pager(node_drop(self.board, 3), self.data, env=env, **kw)
        self.addCleanup(p.close)
        return p

    def sysop(self, **kw):
        s = Sysop(self.data, **kw)
        self.addCleanup(s.close)
        s.read_until(HEADER_END)
        return s

    def assert_restored(self, sysop):
        self.assertEqual(sysop.attrs(), sysop.cooked, "the sysop's terminal is given back")

    def test_both_sides_type_in_one_stream_and_esc_from_the_sysop_ends_it(self):
        caller = self.page()
        sysop = self.sysop()
        self.assertTrue(sysop.output.startswith(
            b"\x1b[1;33m\x1b[1mChat with NODE 3 (Caller) on node 3, who paged: why\r\n"), sysop.output)
        caller.read_until(GREETING)
        self.assertEqual(page_lines(self.data)[0][4], "chatting")
        # The caller first, then the sysop (DEL is the terminal's erase
        # key), then the caller again: each key in the order it came.
        caller.send(b"hi\x1b[2Jsysop")
        sysop.read_until(b"sysop")
        sysop.send(b"hellp\x7fo\x1b[A there")
        caller.read_until(b"there")
        caller.send(b"!\r")
        sysop.read_until(GREEN + b"hisysop!\r\n" + GREEN)
        caller.read_until(GREEN + b"hisysop!\r\n" + GREEN)
        stream = (GREEN + b"hisysop\r\n" + CYAN + b"hellp\b \bo there\r\n" + GREEN + b"hisysop!\r\n" + GREEN)
        self.assertEqual(after(caller.output, GREETING), stream)
        self.assertEqual(sysop.screen(), stream, "the caller's escape sequence never reaches the sysop")
        sysop.send(b"\x1b")
        self.assertEqual(sysop.wait(), 0)
        self.assertEqual(caller.wait(), 0)
        self.assertTrue(sysop.output.endswith(RESET + b"\r\n-- You ended the chat.\r\n"), sysop.output[-80:])
        self.assertTrue(caller.output.endswith(CLOSING + WHITE), caller.output[-80:])
        self.assert_restored(sysop)
        self.assertEqual(records(self.data), [])

    def test_both_typing_at_once_and_a_full_line(self):
        caller = self.page()
        sysop = self.sysop()
        caller.read_until(GREETING)
        caller.send(b"c" * 40)
        sysop.send(b"s" * 40)
        def both_whole(out):
            lines = out.split(b"\r\n")
            return max(line.count(b"c") for line in lines) == 40 and max(line.count(b"s") for line in lines) == 40
        caller.read_until(both_whole)
        sysop.read_until(both_whole)
        # One writer a line: each line is one side's, its text so far
        # written again when the side takes the last line back.
        for line in after(caller.output, GREETING).split(b"\r\n"):
            self.assertRegex(line, rb"^(\x1b\[0;32m\x1b\[1mc*|\x1b\[0;36m\x1b\[1ms*)$")
        # A full line takes its last word to the next one.
        caller.send(b"\r" + b"w" * 70 + b" " + b"x" * 8 + b"y")
        caller.read_until(GREEN + b"xxxxxxxxy")
        self.assertTrue(caller.output.endswith(b"x" * 8 + b"\b \b" * 8 + b"\r\n" + GREEN + b"xxxxxxxxy"))
        sysop.read_until(GREEN + b"xxxxxxxxy")
        self.assertEqual(after(caller.output, GREETING), sysop.screen(), "both screens get the one stream")
        caller.send(b"\x1b")
        self.assertEqual(caller.wait(), 0)
        self.assertEqual(sysop.wait(), 0)

    def test_without_colour_each_line_has_its_tag_and_the_caller_ends_it(self):
        caller = self.page()
        sysop = self.sysop(env={"NO_COLOR": "1"})
        caller.read_until(GREETING)
        caller.send(b"one")
        sysop.read_until(b"one")
        sysop.send(b"two")
        caller.read_until(b"two")
        sysop.read_until(b"two")
        self.assertEqual(sysop.screen(), b"NODE 3: one\r\nSysop: two")
        self.assertEqual(after(caller.output, GREETING), GREEN + b"one\r\n" + CYAN + b"two")
        caller.send(b"\x1b")
        self.assertEqual(caller.wait(), 0)
        self.assertEqual(sysop.wait(), 0)
        self.assertTrue(sysop.output.endswith(b"\r\n-- The caller ended the chat.\r\n"), sysop.output[-80:])
        self.assert_restored(sysop)

    def test_a_second_chat_and_an_answer_are_refused_while_it_lasts(self):
        caller = self.page()
        sysop = self.sysop()
        caller.read_until(GREETING)
        for command in (["--chat=3"], ["--answer=3"], ["--chat"]):
            status, out, err = shell(command + ["--data=" + self.data])
            self.assertEqual((status, out), (1, ""), command)
            self.assertIn("page 3 is in a chat already", err)
        self.assertIsNone(caller.proc.poll())
        self.assertIsNone(sysop.proc.poll())

    def test_the_sysop_leaving_ends_the_chat_and_the_caller_keeps_the_closing_words(self):
        for how in ("terminal closed", "killed"):
            with self.subTest(how):
                caller = self.page(args=["--pause=30"])
                sysop = self.sysop()
                caller.read_until(GREETING)
                if how == "killed":
                    sysop.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(sysop.wait(), 128 + signal.SIGTERM)
                    self.assert_restored(sysop)
                else:
                    sysop.hang_up()
                caller.read_until(CLOSING + WHITE)
                # Held for --pause, until a key cuts it short.
                self.assertTrue(door.holds(lambda: caller.proc.poll() is None, 0.5))
                caller.send(b"x")
                self.assertEqual(caller.wait(), 0)
                self.assertEqual(records(self.data), [])
                sysop.close()

    def test_the_callers_hang_up_ends_it_on_the_sysops_side(self):
        caller = self.page()
        sysop = self.sysop()
        caller.read_until(GREETING)
        caller.hang_up()
        self.assertEqual(sysop.wait(), 0)
        self.assertIn(b"-- The door has ended: the caller hung up", sysop.output)
        self.assert_restored(sysop)
        self.assertEqual(caller.wait(), 0)

    def test_a_stalled_sysop_and_nobody_typing_end_it_at_the_idle_limit(self):
        for how in ("stalled", "idle"):
            with self.subTest(how):
                caller = self.page(env={"PARLIX_IDLE_SECONDS": "3"})
                # Before the chat can begin, so that the door's own idle
                # limit, counted from then on, lies wholly after it.
                started = time.monotonic()
                sysop = self.sysop()
                caller.read_until(GREETING)
                if how == "stalled":
                    # The sysop's command stops reading; the caller goes on
                    # typing, and the door never waits for the sysop.
                    sysop.proc.send_signal(signal.SIGSTOP)
                    self.addCleanup(lambda p=sysop.proc: p.poll() is None and p.send_signal(signal.SIGCONT))
                    # The caller types without ever waiting to, and reads
                    # its echo all the while, as a terminal does.
                    os.set_blocking(caller.fd, False)
                    deadline = time.monotonic() + 30
                    while caller.proc.poll() is None and time.monotonic() < deadline:
                        try:
                            caller.send(b"abcdefgh " * 4)
                        except BlockingIOError:
                            pass
                        except OSError:
                            break
                        caller._read_some(0.005)
                    os.set_blocking(caller.fd, True)
                self.assertEqual(caller.wait(), 0)
                self.assertGreaterEqual(time.monotonic() - started, 2.9)
                # (Keys typed after the end are echoed by the terminal given back.)
                self.assertIn(CLOSING + WHITE, caller.output, caller.output[-300:])
                if how == "stalled":
                    sysop.proc.send_signal(signal.SIGCONT)
                self.assertEqual(sysop.wait(), 0)
                self.assert_restored(sysop)
                if how == "idle":
                    self.assertTrue(sysop.output.endswith(b"-- Nobody typed for 3 seconds.\r\n"), sysop.output[-80:])
                sysop.close()

    def test_a_chat_during_the_hold_after_the_alarm_ran_out(self):
        # Sped up, the alarm runs out in two seconds; the hold is 300 of the
        # door's seconds.
        caller = self.page(prefix=door.SPED_UP, args=["--pause=300"])
        caller.read_until(b"<==>" * 20)
        caller.read_until(b"\x1b[1;37m")
        # Too late for an answer: only a chat is taken now.
        status, _, err = shell(["--answer=3", "--data=" + self.data])
        self.assertEqual(status, 1)
        self.assertIn("page 3 ended unanswered (its alarm ran out); while its last screen is held, --chat still "
                      "reaches the caller", err)
        sysop = self.sysop()
        caller.read_until(GREETING)
        sysop.send(b"still there?")
        caller.read_until(b"there?")
        sysop.send(b"\x1b")
        self.assertEqual(sysop.wait(), 0)
        caller.read_until(CLOSING + WHITE)
        caller.send(b"x")
        self.assertEqual(caller.wait(), 0)

    def test_lines_from_a_script(self):
        caller = self.page(env={"PARLIX_CHAT_LOG": self.board.path("chat.log")})
        sysop = subprocess.Popen([door.DOOR, "--chat=3", "--lines", "--data=" + self.data], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, env=door.door_env())
        self.addCleanup(lambda: sysop.poll() is None and sysop.kill())
        caller.read_until(GREETING)
        sysop.stdin.write(b"Hello from a phone\r\nWhat is up?\n")
        sysop.stdin.flush()
        # The sysop's Enter has been taken once the next line begins: a key
        # of the caller's before it would take the last line over first.
        caller.read_until(b"What is up?\r\n" + CYAN)
        caller.send(b"not \x1b[Dmuch\r")
        caller.read_until(b"much\r\n")
        self.assertEqual(sysop.stdout.readline(), b"not much\n")
        sysop.stdin.close()
        self.assertEqual(sysop.wait(timeout=30), 0)
        self.assertEqual(caller.wait(), 0)
        self.assertEqual(after(caller.output, GREETING),
                         CYAN + b"Hello from a phone\r\n" + CYAN + b"What is up?\r\n" + CYAN + b"\r\n" + GREEN +
                         b"not much\r\n" + GREEN + b"\x1b[1;33m\x1b[1m" + CLOSING + WHITE)
        log = self.board.path("chat.log")
        self.assertEqual(os.stat(log).st_mode & 0o777, 0o600)
        with open(log, "rb") as f:
            lines = f.read().split(b"\n")
        self.assertRegex(lines[0], rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d page 3 chat with NODE 3 \(Caller\) on node 3")
        self.assertEqual(lines[1:], [b"Sysop: Hello from a phone", b"Sysop: What is up?", b"NODE 3: not much",
                                     b"-- Your side closed.", b""])

    def test_the_transcript_is_never_written_through_a_link(self):
        target = self.board.path("elsewhere")
        with open(target, "wb"):
            pass
        link = self.board.path("chat.log")
        os.symlink(target, link)
        caller = self.page(env={"PARLIX_CHAT_LOG": link})
        sysop = self.sysop()
        caller.read_until(GREETING)
        sysop.send(b"hi\r\x1b")
        self.assertEqual(caller.wait(), 0)
        self.assertEqual(os.path.getsize(target), 0)


@unittest.skipIf(programs_missing(), "not installed: %s" % " ".join(programs_missing()))
class ChatWithATelnetCaller(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=OPEN_GATE)

    def chat(self, caller, data, node):
        sysop = Sysop(data, id=node)
        self.addCleanup(sysop.close)
        sysop.read_until(HEADER_END)
        caller.skip_to_after(GREETING)
        caller.send(b"hello\r")
        sysop.read_until(b"hello\r\n" + GREEN)
        sysop.send(b"hi")
        caller.expect(GREEN + b"hello\r\n" + GREEN + b"\r\n" + CYAN + b"hi")
        sysop.send(b"\x1b")
        self.assertEqual(sysop.wait(), 0)
        caller.expect(b"\x1b[1;33m\x1b[1m" + CLOSING + WHITE)
        return sysop

    def test_on_a_hosts_socket_the_caller_is_handed_back(self):
        host = TelnetHost(self, self.board)
        host.caller.send(b"a chat\ry\r")
        host.caller.read_until(b"<==>")
        self.chat(host.caller, self.board.dir, "3")
        self.assertEqual(host.door_status(), 0)
        # The socket stays the host's: the caller is still connected.
        host.conn.sendall(b"back at the menu")
        host.caller.read_until(b"back at the menu")

    def test_on_the_telnet_example_board_the_caller_keeps_the_line_through_the_closing_words(self):
        server = Server(self.board.dir, {"PARLIX_PAUSE": "2"})
        self.addCleanup(server.cleanup)
        caller = Caller(server.port)
        self.addCleanup(caller.close)
        caller.skip_to_after(b"Please give a reason")
        caller.send(b"talk\ry\r")
        caller.read_until(b"<==>")
        ids = [line[0] for line in page_lines(self.board.dir)]
        self.assertEqual(len(ids), 1, ids)
        self.chat(caller, self.board.dir, ids[0])
        self.assertEqual(caller.wait(timeout=30), 0)
        self.assertTrue(caller.output.endswith(CLOSING + WHITE + b"Connection closed by foreign host.\r\n"),
                        caller.output[-120:])


if __name__ == "__main__":
    unittest.main()
