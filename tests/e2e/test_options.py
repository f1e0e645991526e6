"""The door's command line through the real program: --help and --version
on standard output, an unknown option on standard error with status 2, and
"--" before a drop file whose name begins with "-"."""

import os
import subprocess
import unittest

import door
from screens import BANNER_COLOUR, REAL_PASSWORD

VERSION = door.BUILD["PARLIX_VERSION"]


def run(args, cwd, stdin=b""):
    proc = subprocess.run([door.DOOR] + args, input=stdin, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=door.door_env(), timeout=30)
    return proc.returncode, proc.stdout, proc.stderr


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self)

    def files(self):
        return sorted(os.listdir(self.s.dir))

    def test_help_and_version(self):
        before = self.files()
        status, out, err = run(["--help"], self.s.dir)
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"Usage: parlix [OPTION]... [DROPFILE]\n"), out)
        self.assertNotIn(b"\r", out, "a pipe gets the shell's own line ends")
        for option in (b"--data=DIR", b"--log=FILE", b"--pause=SECONDS", b"--check", b"--socket=N", b"--telnet",
                       b"--unanswered-status=N", b"--pages", b"--answer[=ID]", b"--settings", b"-h, --help",
                       b"-V, --version", b"PARLIX_IDLE_SECONDS", b"PARLIX_PAUSE", b"PARLIX_SPEAKER",
                       b"PARLIX_NOTIFY", b"PARLIX_UNANSWERED_STATUS", b"man parlix"):
            self.assertIn(option, out)
        lines = out.split(b"\n")[:-1]
        self.assertLessEqual(len(lines), 24, "one screen")
        self.assertLessEqual(max(len(line) for line in lines), 79)
        self.assertEqual(run(["-h"], self.s.dir), (0, out, b""))
        status, out, err = run(["--version"], self.s.dir)
        self.assertEqual((status, out, err), (0, b"parlix (Parlix Request) " + VERSION.encode() + b"\n", b""))
        self.assertEqual(run(["-V"], self.s.dir), (status, out, err))
        # The first of them answers, wherever the drop file is.
        status, out, err = run(["chain.txt", "--version", "--help"], self.s.dir)
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"parlix (Parlix Request)"))
        self.assertEqual(self.files(), before, "no PARLIX.DAT, no log")

    def test_unknown_options(self):
        # The unit tests hold the table; here the status, the streams and the
        # files of the real process.
        for option in ["--frob", "-chain.txt"]:
            with self.subTest(option):
                status, out, err = run([option], self.s.dir, stdin=b"x\ry\r")
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err, b"parlix: unknown option '" + option.encode() + b"'; try 'parlix --help'\n")
        self.assertEqual(self.files(), ["chain.txt"])

    def test_double_dash_ends_the_options(self):
        os.rename(self.s.drop_path, self.s.path("-node1.txt"))
        status, out, _ = run(["--", "-node1.txt"], self.s.dir, stdin=b"\x1b")
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith(BANNER_COLOUR))
        status, out, _ = run(["-node1.txt"], self.s.dir, stdin=b"\x1b")
        self.assertEqual((status, out), (2, b""))

    def test_help_on_a_terminal(self):
        # The terminal is the sysop's shell: lines end as it expects, and its
        # settings are the same afterwards.
        for option, first in (("--help", b"Usage: parlix [OPTION]... [DROPFILE]\r\n"), ("-h", b"Usage: "),
                              ("-V", b"parlix (Parlix Request) "), ("--data", b"parlix: option '--data' needs")):
            with self.subTest(option):
                d = door.PtyDoor([option], cwd=self.s.dir, controlling=False, stdout=subprocess.PIPE
                                 if option == "--data" else None)
                self.addCleanup(d.close)
                if option == "--data":
                    self.assertEqual(d.wait(timeout=30), 2)
                    self.assertEqual(d.proc.stdout.read(), b"")
                    d.proc.stdout.close()
                else:
                    self.assertEqual(d.wait(timeout=30), 0)
                    self.assertTrue(d.output.startswith(first), d.output)
                    self.assertNotIn(b"\r\r", d.output)
                self.assertEqual(d.attrs(), d.cooked)

    def test_values_as_the_next_word(self):
        # As a host's command line would have it: the data folder and the
        # log each as the word after its option, the drop file after them,
        # and the host's own words after that, ignored.
        data = self.s.folder("data")
        log = self.s.path("logs.txt")
        status, out, err = run(["--data", data, "--log", log, "--pause", "0", "chain.txt", "--node", "3"],
                               self.s.dir, stdin=b"why\rn\r")
        self.assertEqual((status, err), (2, b"parlix: unknown option '--node'; try 'parlix --help'\n"))
        self.assertEqual(out, b"")
        # A first run: PARLIX.DAT is created where --data says, and asks the
        # first-run password.
        status, out, err = run(["--data", data, "--log", log, "chain.txt", "3", "more"], self.s.dir,
                               stdin=b"why\r" + REAL_PASSWORD + b"\rn\r")
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.endswith(b"Aborted.\r\n\r\n\x1b[1;37m"), out[-60:])
        self.assertEqual(sorted(os.listdir(data)), ["PARLIX.DAT"])
        with open(log, "rb") as f:
            self.assertEqual(f.read(), b"\x1b[1;31m   RE: why\x1b[0;37;40m\r\n")
        self.assertEqual(sorted(os.listdir(self.s.dir)), ["chain.txt", "data", "logs.txt"])

    def test_missing_values_and_stray_words(self):
        for args, err in [
                (["chain.txt", "--data"], b"parlix: option '--data' needs a value\n"),
                (["--socket"], b"parlix: option '--socket' needs a value\n"),
                (["--pages", "chain.txt"], b"parlix: 'chain.txt' is a stray word: --pages takes no drop file\n"),
                (["--answer", "1", "2"], b"parlix: '2' is a stray word: --answer takes no drop file\n")]:
            with self.subTest(args):
                self.assertEqual(run(args, self.s.dir, stdin=b"why\ry\r"), (2, b"", err))
        self.assertEqual(self.files(), ["chain.txt"])


if __name__ == "__main__":
    unittest.main()
