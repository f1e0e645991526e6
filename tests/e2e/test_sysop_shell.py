"""The sysop's commands at a shell: the settings editor with --settings, the
status of an unanswered page, and commands that leave the terminal and the
speaker alone."""

import os
import pwd
import re
import unittest

import door
from screens import FIRST_RUN_SETTINGS, NOT_FOUND, NOT_READ, OPEN_GATE, settings
from test_pages import Pager, node_drop, shell


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class UnansweredStatus(unittest.TestCase):
    def test_each_ending(self):
        # All at once: each alarm runs its twenty seconds.
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        env = {"PARLIX_UNANSWERED_STATUS": "7"}
        cases = [
            ("runs out", 1, env, (), None, 7),
            ("the option wins", 2, env, ["--unanswered-status=5"], None, 5),
            ("ESC only silences", 3, env, (), b"\x1b", 7),
            ("a bad value means the default", 4, {"PARLIX_UNANSWERED_STATUS": "7x"}, (), None, 0),
            ("a key", 5, env, (), b"x", 0),
            ("an answer", 6, env, (), "answer", 0),
        ]
        pagers = []
        for name, node, environment, args, action, status in cases:
            p = Pager(node_drop(board, node), board.dir, env=environment, args=args)
            self.addCleanup(p.close)
            pagers.append(p)
        for (name, node, _, _, action, _), p in zip(cases, pagers):
            if action == "answer":
                self.assertEqual(shell(["--answer=%d" % node, "--data=" + board.dir])[0], 0)
            elif action is not None:
                p.send(action)
        for (name, _, _, _, _, status), p in zip(cases, pagers):
            with self.subTest(name):
                self.assertEqual(p.wait(timeout=60), status)

    def test_check_tells_of_a_bad_value(self):
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        for value, problem, text in (("300", True, "PARLIX_UNANSWERED_STATUS=300 is not a status of 0 to 255"),
                                     ("12", False, "unanswered status: 12"), ("", False, "unanswered status: 0")):
            status, out, _ = shell(["--check", board.drop_path],
                                   env={"PARLIX_UNANSWERED_STATUS": value, "PARLIX_SPEAKER": "none"})
            self.assertIn(text, out)
            self.assertEqual("PROBLEM unanswered status" in out, problem, out)
            self.assertEqual(status, 1 if problem else 0, out)

    def test_a_bad_option_is_refused(self):
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        status, out, err = shell(["--unanswered-status=256", board.drop_path])
        self.assertEqual((status, out), (2, ""))
        self.assertIn("0 to 255", err)


SESSION = b"a0900\rb2100\rc30\rdyesecret\rfdecoy\rgBack in five\rq"


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class Settings(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=settings(800, 2200, 10, 0))
        self.path = self.board.path("PARLIX.DAT")

    def editor(self, keys, data=None, prefix=(), env=None):
        t = door.PtyDoor(["--settings", "--data=" + (data or self.board.dir)], cwd="/", controlling=False,
                         prefix=prefix, env=env)
        self.addCleanup(t.close)
        if keys:
            t.read_until(b"Option (A-G,Q): ")
            t.send(keys)
        status = t.wait()
        self.assertEqual(t.attrs(), t.cooked, "the terminal's settings are back")
        return status, t.output

    def test_a_session_that_edits_every_field(self):
        wav = self.board.path("speaker.wav")
        status, out = self.editor(SESSION, env={"PARLIX_SPEAKER": "wav:" + wav})
        self.assertEqual(status, 0)
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), settings(900, 2100, 30, 1, b"SECRET", b"DECOY", b"Back in five"))
        self.assertTrue(out.startswith(b"\x0c\x1b[1;37mA. Available - Start Time        : 0800\r\n"), out[:80])
        self.assertIn(b"\x1b[1;33m\x1b[1m\r\n\r\nOption (A-G,Q): ", out, "in colour")
        self.assertFalse(os.path.exists(wav), "no speaker is opened")

    def test_an_unreadable_file_is_refused_before_the_menu(self):
        os.remove(self.path)
        os.mkdir(self.path)
        status, out = self.editor(b"")
        self.assertEqual((status, out), (1, b""))
        status, out, err = shell(["--settings", "--data=" + self.board.dir])
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "parlix: %s: is a folder, not a file; nothing was changed\n" % self.path)
        self.assertTrue(os.path.isdir(self.path))

    def test_a_read_only_folder(self):
        folder = self.board.folder("ro")
        prefix = ()
        if os.geteuid() == 0:
            if not door.as_nobody_possible():
                self.skipTest("root writes anywhere, and setpriv is missing")
            prefix = door.NOBODY
            os.chmod(self.board.dir, 0o755)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        status, out = self.editor(b"a0900\rq", data=folder, prefix=prefix)
        self.assertEqual(status, 1)
        self.assertIn(b"PARLIX.DAT could not be saved!", out)
        self.assertEqual(os.listdir(folder), [])


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class SettingsAtTheShell(unittest.TestCase):
    """What --settings tells the sysop at the shell (standard error, on the
    terminal), and a save another made first."""

    def start(self, args, cwd):
        t = door.PtyDoor(["--settings"] + list(args), cwd=cwd)
        self.addCleanup(t.close)
        t.read_until(b"Option (A-G,Q): ")
        return t

    def test_from_a_folder_without_settings(self):
        # Started from the wrong folder without --data: the file is named,
        # and made by the save alone.
        folder = door.Scratch.for_test(self).folder("elsewhere")
        path = os.path.join(os.path.realpath(folder), "PARLIX.DAT").encode()
        t = self.start((), folder)
        self.assertIn(b"parlix: editing " + path + b", a new file: it is created only when you leave with Q or "
                      b"ESC, which save\r\n", t.output)
        self.assertEqual(os.listdir(folder), [], "nothing is made at the start")
        t.hang_up()
        t.wait()
        self.assertEqual(os.listdir(folder), [], "nor when the sysop hangs up")

        # As root, the owner is named too.
        whose = rb"(?: for user [^ ,]+, group [^ ]+)?"
        for keys, editing, told, content in (
                (b"q", b", a new file", b"parlix: created " + path + whose + rb" \(no setting changed\)",
                 FIRST_RUN_SETTINGS),
                (b"a0900\rq", b"", b"parlix: saved " + path + whose + rb" \(changed: start time\)", settings(900)),
                (b"q", b"", b"parlix: saved " + path + whose + rb" \(no setting changed\)", settings(900))):
            with self.subTest(keys=keys):
                t = self.start((), folder)
                self.assertIn(b"parlix: editing " + path + editing, t.output)
                t.send(keys)
                self.assertEqual(t.wait(), 0)
                self.assertRegex(t.output, re.escape(b"\x1b[1;37m") + told + b"\r\n$")
                with open(os.path.join(folder, "PARLIX.DAT"), "rb") as f:
                    self.assertEqual(f.read(), content)

    def test_a_save_that_came_first_is_kept(self):
        # Two sysops at two shells: the second saves while the first is in
        # the menu; the first's Q, nothing changed, must not undo it.
        board = door.Scratch.for_test(self, settings=settings(800, 2200, 10, 0))
        first = self.start(["--data=" + board.dir], "/")
        second = self.start(["--data=" + board.dir], "/")
        second.send(b"a0930\rb2100\rq")
        self.assertEqual(second.wait(), 0)
        saved = settings(930, 2100, 10, 0)
        self.assertEqual(board.read("PARLIX.DAT"), saved)
        first.send(b"q")
        self.assertEqual(first.wait(), 1)
        self.assertIn(b"parlix: another save came first: " + board.path("PARLIX.DAT").encode() +
                      b" changed after this editor read it; nothing was written, and the other save is kept",
                      first.output)
        self.assertNotIn(b"could not be saved", first.output)
        self.assertEqual(board.read("PARLIX.DAT"), saved)
        self.assertEqual(sorted(os.listdir(board.dir)), ["PARLIX.DAT", "chain.txt"], "no temporary file is left")


