"""The door served through a real telnet server, as a telnet caller meets it:
examples/serve-tcp.sh runs a private inetd on a free loopback port, with
inetutils-telnetd running examples/parlix-telnet-node for every connection,
and the real telnet client pages on a pseudo-terminal of its own. The
systemd units in examples/ are checked, and their command line run under
systemd's own socket activation."""

import array
import json
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import termios
import time
import unittest
import wave

import door
import test_notify_mqtt
from screens import ABORTED, BANNER_COLOUR, CONFIRM_COLOUR, MAGENTA, WHITE, log_line, paging_colour, settings

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
SERVE = os.path.join(EXAMPLES, "serve-tcp.sh")
NODE = os.path.join(EXAMPLES, "parlix-telnet-node")
NOTIFY_MQTT = os.path.join(EXAMPLES, "notify-mqtt")
MESSAGE = b"Nobody home tonight."
OPEN_GATE = settings(real=b"", message=MESSAGE)
ERASED = b"\b  \b\b"  # what the line editor writes for each erased character
CLOSED = b"Connection closed by foreign host.\r\n"  # the telnet client's own line
TELNET_PROMPT = b"telnet> "
CTRL_RIGHT_BRACKET = b"\x1d"  # the telnet client's escape key


def on_a_terminal(pid):
    """Whether the standard input of `pid` is a pseudo-terminal."""
    try:
        return os.readlink("/proc/%d/fd/0" % pid).startswith("/dev/pts/")
    except OSError:
        return False


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def programs_missing():
    missing = [name for name in ("inetutils-inetd", "telnetd")
               if not (shutil.which(name) or os.access("/usr/sbin/" + name, os.X_OK))]
    if not shutil.which("telnet"):
        missing.append("telnet")
    return missing


