"""The README's pictures are the real door's output, and the diagram its
source file in docs/pictures: drawing them again from this build must give
the committed files, byte for byte (run docs/render_pictures.py after
changing anything a caller sees, or the diagram's source)."""

import os
import subprocess
import sys
import tempfile
import unittest

import door

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PICTURES = os.path.join(ROOT, "docs", "pictures")


class Pictures(unittest.TestCase):
    def test_pictures_match_the_door(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(ROOT, "docs", "render_pictures.py"),
                            "--door", door.DOOR, "--out", out], check=True, timeout=120,
                           stdout=subprocess.DEVNULL)
            made = sorted(os.listdir(out))
            self.assertEqual(made, sorted(n for n in os.listdir(PICTURES) if n.endswith(".png")))
            for name in made:
                with self.subTest(name):
                    with open(os.path.join(out, name), "rb") as a, open(os.path.join(PICTURES, name), "rb") as b:
                        self.assertEqual(a.read(), b.read(), "%s is stale: run docs/render_pictures.py" % name)


if __name__ == "__main__":
    unittest.main()