def throwaway_user(test):
    """A user (and its group) of the test's own, removed when it ends; skips
    the test when none can be made."""
    return pwd.getpwnam(door.second_user(test)[0])


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class SettingsAsRoot(unittest.TestCase):
    def test_the_board_keeps_its_file(self):
        # sudo parlix --settings in a data folder of the board's user: the
        # file stays the user's, and the user's runs still read it.
        user = throwaway_user(self)
        board = door.Scratch.for_test(self, folders=True, reachable=True)
        os.chown(board.data, user.pw_uid, user.pw_gid)
        os.chmod(board.data, 0o750)
        path = os.path.join(board.data, "PARLIX.DAT")
        with open(path, "wb") as f:
            f.write(OPEN_GATE)
        os.chown(path, user.pw_uid, user.pw_gid)
        os.chmod(path, 0o640)
        whose = ("user %s, group %s" % (user.pw_name, user.pw_name)).encode()

        t = door.PtyDoor(["--settings", "--data=" + board.data], cwd="/")
        self.addCleanup(t.close)
        t.read_until(b"Option (A-G,Q): ")
        self.assertIn(b"parlix: run as root: the file stays its owner's, " + whose + b"\r\n", t.output)
        t.send(b"a0930\rq")
        self.assertEqual(t.wait(), 0)
        self.assertIn(b"parlix: saved " + path.encode() + b" for " + whose + b" (changed: start time)", t.output)
        info = os.stat(path)
        self.assertEqual((info.st_uid, info.st_gid, info.st_mode & 0o7777), (user.pw_uid, user.pw_gid, 0o640))
        as_user = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"]
        status, out = door.run_pipe([board.drop_path], b"\x1b", cwd=board.dir, prefix=as_user)
        self.assertNotIn(NOT_READ, out)
        self.assertIn(b"Please give a reason for this chat.", out)

        # A new file goes to the folder's owner.
        os.remove(path)
        t = door.PtyDoor(["--settings", "--data=" + board.data], cwd="/")
        self.addCleanup(t.close)
        t.read_until(b"Option (A-G,Q): ")
        self.assertIn(b"parlix: run as root: the new file goes to its folder's owner, " + whose, t.output)
        t.send(b"q")
        self.assertEqual(t.wait(), 0)
        self.assertIn(b"parlix: created " + path.encode() + b" for " + whose, t.output)
        info = os.stat(path)
        self.assertEqual((info.st_uid, info.st_gid, info.st_mode & 0o077), (user.pw_uid, user.pw_gid, 0))
        self.assertEqual(sorted(os.listdir(board.data)), ["PARLIX.DAT"])


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
class ShellCommands(unittest.TestCase):
    def test_no_speaker_and_no_raw_mode(self):
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        wav = board.path("speaker.wav")
        for args in (["--pages"], ["--answer"], ["--answer=3"]):
            t = door.PtyDoor(args + ["--data=" + board.dir], controlling=False, env={"PARLIX_SPEAKER": "wav:" + wav})
            t.wait()
            self.assertEqual(t.attrs(), t.cooked, args)
            t.close()
        self.assertFalse(os.path.exists(wav))

    def test_after_the_end_of_options_they_are_drop_files(self):
        board = door.Scratch.for_test(self, settings=OPEN_GATE)
        status, out = door.run_pipe(["--", "--pages"], b"", cwd=board.dir)
        self.assertEqual((status, out), (1, NOT_FOUND))


if __name__ == "__main__":
    unittest.main()