class Server:
    """serve-tcp.sh on a free loopback port, serving the board folder `board`
    (PARLIX.DAT and SYSOP.LOG). Its scratch folder, with the node folders,
    goes into a temporary folder of the test's."""

    def __init__(self, board, env=None, door_path=door.DOOR):
        self.tmp = tempfile.TemporaryDirectory(prefix="parlix-serve-test-")
        self.notes_path = os.path.join(self.tmp.name, "notes")
        self.err_path = os.path.join(self.tmp.name, "stderr")
        # The sysop's shell: the PARLIX_ variables given, and no other.
        environment = sysop_env(dict({"PARLIX_SPEAKER": "none"}, **(env or {})))
        environment["TMPDIR"] = self.tmp.name
        for attempt in range(5):
            self.port = free_port()
            with open(self.err_path, "wb") as err:
                self.proc = subprocess.Popen(
                    ["sh", SERVE, "-p", str(self.port), "-d", board, "-j", self.notes_path, "-x", door_path],
                    stdin=subprocess.DEVNULL, stdout=err, stderr=err, env=environment, start_new_session=True)
            deadline = time.monotonic() + 10
            while b"serving" not in self.stderr() and self.proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            if b"serving" in self.stderr():
                return
            self.stop()  # the port was taken in the meantime: another one
        raise AssertionError("the server did not start: %r" % self.stderr())

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read()

    def notes(self):
        try:
            with open(self.notes_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def wait_for_notes(self, wanted, count=1, timeout=10):
        door.wait_until(lambda: self.notes().count(wanted) >= count, "%d notes %r" % (count, wanted),
                        timeout=timeout, every=0.01)

    def nodes_root(self):
        serves = [n for n in os.listdir(self.tmp.name) if n.startswith("parlix-serve.")]
        assert len(serves) == 1, serves
        return os.path.join(self.tmp.name, serves[0], "nodes")

    def node_folders(self):
        return os.listdir(self.nodes_root())

    def doors(self):
        """Process ids of the doors running in this server's node folders."""
        exe = os.path.realpath(door.DOOR)
        root = self.nodes_root() + os.sep
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if (os.readlink("/proc/%s/exe" % pid) == exe and
                        os.readlink("/proc/%s/cwd" % pid).startswith(root)):
                    found.append(int(pid))
            except OSError:
                pass  # gone meanwhile, or a zombie
        # A door's own helper (the notifier's watcher, forked from it into a
        # session of its own) runs the same program in the same folder, its
        # standard input /dev/null: the doors are those on a caller's line.
        return [pid for pid in found if on_a_terminal(pid)]

    def stop(self):
        stop_process_group(self.proc)

    def cleanup(self):
        self.stop()
        self.tmp.cleanup()


class Caller(door.PtyDoor):
    """The telnet client on a pseudo-terminal, connected to the server."""

    def __init__(self, port):
        super().__init__(argv=["telnet", "127.0.0.1", str(port)])
        self.seen = 0

    def skip_to_after(self, wanted, timeout=10):
        """Waits for `wanted` after what was seen so far and takes what
        comes after it as unseen."""
        self.read_until(lambda out: out.find(wanted, self.seen) >= 0, timeout)
        self.seen = self.output.index(wanted, self.seen) + len(wanted)

    def expect(self, data, timeout=10):
        """The output after what was seen so far is exactly `data`, and then
        that is seen too."""
        deadline = time.monotonic() + timeout
        while len(self.output) < self.seen + len(data):
            left = deadline - time.monotonic()
            if left <= 0 or not self._read_some(left):
                break
        got = self.output[self.seen:self.seen + len(data)]
        if got != data:
            raise AssertionError("expected %r\n     got %r" % (data, self.output[self.seen:]))
        self.seen += len(data)

    def escape_command(self, command, answer=b""):
        """Types a command at the telnet client's own prompt (Ctrl-]); unless
        it ends the client, waits until the client is back in the session."""
        self.send(CTRL_RIGHT_BRACKET)
        self.skip_to_after(TELNET_PROMPT)
        self.send(command + b"\r")
        self.skip_to_after(command + b"\r\n" + answer)
        # Back in the session the client takes its terminal out of the
        # command prompt's cooked mode; a key typed before that would be
        # echoed by the terminal itself ("^[" for ESC).
        if command in (b"quit", b"close"):
            return
        deadline = time.monotonic() + 5
        while termios.tcgetattr(self.master)[3] & termios.ECHO and time.monotonic() < deadline:
            time.sleep(0.005)


def command_lines(pid, last):
    """The command lines of process `pid` and of its parents up to `last`."""
    lines = []
    while pid > 1:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            lines.append(f.read().replace(b"\0", b" ").decode("utf-8", "replace"))
        if pid == last:
            break
        with open("/proc/%d/stat" % pid) as f:
            pid = int(f.read().rsplit(")", 1)[1].split()[1])
    return lines


def sysop_env(extra=None):
    """The sysop's shell with no PARLIX_ variable but `extra`'s."""
    env = {name: value for name, value in os.environ.items() if not name.startswith("PARLIX_")}
    env.update(extra or {})
    return env


def check_report(text):
    """A --check report, with the time of day it was made taken out."""
    return re.sub(r"^clock: [0-9]{4},", "clock: HHMM,", text.decode(), flags=re.M)


def write_program(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def last_sound_seconds(path):
    """(length of the recording, time of its last sounding sample) in seconds."""
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    sounding = [i for i, s in enumerate(samples) if s != 0]
    return len(samples) / rate, (sounding[-1] / rate if sounding else None)


@unittest.skipIf(programs_missing(), "not installed: %s" % " ".join(programs_missing()))
class ServedByTelnetd(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=OPEN_GATE)  # its folder is the board's; its chain.txt is not used

    def serve(self, env=None, door_path=door.DOOR):
        server = Server(self.board.dir, env, door_path)
        self.addCleanup(server.cleanup)
        return server

    def call(self, server):
        caller = Caller(server.port)
        self.addCleanup(caller.close)
        caller.skip_to_after(BANNER_COLOUR)
        return caller

    def test_a_caller_edits_the_reason_silences_the_alarm_and_ends_it_with_a_key(self):
        wav = self.board.path("alarm.wav")
        server = self.serve({"PARLIX_SPEAKER": "wav:" + wav})
        caller = self.call(server)

        # Backspace (^H) and DEL both erase: the telnet server's terminal
        # has DEL as its erase key. Enter goes out as CR NUL.
        caller.send(b"Need halp\b\b\bx\x7felp")
        caller.expect(b"Need halp" + ERASED * 3 + b"x" + ERASED + b"elp")
        caller.send(b"\r")
        caller.expect(b"\r\n\r" + CONFIRM_COLOUR)

        # Now Enter as CR LF.
        caller.escape_command(b"toggle crlf", b"Will send carriage returns as telnet <CR><LF>.\r\n")
        caller.send(b"y\r")
        caller.expect(b"Y\r\n\r" + paging_colour(b"NIGHT OWL", b"Nora Example", b"Need help"))

        caller.read_until(b"<==>" * 2)
        caller.send(b"\x1b")  # silences the alarm, which goes on
        escaped = caller.output.count(b"<==>")
        caller.read_until(b"<==>" * (escaped + 2), timeout=5)
        caller.send(b"x")  # ends it
        self.assertEqual(caller.wait(timeout=10), 0, "the telnet client ends when the line closes")
        markers, _, rest = caller.output[caller.seen:].partition(WHITE)
        self.assertEqual(rest, CLOSED, "no closing message after a key")
        self.assertEqual(markers, b"<==>" * (len(markers) // 4))
        self.assertTrue(escaped + 2 <= len(markers) // 4 < 20, markers)

        server.wait_for_notes(b"ended with status 0")
        self.assertEqual(self.board.read("SYSOP.LOG"), log_line(b"Need help"))
        self.assertEqual(server.node_folders(), [], "the node folder is removed")
        length, last_sound = last_sound_seconds(wav)
        self.assertIsNotNone(last_sound, "the alarm sounded before ESC")
        self.assertGreater(length - last_sound, 1.0, "and was silent from ESC to the key")

    def test_two_callers_at_once_page_on_nodes_of_their_own_and_nobody_answers(self):
        server = self.serve()
        callers = [self.call(server), self.call(server)]
        for caller, reason in zip(callers, (b"first", b"second")):
            caller.send(reason + b"\r")
            caller.expect(reason + b"\r\n\r" + CONFIRM_COLOUR)
            caller.send(b"y\r")
            caller.expect(b"Y\r\n\r" + paging_colour(b"NIGHT OWL", b"Nora Example", reason))
        self.assertEqual(len(server.node_folders()), 2, "a node folder per caller")
        self.assertEqual(self.board.read("SYSOP.LOG"), log_line(b"first") + log_line(b"second"),
                         "both nodes log into the board's folder")
        started = time.monotonic()
        for caller in callers:
            self.assertEqual(caller.wait(timeout=60), 0)
            self.assertEqual(caller.output[caller.seen:],
                             b"<==>" * 20 + MAGENTA + b"\r\n\r\n" + MESSAGE + b"\r\n" + WHITE + CLOSED)
        self.assertGreater(time.monotonic() - started, 15, "the alarm ran its twenty sweeps")
        server.wait_for_notes(b"ended with status 0", count=2)
        self.assertEqual(server.node_folders(), [])

    @unittest.skipUnless(all(test_notify_mqtt.TOOLS.values()), "mosquitto and mosquitto-clients are not installed")
    def test_every_setting_reaches_the_doors_through_parlix_cfg_and_none_on_a_command_line(self):
        broker = test_notify_mqtt.Broker(self.board.dir)
        self.addCleanup(broker.stop)
        log = self.board.path("notify log")
        settings = {"PARLIX_NOTIFY": NOTIFY_MQTT, "PARLIX_NOTIFY_LOG": log, "PARLIX_MQTT_HOST": "127.0.0.1",
                    "PARLIX_MQTT_PORT": str(broker.port), "PARLIX_MQTT_TOPIC": "bbs/night owl/page",
                    "PARLIX_SPEAKER": "none"}
        server = self.serve(settings)
        config = self.board.path("PARLIX.CFG")
        self.assertEqual(os.stat(config).st_mode & 0o777, 0o600)
        lines = self.board.read("PARLIX.CFG").decode().splitlines()
        self.assertRegex(lines[0], r"^# Written by serve-tcp\.sh ")
        self.assertEqual(sorted(lines[1:]), sorted(name + "=" + value for name, value in settings.items()))

        sub = subprocess.Popen([test_notify_mqtt.TOOLS["mosquitto_sub"], "-h", "127.0.0.1", "-p", str(broker.port),
                                "-t", settings["PARLIX_MQTT_TOPIC"], "-i", "phone", "-C", "1", "-W", "30"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: sub.poll() is None and sub.kill())
        self.assertTrue(broker.wait_for(lambda text: "Sending SUBACK to phone" in text), broker.log())
        caller = self.call(server)
        caller.send(b"Phone me\r")
        caller.expect(b"Phone me\r\n\r" + CONFIRM_COLOUR)
        caller.send(b"y\r")
        caller.expect(b"Y\r\n\r" + paging_colour(b"NIGHT OWL", b"Nora Example", b"Phone me"))
        out, _ = sub.communicate(timeout=30)
        self.assertEqual(sub.returncode, 0, "nothing reached the broker: %s" % broker.log())
        message = json.loads(out)
        self.assertEqual((message["alias"], message["reason"]), ("NIGHT OWL", "Phone me"))

        # While the door pages: no setting is on its command line, nor on
        # that of anything that started it.
        [pid] = server.doors()
        for line in command_lines(pid, server.proc.pid):
            for value in settings.values():
                self.assertNotIn(value, line)
        caller.send(b"x")
        self.assertEqual(caller.wait(timeout=10), 0)
        server.wait_for_notes(b"ended with status 0")
        door.wait_until(lambda: self.board.exists("notify log"), "the notifier's log line", timeout=20)
        self.assertRegex(self.board.read("notify log").decode(), r"^\S+ \S+ notifier %s, page from NIGHT OWL: "
                         r"exit status 0, no output\n$" % re.escape(NOTIFY_MQTT))
        server.stop()
        self.assertFalse(self.board.exists("PARLIX.CFG"), "the script's PARLIX.CFG goes when it stops")

    def test_the_check_is_a_connections_and_a_sysops_parlix_cfg_is_left_alone(self):
        # A door that, started for a caller, first writes down the report
        # of a --check run in its place.
        report = self.board.path("report")
        checking = write_program(self.board.path("checking-door"), '#!/bin/sh\n[ "$1" = --check ] || '
                                 '"%s" --check "$@" > "%s"\nexec "%s" "$@"\n' % (door.DOOR, report, door.DOOR))
        settings = {"PARLIX_PAUSE": "2", "PARLIX_MQTT_TOPIC": "a topic  with spaces", "PARLIX_SPEAKER": "none",
                    "TZ": "Asia/Tokyo", "TMPDIR": self.board.dir}
        checked = subprocess.run(["sh", SERVE, "-c", "-d", self.board.dir, "-x", checking],
                                 env=sysop_env(settings), capture_output=True, timeout=60)
        self.assertEqual((checked.returncode, checked.stderr), (0, b""), checked.stdout)
        self.assertFalse(self.board.exists("PARLIX.CFG"), "gone with the check")
        server = self.serve(settings, door_path=checking)
        caller = self.call(server)
        caller.send(b"\x1b")
        self.assertEqual(caller.wait(timeout=10), 0)
        with open(report, "rb") as f:
            connection = f.read()
        self.assertEqual(check_report(checked.stdout), check_report(connection))
        self.assertIn(b"\npause: 2 seconds (PARLIX_PAUSE from PARLIX.CFG line ", connection)
        self.assertIn(b"; TZ is not set\n", connection, "the sysop's TZ is not the doors'")
        server.stop()

        # The sysop's own file: used as it is, never touched, and never met
        # by settings of the script's environment.
        self.board.write("PARLIX.CFG", b"PARLIX_PAUSE=3\n")
        os.chmod(self.board.path("PARLIX.CFG"), 0o600)
        before = os.stat(self.board.path("PARLIX.CFG"))
        for given, status in ((settings, 1), ({"TMPDIR": self.board.dir}, 0)):
            checked = subprocess.run(["sh", SERVE, "-c", "-d", self.board.dir], env=sysop_env(given),
                                     capture_output=True, timeout=60)
            self.assertEqual(checked.returncode, status, checked.stderr)
            if status:
                self.assertEqual(checked.stdout, b"")
                self.assertIn(b"PARLIX_MQTT_TOPIC PARLIX_PAUSE PARLIX_SPEAKER", checked.stderr)
            else:
                self.assertIn(b"\npause: 3 seconds (PARLIX_PAUSE from PARLIX.CFG line 1)\n", checked.stdout)
            self.assertEqual(self.board.read("PARLIX.CFG"), b"PARLIX_PAUSE=3\n")
            self.assertEqual(os.stat(self.board.path("PARLIX.CFG")).st_mtime_ns, before.st_mtime_ns)

    def test_quit_at_the_telnet_prompt_hangs_up_the_door_at_once(self):
        server = self.serve()
        caller = self.call(server)
        caller.send(b"half a reas")
        caller.expect(b"half a reas")
        doors = server.doors()
        self.assertEqual(len(doors), 1, "the door runs in its node folder")

        caller.send(CTRL_RIGHT_BRACKET)
        caller.skip_to_after(TELNET_PROMPT)
        caller.send(b"quit\r")
        quit_at = time.monotonic()
        while server.doors():
            self.assertLess(time.monotonic() - quit_at, 5, "the door is still running")
            time.sleep(0.01)
        self.assertLess(time.monotonic() - quit_at, door.AT_ONCE, "the door is gone at once")
        self.assertEqual(caller.wait(timeout=10), 0)

        server.wait_for_notes(b"ended with status 0")
        self.assertFalse(self.board.exists("SYSOP.LOG"), "an unfinished reason is not logged")
        self.assertEqual(server.node_folders(), [])


class NodeScript(unittest.TestCase):
    """parlix-telnet-node run by hand, as the telnet server would run it."""

    def test_the_door_takes_no_setting_from_the_wrappers_environment(self):
        # As a telnet server that passed on what the caller's client sends
        # would start it: only NAME=VALUE and PARLIX.CFG count.
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        board.write("PARLIX.CFG", b"PARLIX_PAUSE=3\n")
        os.chmod(board.path("PARLIX.CFG"), 0o600)
        proc = subprocess.run(["sh", NODE, "-c", "-d", board.dir, "-n", board.dir, "-j", board.path("notes"),
                               "-x", door.DOOR, "PARLIX_IDLE_SECONDS=60"],
                              env=sysop_env({"PARLIX_PAUSE": "7", "PARLIX_NOTIFY": "/bin/false",
                                             "PARLIX_SPEAKER": "none"}),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertIn(b"\npause: 3 seconds (PARLIX_PAUSE from PARLIX.CFG line 1)\n", proc.stdout)
        self.assertIn(b"\nidle limit: 60 seconds (PARLIX_IDLE_SECONDS from the environment)\n", proc.stdout)
        self.assertIn(b"\nnotifier: none (PARLIX_NOTIFY is not set)\n", proc.stdout)
        self.assertEqual([n for n in os.listdir(board.dir) if n.startswith("parlix-node.")], [])

    def test_a_data_folder_too_long_for_the_door_is_refused(self):
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        notes = board.path("notes")
        for length, refused in ((80, False), (81, True)):
            with self.subTest(length=length):
                data = board.path("d")
                data += "d" * (length - len(data) - 1)
                os.makedirs(data, exist_ok=True)
                nodes = board.path("nodes%d" % length)
                os.mkdir(nodes)
                proc = subprocess.run(["sh", os.path.join(EXAMPLES, "parlix-telnet-node"), "-d", data, "-n", nodes,
                                       "-j", notes, "-x", door.DOOR, "PARLIX_SPEAKER=none"],
                                      input=b"\x1b", stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(proc.returncode, 1 if refused else 0, proc.stderr)
                self.assertEqual(proc.stdout.startswith(BANNER_COLOUR), not refused, proc.stdout[:80])
                self.assertEqual(b"over 80 characters" in board.read("notes"), refused)
                self.assertEqual(os.listdir(nodes), [])


class ServeScriptOptions(unittest.TestCase):
    def test_the_help_and_the_wrong_options(self):
        shown = subprocess.run(["sh", SERVE, "-h"], capture_output=True, timeout=30)
        self.assertEqual((shown.returncode, shown.stderr), (0, b""))
        self.assertTrue(shown.stdout.startswith(b"Usage: serve-tcp.sh [-p PORT]"), shown.stdout)
        self.assertIn(b"through PARLIX.CFG", shown.stdout, "the help names the settings' way to the doors")
        for args, said in ((["-z"], b"unknown option -z"), (["-p"], b"-p needs a value"),
                           (["-k", "word"], b"no words after the options are taken")):
            with self.subTest(args):
                wrong = subprocess.run(["sh", SERVE] + args, capture_output=True, timeout=30)
                self.assertEqual((wrong.returncode, wrong.stdout), (2, b""))
                self.assertEqual(wrong.stderr, b"serve-tcp.sh: " + said + b"\n" + shown.stdout)


def stop_process_group(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
    proc.wait(timeout=10)
    if proc.stdout:
        proc.stdout.close()


def unit_lines(name):
    """{key: [values]} of a systemd unit file in examples/."""
    entries = {}
    with open(os.path.join(EXAMPLES, name)) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith(("#", "[")):
                key, _, value = line.partition("=")
                entries.setdefault(key, []).append(value)
    return entries


@unittest.skipIf(programs_missing() or not shutil.which("systemd-socket-activate"),
                 "not installed: %s" % " ".join(programs_missing() + ["systemd"]))
class ServedBySystemdSocket(unittest.TestCase):
    def test_the_units_parse_and_listen_on_loopback_only(self):
        paths = [os.path.join(EXAMPLES, n) for n in ("parlix-telnet.socket", "parlix-telnet@.service")]
        checked = subprocess.run(["systemd-analyze", "verify"] + paths, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertNotIn(b"parlix-telnet", checked.stdout, "no complaint about our units")
        socket_unit = unit_lines("parlix-telnet.socket")
        self.assertEqual(socket_unit["ListenStream"], ["127.0.0.1:2323"])
        self.assertEqual(socket_unit["Accept"], ["yes"])
        self.assertEqual(unit_lines("parlix-telnet@.service")["StandardInput"], ["socket"])

    def test_the_services_command_line_serves_a_caller(self):
        """The service's command line, with the board, the door and the
        wrapper where this test has them, under socket activation with one
        process per connection and the connection as its standard input."""
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        notes = board.path("notes")
        [command] = unit_lines("parlix-telnet@.service")["ExecStart"]
        argv = shlex.split(command.lstrip("-"))
        node = argv[-1]
        for installed, here in (("/usr/local/lib/parlix/parlix-telnet-node",
                                 os.path.join(EXAMPLES, "parlix-telnet-node")),
                                ("-d /var/lib/parlix", "-d " + board.dir),
                                ("-x /usr/local/bin/parlix", "-x " + os.path.abspath(door.DOOR))):
            self.assertIn(installed, node)
            node = node.replace(installed, here)
        argv[-1] = node + " -n " + board.dir + " -j " + notes + " PARLIX_SPEAKER=none"

        for attempt in range(5):
            port = free_port()
            activator = subprocess.Popen(
                ["systemd-socket-activate", "--inetd", "-a", "-l", "127.0.0.1:%d" % port] + argv,
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                env=door.door_env(), start_new_session=True)
            self.addCleanup(stop_process_group, activator)
            if b"Listening" in activator.stdout.readline():
                break
        else:
            self.fail("systemd-socket-activate did not listen")

        caller = Caller(port)
        self.addCleanup(caller.close)
        caller.skip_to_after(BANNER_COLOUR)
        caller.send(b"via the socket unit\r")
        caller.expect(b"via the socket unit\r\n\r" + CONFIRM_COLOUR)
        caller.send(b"n\r")
        self.assertEqual(caller.wait(timeout=10), 0)
        self.assertEqual(caller.output[caller.seen:], b"N\r\n\r" + ABORTED + WHITE + CLOSED)
        self.assertEqual(board.read("SYSOP.LOG"), log_line(b"via the socket unit"))
        door.wait_until(lambda: b"ended with status 0" in board.read("notes"), "the service notes the end",
                        timeout=5, every=0.01)
        self.assertEqual([n for n in os.listdir(board.dir) if n.startswith("parlix-node.")], [])


if __name__ == "__main__":
    unittest.main()
