"""The door's command line through the real program: --help and --version
on standard output, an unknown option on standard error with status 2, and
"--" before a drop file whose name begins with "-"."""

import os
import subprocess
import unittest

import door
from screens import BANNER_COLOUR

VERSION = os.environ.get("PARLIX_TEST_VERSION", "3.01")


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
        for option in (b"--data=DIR", b"--log=FILE", b"--check", b"--help", b"--version"):
            self.assertIn(option, out)
        status, out, err = run(["--version"], self.s.dir)
        self.assertEqual((status, out, err), (0, b"parlix (Parlix Request) " + VERSION.encode() + b"\n", b""))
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
        d = door.PtyDoor(["--help"], cwd=self.s.dir, controlling=False)
        self.addCleanup(d.close)
        self.assertEqual(d.wait(timeout=30), 0)
        self.assertEqual(d.attrs(), d.cooked)
        out = d.output
        self.assertTrue(out.startswith(b"Usage: parlix [OPTION]... [DROPFILE]\r\n"), out)
        self.assertNotIn(b"\r\r", out)


if __name__ == "__main__":
    unittest.main()
