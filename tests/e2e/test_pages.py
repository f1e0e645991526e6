"""The sysop's side of a page on Linux: the record a paging door keeps in
the data folder, `parlix --pages` that lists the records, and `parlix
--answer` that ends one page as a key at the caller's line would."""

import fcntl
import os
import pwd
import re
import signal
import socket
import subprocess
import time
import unittest

import door
from screens import DEFAULT_MESSAGE, FAKE_PASSWORD, OPEN_GATE, REAL_PASSWORD, settings

PREFIX = "parlix-page."


def shell(args, prefix=(), env=None, cwd=None):
    """A sysop's command at a shell: (status, standard output, standard error)."""
    proc = subprocess.run(list(prefix) + [door.DOOR] + list(args), capture_output=True, env=door.door_env(env),
                          cwd=cwd, timeout=30)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")


def page_lines(data, prefix=()):
    status, out, err = shell(["--pages", "--data=" + data], prefix=prefix)
    assert status == 0, (status, out, err)
    return [line.split("\t") for line in out.splitlines() if "\t" in line]


def records(data):
    return sorted(name for name in os.listdir(data) if name.startswith(PREFIX))


def record_field(data, id, key):
    """The value of the line `key` in the record of page `id`."""
    with open(os.path.join(data, PREFIX + id), encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            if line.startswith(key + " "):
                return line[len(key) + 1:]
    return None


def page_files(data, id):
    """The names page `id` keeps in the data folder: its record and the
    socket it names, of a name of its own."""
    socket = record_field(data, id, "socket")
    assert re.fullmatch(re.escape(PREFIX + id) + r"\.[0-9a-f]{12}\.answer", socket), socket
    return sorted([PREFIX + id, socket])


def nothing_running(folder, whose):
    """What --pages says when it finds no page of the user's in `folder`."""
    return "no page is running in %s (only pages run as %s are shown)\n" % (os.path.realpath(folder), whose)


def pages_as(data, prefix=()):
    """--pages as a shell would show it: (its lines split at tabs, its output)."""
    status, out, err = shell(["--pages", "--data=" + data], prefix=prefix)
    assert status == 0, (status, out, err)
    return [line.split("\t") for line in out.splitlines() if "\t" in line], out


def held_record(test, data, id, **fields):
    """Writes the record of page `id` as a door would, with `fields` in
    place of its values (bytes or text), and holds its lock as a running
    door does until the test ends."""
    values = {"state": "sounding", "id": id, "node": id, "pid": "1", "started": str(int(time.time())),
              "socket": PREFIX + id + ".000000000000.answer", "alias": "NODE " + id, "name": "Caller",
              "reason": "why"}
    values.update(fields)
    text = b"PARLIX PAGE 1\n" + b"".join(
        key.encode() + b" " + (value if isinstance(value, bytes) else value.encode()) + b"\n"
        for key, value in values.items())
    path = os.path.join(data, PREFIX + id)
    with open(path, "wb") as f:
        f.write(text)
    os.chmod(path, 0o600)
    f = open(path, "rb")
    fcntl.flock(f, fcntl.LOCK_EX)
    test.addCleanup(f.close)


def throwaway_user(test):
    """A user made for `test` alone and removed after it: the prefix that
    runs a command as that user. Skips the test where none can be made."""
    _, uid, gid = door.second_user(test)
    return door.as_user(uid, gid)


class Pager(door.PtyDoor):
    """A door paging on a terminal of its own: started with `drop` (a path)
    and the data folder `data`, it is in its alarm once started."""

    def __init__(self, drop, data, reason=b"why", keys=b"y\r", env=None, prefix=(), args=(), before=None, **kw):
        door.PtyDoor.__init__(self, ["--data=" + data] + list(args) + [drop], cwd=data, env=env, prefix=prefix,
                              **kw)
        self.reason = reason
        if before is not None:
            before(self)  # the door has started and made nothing yet
        self.send(reason + b"\r" + keys)
        self.read_until(b"<==>")

    def after_screen(self):
        blue = b"\x1b[0;34m\x1b[1m"
        return self.output[self.output.rindex(blue) + len(blue):]


def node_drop(board, node, real_name="Caller"):
    folder = board.folder("node%d" % node)
    path = os.path.join(folder, "door32.sys")
    with open(path, "w", newline="") as f:
        f.write(door.door32(node=node, alias="NODE %d" % node, real_name=real_name))
    if board.reachable:
        os.chmod(path, 0o644)
    return path


def chain_drop(board, name, alias):
    path = board.path(name)
    with open(path, "w", newline="") as f:
        f.write(door.drop_file(board.dir, alias=alias))
    if board.reachable:
        os.chmod(path, 0o644)
    return path


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class Pages(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.data = self.board.dir
        self.pagers = []

    def tearDown(self):
        for p in self.pagers:
            p.close()

    def page(self, drop, **kw):
        p = Pager(drop, self.data, **kw)
        self.pagers.append(p)
        return p

    def test_two_nodes_and_two_pages_without_one(self):
        three = self.page(node_drop(self.board, 3), reason=b"node three")
        four = self.page(node_drop(self.board, 4), reason=b"node four")
        first = self.page(chain_drop(self.board, "a.txt", "CHAIN A"), reason=b"chain a")
        second = self.page(chain_drop(self.board, "b.txt", "CHAIN B"), reason=b"chain b")
        ids = ["3", "4", "c%d" % first.pid, "c%d" % second.pid]
        lines = page_lines(self.data)
        self.assertEqual([line[0] for line in lines], ids)
        self.assertEqual([line[1] for line in lines], ["node 3", "node 4", "no node", "no node"])
        self.assertEqual([line[-1] for line in lines], ["node three", "node four", "chain a", "chain b"])
        self.assertEqual(lines[0][2], "NODE 3 (Caller)")
        self.assertEqual(lines[2][2], "CHAIN A (Nora Example)")
        self.assertTrue(all(line[4] == "sounding" for line in lines))

        status, _, err = shell(["--answer", "--data=" + self.data])
        self.assertEqual(status, 2)
        self.assertIn(", ".join(ids), err)
        self.assertTrue(all(p.proc.poll() is None for p in self.pagers), "a refused answer ends nothing")

        started = time.monotonic()
        status, out, err = shell(["--answer=3", "--data=" + self.data])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(three.wait(), 0)
        self.assertLess(time.monotonic() - started, door.AT_ONCE)
        # As a key: the white colour step, no closing message.
        self.assertRegex(three.after_screen(), rb"^(<==>)+\x1b\[1;37m$")
        self.assertNotIn(DEFAULT_MESSAGE, three.output)
        self.assertNotIn(PREFIX + "3", os.listdir(self.data))
        self.assertEqual([line[0] for line in page_lines(self.data)], ids[1:])
        self.assertTrue(all(p.proc.poll() is None for p in (four, first, second)))

        status, _, _ = shell(["--answer=" + ids[3], "--data=" + self.data])
        self.assertEqual(status, 0)
        self.assertEqual(second.wait(), 0)
        self.assertEqual(first.proc.poll(), None)
        for p, id in ((four, "4"), (first, ids[2])):
            self.assertEqual(shell(["--answer=" + id, "--data=" + self.data])[0], 0)
            self.assertEqual(p.wait(), 0)
        self.assertEqual(records(self.data), [])
        status, _, err = shell(["--answer", "--data=" + self.data])
        self.assertEqual(status, 1, err)
        status, out, _ = shell(["--pages", "--data=" + self.data])
        self.assertEqual((status, out), (0, nothing_running(self.data, pwd.getpwuid(os.geteuid()).pw_name)))

    def test_the_only_page_by_default_and_the_current_folder(self):
        p = self.page(node_drop(self.board, 7))
        status, out, err = shell(["--answer"], cwd=self.data)
        self.assertEqual((status, out, err), (0, "answered page 7\n", ""))
        self.assertEqual(p.wait(), 0)

    def test_an_answer_during_escs_silence(self):
        p = self.page(node_drop(self.board, 5))
        p.send(b"\x1b")
        door.wait_until(lambda: page_lines(self.data)[0][4] == "silenced", "the record says silenced")
        self.assertEqual(shell(["--answer=5", "--data=" + self.data])[0], 0)
        self.assertEqual(p.wait(), 0)
        self.assertRegex(p.after_screen(), rb"^(<==>)+\x1b\[1;37m$")

    def test_escaped_as_check_escapes(self):
        drop = os.path.join(self.board.folder("odd"), "door32.sys")
        with open(drop, "wb") as f:
            f.write(door._lines(["2", "5", "38400", "Board", "7", b"Zo\xc3\xab \x9b2J", b"A\x1b[2J\x7f", "20",
                                 "60", "1", "9"], "\r\n"))
        self.page(drop)
        line = page_lines(self.data)[0]
        self.assertEqual(line[2], "A\\x1B[2J\\x7F (Zo\u00eb \\x9B2J)")

    def test_the_record_goes_with_every_ending(self):
        def key(p):
            p.send(b"x")

        def esc_then_key(p):
            passes = p.output.count(b"<==>")
            p.send(b"\x1b")
            p.read_until(lambda out: out.count(b"<==>") > passes)
            p.send(b"x")

        def hang_up(p):
            p.hang_up()

        def sigterm(p):
            p.proc.send_signal(signal.SIGTERM)

        for name, end, status in (("key", key, 0), ("ESC then key", esc_then_key, 0), ("hang-up", hang_up, 0),
                                  ("SIGTERM", sigterm, 128 + signal.SIGTERM)):
            with self.subTest(name):
                p = self.page(node_drop(self.board, 2))
                self.assertEqual(records(self.data), page_files(self.data, "2"))
                end(p)
                self.assertEqual(p.wait(), status)
                self.assertEqual(records(self.data), [])

    def test_the_idle_limit_on_a_full_line(self):
        # The door's standard output is a pipe the test fills once the alarm
        # runs: the next marker cannot go out, and the idle limit ends it.
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        proc = None
        master, slave = os.openpty()
        try:
            proc = subprocess.Popen([door.DOOR, "--data=" + self.data, node_drop(self.board, 6)], stdin=slave,
                                    stdout=write_end, stderr=subprocess.DEVNULL,
                                    env=door.door_env({"PARLIX_IDLE_SECONDS": "1"}), start_new_session=True)
            os.close(write_end)
            reader = door.Reader(read_end, proc)
            os.write(master, b"why\r")
            reader.read_until(b"CONT: ")
            os.write(master, b"y\r")
            reader.read_until(b"<==>")
            self.assertEqual(records(self.data), page_files(self.data, "6"))
            # Fill the pipe from the door's own end, through /proc.
            fd = os.open("/proc/%d/fd/1" % proc.pid, os.O_WRONLY | os.O_NONBLOCK)
            try:
                while True:
                    os.write(fd, b"." * 4096)
            except BlockingIOError:
                pass
            finally:
                os.close(fd)
            self.assertEqual(proc.wait(timeout=30), 0)
            self.assertEqual(records(self.data), [])
        finally:
            if proc is not None and proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(master)
            os.close(slave)

    def test_a_killed_doors_record_is_stale(self):
        p = self.page(node_drop(self.board, 8))
        p.proc.send_signal(signal.SIGKILL)
        p.wait()
        self.assertEqual(records(self.data), page_files(self.data, "8"))
        # A live process with the dead door's id in the record is never
        # signalled: the answer goes nowhere.
        with open(os.path.join(self.data, PREFIX + "8")) as f:
            text = f.read()
        bystander = subprocess.Popen(["sleep", "60"], start_new_session=True)
        self.addCleanup(lambda: (bystander.kill(), bystander.wait()))
        with open(os.path.join(self.data, PREFIX + "8"), "w") as f:
            f.write(text.replace("pid %d" % p.pid, "pid %d" % bystander.pid))
        status, _, err = shell(["--answer=8", "--data=" + self.data])
        self.assertEqual(status, 1, err)
        self.assertIsNone(bystander.poll())
        self.assertEqual(records(self.data), [], "the look removed it")
        # A new page on the node takes the id again.
        self.page(node_drop(self.board, 8))
        self.assertEqual([line[0] for line in page_lines(self.data)], ["8"])

    def test_a_stale_record_is_not_listed(self):
        p = self.page(node_drop(self.board, 8))
        p.proc.send_signal(signal.SIGKILL)
        p.wait()
        status, out, _ = shell(["--pages", "--data=" + self.data])
        self.assertEqual((status, out), (0, nothing_running(self.data, pwd.getpwuid(os.geteuid()).pw_name)))
        self.assertEqual(records(self.data), [])

    def test_a_live_node_number_is_not_taken_twice(self):
        first = self.page(node_drop(self.board, 4))
        second = self.page(node_drop(self.board, 4))
        self.assertEqual([line[0] for line in page_lines(self.data)], ["4", "c%d" % second.pid])
        self.assertEqual(shell(["--answer=c%d" % second.pid, "--data=" + self.data])[0], 0)
        self.assertEqual(second.wait(), 0)
        self.assertIsNone(first.proc.poll())

    def test_a_fake_password_page_keeps_none(self):
        self.board.write("PARLIX.DAT", settings(always=1, real=REAL_PASSWORD, fake=FAKE_PASSWORD))
        p = self.page(node_drop(self.board, 3), keys=FAKE_PASSWORD.lower() + b"\ry\r")
        self.assertEqual(records(self.data), [])
        status, _, _ = shell(["--answer", "--data=" + self.data])
        self.assertEqual(status, 1)
        self.assertIsNone(p.proc.poll())

    def test_the_record_is_the_doors_users_alone(self):
        self.page(node_drop(self.board, 3))
        for name in records(self.data):
            info = os.lstat(os.path.join(self.data, name))
            self.assertEqual(info.st_mode & 0o077, 0, name)

    def test_a_planted_record_is_never_acted_on(self):
        # A file in the place of the record that is a link, or no page's
        # record at all, is passed by.
        os.symlink("/etc/passwd", os.path.join(self.data, PREFIX + "12"))
        with open(os.path.join(self.data, PREFIX + "13"), "w") as f:
            f.write("nonsense\n")
        with open(os.path.join(self.data, PREFIX + "13"), "r+") as f:
            fcntl.flock(f, fcntl.LOCK_EX)  # as if held by a door
            self.assertEqual(page_lines(self.data), [])
            self.assertEqual(shell(["--answer=12", "--data=" + self.data])[0], 1)
            self.assertEqual(shell(["--answer=13", "--data=" + self.data])[0], 1)
        self.assertTrue(os.path.islink(os.path.join(self.data, PREFIX + "12")))
        for bad in ("../3", "3/", "", "03", "c", "x1"):
            self.assertEqual(shell(["--answer=" + bad, "--data=" + self.data])[0], 1, bad)

    def test_every_field_shown_escaped_and_the_age_clamped(self):
        # Records of the user's own (so they count) with what no door writes.
        held_record(self, self.data, "1", node=b"\x1b[2J\x07", state=b"\x1b]0;x\x07", alias=b"A\x9b",
                    name=b"\x1b[31m", reason=b"r\x1b\x7f")
        starts = ("-5", "-9223372036854775808", "9223372036854775807", "99999999999999999999", "x")
        for id, started in enumerate(starts, 2):
            held_record(self, self.data, str(id), started=started)
        lines, out = pages_as(self.data)
        self.assertNotIn("\x1b", out)
        self.assertNotIn("\x07", out)
        self.assertEqual(lines[0], ["1", "node \\x1B[2J\\x07", "A\\x9B (\\x1B[31m)", lines[0][3],
                                    "\\x1B]0;x\\x07 (cannot be answered)", "r\\x1B\\x7F"])
        now = int(time.time()) + 1
        for line, started in zip(lines[1:], starts):
            with self.subTest(started):
                self.assertRegex(line[3], r"^\d+s$")
                self.assertLessEqual(int(line[3][:-1]), now)

    def test_a_header_on_a_terminal_and_plain_lines_piped(self):
        on_terminal = door.PtyDoor(["--pages", "--data=" + self.data], cwd=self.data)
        self.assertEqual(on_terminal.wait(), 0)
        on_terminal.close()
        self.assertNotIn(b"ID\t", on_terminal.output, "no header over no page")

        # Started in the future: paging 0 seconds, whenever the test runs.
        for id in ("2", "c7"):
            held_record(self, self.data, id, node=id if id[0] != "c" else "", started="99999999999")
        lines = ("2\tnode 2\tNODE 2 (Caller)\t0s\tsounding (cannot be answered)\twhy\n"
                 "c7\tno node\tNODE c7 (Caller)\t0s\tsounding (cannot be answered)\twhy\n")
        self.assertEqual(shell(["--pages", "--data=" + self.data]), (0, lines, ""), "piped: the lines alone")
        on_terminal = door.PtyDoor(["--pages", "--data=" + self.data], cwd=self.data)
        self.assertEqual(on_terminal.wait(), 0)
        on_terminal.close()
        self.assertEqual(on_terminal.output.decode(),
                         ("ID\tNODE\tCALLER\tPAGING\tSTATE\tREASON\n" + lines).replace("\n", "\r\n"))

    def test_a_page_that_cannot_be_answered(self):
        # A door that could make no socket records none; a socket's name
        # that no door of that id gives counts as none.
        for id, socket in (("7", ""), ("8", "/tmp/elsewhere"), ("9", "../parlix-page.9.000000000000.answer"),
                           ("10", PREFIX + "7.000000000000.answer")):
            held_record(self, self.data, id, socket=socket)
        for line in page_lines(self.data):
            self.assertEqual(line[4], "sounding (cannot be answered)", line[0])
            status, out, err = shell(["--answer=" + line[0], "--data=" + self.data])
            self.assertEqual((status, out, err),
                             (1, "", "parlix: page %s cannot be answered: its door could make no answer socket\n"
                              % line[0]))

    def test_a_page_that_does_not_acknowledge(self):
        # The door is stopped: it takes no answer, and the page still sounds.
        p = self.page(node_drop(self.board, 3))
        os.kill(p.pid, signal.SIGSTOP)
        try:
            door.wait_until(lambda: open("/proc/%d/stat" % p.pid).read().rsplit(")", 1)[1].split()[0] == "T",
                            "the door is stopped")
            status, out, err = shell(["--answer=3", "--data=" + self.data])
        finally:
            os.kill(p.pid, signal.SIGCONT)
        self.assertEqual((status, out, err),
                         (1, "", "parlix: page 3 did not acknowledge the answer within 5 seconds; "
                          "it is still sounding\n"))
        self.assertTrue(door.holds(lambda: p.proc.poll() is None, 0.5), "an answer unacknowledged ends nothing")
        self.assertEqual(shell(["--answer=3", "--data=" + self.data])[:2], (0, "answered page 3\n"))
        self.assertEqual(p.wait(), 0)

    def test_a_chat_request_gone_before_its_acknowledgement_leaves_the_page_as_it_was(self):
        p = self.page(node_drop(self.board, 3))
        record = os.path.join(self.data, PREFIX + "3")
        written = os.stat(record).st_mtime_ns
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(os.path.join(self.data, record_field(self.data, "3", "socket")))
            s.sendall(b"CHAT 3 plain\n")
        # The door takes the request and finds nobody to acknowledge; the
        # record shows a chat for that moment only.
        door.wait_until(lambda: os.stat(record).st_mtime_ns != written, "the door took the request")
        door.wait_until(lambda: shell(["--answer=3", "--data=" + self.data])[0] == 0, "the page takes an answer")
        self.assertEqual(p.wait(), 0)

    def test_the_held_screen_after_the_alarm_ran_out(self):
        p = self.page(node_drop(self.board, 3), args=["--pause=600"], prefix=door.SPED_UP)
        p.read_until(DEFAULT_MESSAGE, timeout=60)
        self.assertEqual([line[4] for line in page_lines(self.data)], ["ended"])
        # The socket stays for a chat; an answer is no longer taken.
        self.assertEqual(shell(["--answer=3", "--data=" + self.data]),
                         (1, "", "parlix: page 3 ended unanswered (its alarm ran out); while its last screen is "
                          "held, --chat still reaches the caller\n"))
        self.assertIsNone(p.proc.poll())
        p.send(b"x")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(records(self.data), [])

    def test_without_an_id_only_the_pages_that_can_take_it_count(self):
        # Page 3's alarm ran out (it takes a chat, no answer), 4 sounds, and
        # 5's door could make no socket (it takes nothing).
        ended = self.page(node_drop(self.board, 3), args=["--pause=3000"], prefix=door.SPED_UP)
        ended.read_until(DEFAULT_MESSAGE, timeout=60)
        sounding = self.page(node_drop(self.board, 4))
        held_record(self, self.data, "5", socket="")
        self.assertEqual(shell(["--chat", "--data=" + self.data]),
                         (2, "", "parlix: several pages are running (3, 4); chat with one with --chat=ID\n"))
        self.assertEqual(shell(["--answer", "--data=" + self.data]), (0, "answered page 4\n", ""))
        self.assertEqual(sounding.wait(), 0)
        # When none can take it, all of them count, and each says why not.
        self.assertEqual(shell(["--answer", "--data=" + self.data]),
                         (2, "", "parlix: several pages are running (3, 5); answer one with --answer=ID\n"))
        sysop = subprocess.Popen([door.DOOR, "--chat", "--lines", "--data=" + self.data], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, env=door.door_env())
        self.addCleanup(lambda: sysop.poll() is None and sysop.kill())
        ended.read_until(b"The Sysop is here to chat!")
        sysop.stdin.close()
        self.assertEqual(sysop.wait(timeout=30), 0)
        ended.read_until(b"The chat with the Sysop is over.\r\n")
        ended.send(b"x")
        self.assertEqual(ended.wait(), 0)

    def test_shell_commands_leave_the_terminal_alone(self):
        self.page(node_drop(self.board, 3))
        for args in (["--pages", "--data=" + self.data], ["--answer=9", "--data=" + self.data]):
            t = door.PtyDoor(args, cwd=self.data, controlling=False)
            t.wait()
            self.assertEqual(t.attrs(), t.cooked, args)
            t.close()


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
@unittest.skipUnless(door.as_nobody_possible(), "needs root to run a door as an unprivileged user")
class OtherUsers(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, reachable=True)
        self.board.write("PARLIX.DAT", OPEN_GATE)
        os.chmod(self.board.path("PARLIX.DAT"), 0o666)
        self.data = self.board.dir
        os.chmod(self.data, 0o777)

    def test_a_page_of_another_user(self):
        # A user other than the folder's owner runs a door here: root sees
        # nothing of it and cannot answer it; its own user can.
        p = Pager(node_drop(self.board, 3), self.data, prefix=door.NOBODY)
        self.addCleanup(p.close)
        self.assertEqual(page_lines(self.data), [])
        self.assertEqual(shell(["--answer=3", "--data=" + self.data])[0], 1)
        self.assertIsNone(p.proc.poll())
        self.assertEqual([line[0] for line in page_lines(self.data, prefix=door.NOBODY)], ["3"])
        self.assertEqual(shell(["--answer=3", "--data=" + self.data], prefix=door.NOBODY)[0], 0)
        self.assertEqual(p.wait(), 0)

    def test_nothing_of_ones_own(self):
        # Root's page, and nobody looks: nothing of nobody's, so it says
        # where it looked and whose pages count.
        p = Pager(node_drop(self.board, 3), self.data)
        self.addCleanup(p.close)
        nobody = pwd.getpwuid(65534).pw_name
        status, out, _ = shell(["--pages", "--data=" + self.data], prefix=door.NOBODY)
        self.assertEqual((status, out), (0, nothing_running(self.data, nobody)))
        status, out, err = shell(["--answer", "--data=" + self.data], prefix=door.NOBODY)
        self.assertEqual((status, out, err), (1, "", "parlix: no page is running in %s (only pages run as %s are "
                                              "looked at)\n" % (os.path.realpath(self.data), nobody)))
        # In a folder of nobody's, a third user's page: root names the owner.
        other = throwaway_user(self)
        folder = self.board.folder("shared")
        self.board.write("shared/PARLIX.DAT", OPEN_GATE)
        os.chmod(os.path.join(folder, "PARLIX.DAT"), 0o666)
        os.chown(folder, 65534, 65534)
        os.chmod(folder, 0o1777)
        third = Pager(node_drop(self.board, 4), folder, prefix=other)
        self.addCleanup(third.close)
        status, out, _ = shell(["--pages", "--data=" + folder])
        self.assertEqual((status, out), (0, nothing_running(folder, "root or as the folder's owner " + nobody)))
        self.assertIsNone(p.proc.poll())
        self.assertIsNone(third.proc.poll())

    def test_an_other_users_answer_is_refused(self):
        # Root's door: another user may neither read its record nor use its
        # socket, even when told where it is.
        p = Pager(node_drop(self.board, 3), self.data)
        self.addCleanup(p.close)
        self.assertEqual(shell(["--answer=3", "--data=" + self.data], prefix=door.NOBODY)[0], 1)
        probe = ("import socket,sys\ns=socket.socket(socket.AF_UNIX)\n"
                 "try:\n s.connect(sys.argv[1]); s.sendall(b'ANSWER 3\\n'); print(s.recv(8))\n"
                 "except OSError as e: print('refused', e.errno)\n")
        socket_path = os.path.join(self.data, record_field(self.data, "3", "socket"))
        out = subprocess.run(door.NOBODY + ["python3", "-c", probe, socket_path], capture_output=True, timeout=30).stdout
        self.assertTrue(out.startswith(b"refused"), out)
        self.assertIsNone(p.proc.poll())
        self.assertEqual(shell(["--answer=3", "--data=" + self.data])[0], 0)
        self.assertEqual(p.wait(), 0)



@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
@unittest.skipUnless(door.as_nobody_possible(), "needs root to run doors as two unprivileged users")
class SharedFolder(unittest.TestCase):
    """A data folder everyone may write, with the sticky bit (as /tmp): the
    doors run as nobody, and another user made for the test plants names
    there first, which nobody cannot remove."""

    def setUp(self):
        self.board = door.Scratch.for_test(self, reachable=True)
        self.board.write("PARLIX.DAT", OPEN_GATE)
        os.chmod(self.board.path("PARLIX.DAT"), 0o666)
        self.data = self.board.dir
        os.chmod(self.data, 0o1777)
        self.other = throwaway_user(self)

    def plant(self, *command):
        subprocess.run(self.other + list(command), check=True, capture_output=True, timeout=30)

    def test_names_taken_before_the_page(self):
        # The page makes names of its own, is listed as sounding and is
        # answered; what was planted stays.
        former = os.path.join(self.data, PREFIX + "3.answer")
        for name, plant in (
                ("a file as the socket", lambda p: self.plant("touch", former)),
                ("a link as the socket", lambda p: self.plant("ln", "-s", "/nonexistent", former)),
                ("a file as the temporary file",
                 lambda p: self.plant("touch", os.path.join(self.data, ".%s%d.new" % (PREFIX, p.pid))))):
            with self.subTest(name):
                p = Pager(node_drop(self.board, 3), self.data, prefix=door.NOBODY, before=plant)
                self.addCleanup(p.close)
                planted = [n for n in os.listdir(self.data) if n.startswith((PREFIX, "." + PREFIX))
                           and os.lstat(os.path.join(self.data, n)).st_uid != 65534]
                self.assertEqual(len(planted), 1, planted)
                self.assertEqual([line[0] + " " + line[4] for line in page_lines(self.data, prefix=door.NOBODY)],
                                 ["3 sounding"])
                status, out, err = shell(["--answer=3", "--data=" + self.data], prefix=door.NOBODY)
                self.assertEqual((status, out, err), (0, "answered page 3\n", ""))
                self.assertEqual(p.wait(), 0)
                self.assertEqual([n for n in os.listdir(self.data) if n.startswith((PREFIX, "." + PREFIX))],
                                 planted, "the page left nothing and removed nothing")
                os.unlink(os.path.join(self.data, planted[0]))

    def test_a_link_planted_as_the_socket_is_never_followed(self):
        # The other user links the socket's former name to a socket of the
        # doors' own user that acknowledges anything: the answer must reach
        # the page itself, and nothing through the link.
        lure = os.path.join(self.data, "lure")
        script = ("import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\ns.listen(4)\n"
                  "print('ready',flush=True)\nc,_=s.accept()\nc.settimeout(5)\nprint(c.recv(64),flush=True)\n"
                  "c.sendall(b'OK\\n')\n")
        listener = subprocess.Popen(door.NOBODY + ["python3", "-c", script, lure], stdout=subprocess.PIPE)
        self.addCleanup(lambda: (listener.kill(), listener.wait(), listener.stdout.close()))
        self.assertEqual(listener.stdout.readline(), b"ready\n")
        self.plant("ln", "-s", lure, os.path.join(self.data, PREFIX + "3.answer"))
        p = Pager(node_drop(self.board, 3), self.data, prefix=door.NOBODY)
        self.addCleanup(p.close)
        status, out, _ = shell(["--answer=3", "--data=" + self.data], prefix=door.NOBODY)
        self.assertEqual((status, out), (0, "answered page 3\n"))
        door.wait_until(lambda: p.proc.poll() is not None, "the page ended at the answer", timeout=10)
        self.assertEqual(p.wait(), 0)
        listener.kill()
        self.assertEqual(listener.stdout.read(), b"", "nothing connected through the link")

    def test_another_users_record_is_left_alone(self):
        # Root's doors find the other user's file in the place of node 3's
        # record (lock free, as if stale) and a link to a private file in
        # the place of node 4's: they take neither, remove neither, and page
        # under ids of their own.
        private = os.path.join(self.board.folder("root"), "private")
        with open(private, "w") as f:
            f.write("root's alone\n")
        os.chmod(private, 0o600)
        three, four = os.path.join(self.data, PREFIX + "3"), os.path.join(self.data, PREFIX + "4")
        self.plant("sh", "-c", "printf 'PARLIX PAGE 1\\nstate sounding\\nid 3\\n' > " + three)
        self.plant("ln", "-s", private, four)
        for node, planted in ((3, three), (4, four)):
            with self.subTest(node):
                p = Pager(node_drop(self.board, node), self.data)
                self.addCleanup(p.close)
                self.assertEqual([line[0] for line in page_lines(self.data)], ["c%d" % p.pid])
                self.assertEqual(shell(["--answer=c%d" % p.pid, "--data=" + self.data])[0], 0)
                self.assertEqual(p.wait(), 0)
                self.assertTrue(os.path.lexists(planted))
        with open(private) as f:
            self.assertEqual(f.read(), "root's alone\n")
        self.assertEqual(records(self.data), [PREFIX + "3", PREFIX + "4"])


if __name__ == "__main__":
    unittest.main()
