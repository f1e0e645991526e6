"""PARLIX.CFG through the real door: the board's settings in its data
folder, the environment and the options over them, the notifier's own
PARLIX_ names passed on to it, and a file that may not be trusted (another
user's, writable by others, behind another user's link) stopping the run."""

import os
import subprocess
import sys
import unittest

import door
from screens import OPEN_GATE

PAGE = b"Need help\ry\r"

# A notifier that writes its PARLIX_ environment, one NAME=value a line,
# to the file named by its first line's argument-free place: PARLIX_TEST_OUT.
RECORDER = r'''#!%s
import os
out = os.environ["PARLIX_TEST_OUT"]
with open(out + ".tmp", "w") as f:
    for name in sorted(os.environ):
        if name.startswith("PARLIX_"):
            f.write("%%s=%%s\n" %% (name, os.environ[name]))
os.rename(out + ".tmp", out)
''' % sys.executable

REFUSED = b"PARLIX.CFG could not be read!\r\nNotify the Sysop Immediatly!\r\n"


def nobody_uid():
    try:
        import pwd
        return pwd.getpwnam("nobody").pw_uid
    except (ImportError, KeyError):
        return 65534


class ConfigFile(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.cfg = self.s.path("PARLIX.CFG")

    def config(self, text, mode=0o600):
        self.s.write("PARLIX.CFG", text)
        os.chmod(self.cfg, mode)

    def check(self, args=(), env=None):
        proc = subprocess.run([door.DOOR, "--check"] + list(args), cwd=self.s.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, env=door.door_env(env), timeout=30)
        return proc.returncode, proc.stdout.decode("latin-1")

    def test_the_file_the_environment_and_the_options(self):
        self.config(b"# door settings\r\nPARLIX_PAUSE=7\r\nPARLIX_IDLE_SECONDS=45\nPARLIX_UNANSWERED_STATUS=5\n")
        cases = [
            ("the file alone", [], {}, ["pause: 7 seconds (PARLIX_PAUSE from PARLIX.CFG line 2)",
                                        "idle limit: 45 seconds (PARLIX_IDLE_SECONDS from PARLIX.CFG line 3)",
                                        "unanswered status: 5 (PARLIX_UNANSWERED_STATUS from PARLIX.CFG line 4)",
                                        "PARLIX.CFG line 2: PARLIX_PAUSE is used"]),
            ("the environment set", [], {"PARLIX_PAUSE": "3"},
             ["pause: 3 seconds (PARLIX_PAUSE from the environment)",
              "PARLIX.CFG line 2: PARLIX_PAUSE is passed over: the environment sets it, even empty"]),
            ("the environment set but empty", [], {"PARLIX_PAUSE": ""},
             ["pause: none (PARLIX_PAUSE from the environment)"]),
            ("an option", ["--pause=2", "--unanswered-status=9"], {"PARLIX_PAUSE": "3"},
             ["pause: 2 seconds (--pause)"]),
        ]
        for name, args, env, lines in cases:
            with self.subTest(name):
                status, report = self.check(args, env)
                self.assertEqual(status, 0, report)
                self.assertIn(self.cfg + ": is read\n", report)
                for line in lines:
                    self.assertIn(line + "\n", report)

    def test_the_notifier_gets_the_files_names(self):
        self.s.write("notify", RECORDER.encode())
        os.chmod(self.s.path("notify"), 0o755)
        out = self.s.path("notified")
        self.config(("PARLIX_NOTIFY=%s\nPARLIX_MQTT_HOST=broker.example\nPARLIX_MQTT_TOPIC=bbs/page two\n"
                     "PARLIX_MQTT_USER=from-file\nPARLIX_TEST_OUT=%s\n" % (self.s.path("notify"), out)).encode())
        status, _ = door.run_pipe([self.s.drop_path], PAGE, self.s.dir,
                                  env={"PARLIX_MQTT_USER": ""})
        self.assertEqual(status, 0)
        door.wait_until(lambda: os.path.exists(out), "the notifier wrote its environment")
        with open(out) as f:
            got = f.read().splitlines()
        self.assertIn("PARLIX_MQTT_HOST=broker.example", got)
        self.assertIn("PARLIX_MQTT_TOPIC=bbs/page two", got)
        # The environment's value, empty, wins over the file's.
        self.assertIn("PARLIX_MQTT_USER=", got)
        self.assertIn("PARLIX_ALIAS=NIGHT OWL", got)

    def refused(self, why):
        """The run stops as with an unreadable PARLIX.DAT, and --check says why."""
        status, output = door.run_pipe([self.s.drop_path], PAGE, self.s.dir)
        self.assertEqual(status, 1, output)
        self.assertIn(REFUSED, output)
        self.assertNotIn(b"Please give a reason", output)
        status, report = self.check()
        self.assertEqual(status, 1, report)
        self.assertIn("PROBLEM %s: may not be used: %s; runs stop\n" % (self.cfg, why), report)

    def test_one_others_may_write_is_refused(self):
        for mode in (0o620, 0o602, 0o666):
            with self.subTest(oct(mode)):
                self.config(b"PARLIX_PAUSE=1\n", mode)
                self.refused("its group or others may write to it")
        self.config(b"PARLIX_PAUSE=1\n", 0o644)
        self.assertEqual(self.check()[0], 0)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give a file and a link to another user")
    def test_another_users_file_or_link_is_refused(self):
        self.config(b"PARLIX_PAUSE=1\n")
        os.chown(self.cfg, nobody_uid(), -1)
        self.refused("it belongs to another user, not this one or root")
        # The door's own file, reached through another user's link.
        os.chown(self.cfg, 0, -1)
        os.rename(self.cfg, self.s.path("real.cfg"))
        os.symlink("real.cfg", self.cfg)
        os.lchown(self.cfg, nobody_uid(), -1)
        self.refused("a symbolic link on its way belongs to another user")
        # A link of the door's user's (or root's) is followed.
        os.lchown(self.cfg, 0, -1)
        status, report = self.check()
        self.assertEqual(status, 0, report)
        self.assertIn("pause: 1 seconds (PARLIX_PAUSE from PARLIX.CFG line 1)", report)
        # The same file in a data folder reached through another user's link:
        # every name on the way counts, not the last one alone.
        via = self.s.path("via")
        os.symlink(".", via)
        os.lchown(via, nobody_uid(), -1)
        self.s.write_drop(data_dir=via + "/")
        self.cfg = os.path.join(via, "PARLIX.CFG")
        self.refused("a symbolic link on its way belongs to another user")

    def test_root_owned_file_is_trusted_by_another_user(self):
        # The door as a real second user: a root-owned file is trusted, one
        # of a third user's is not.
        _, uid, _ = door.second_user(self)
        board = door.Scratch.for_test(self, settings=OPEN_GATE, reachable=True)
        os.chmod(board.path("PARLIX.DAT"), 0o666)
        board.write("PARLIX.CFG", b"PARLIX_PAUSE=2\n")
        os.chmod(board.path("PARLIX.CFG"), 0o644)
        prefix = door.as_user(uid, 65534)
        as_user = [door.DOOR, "--check"]
        proc = subprocess.run(prefix + as_user, cwd=board.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              env=door.door_env(), timeout=30)
        report = proc.stdout.decode("latin-1")
        self.assertIn("pause: 2 seconds (PARLIX_PAUSE from PARLIX.CFG line 1)", report)
        os.chown(board.path("PARLIX.CFG"), nobody_uid(), -1)
        proc = subprocess.run(prefix + as_user, cwd=board.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              env=door.door_env(), timeout=30)
        report = proc.stdout.decode("latin-1")
        self.assertEqual(proc.returncode, 1, report)
        self.assertIn("it belongs to another user, not this one or root; runs stop", report)


if __name__ == "__main__":
    unittest.main()
