"""The documentation holds together: every option and environment value
that `parlix --help` lists is described in the manual, and every link in
the README and the guides in docs/ leads to a file, and with a #anchor to a
heading in it (as the links are shown on the project's pages)."""

import glob
import os
import re
import subprocess
import unittest

import door

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MANUAL = os.path.join(ROOT, "docs", "parlix.1")
PAGES = [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*)")
VARIABLE = re.compile(r"\bPARLIX_[A-Z0-9_]+\b")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def manual_text():
    """The manual as its reader sees the words: roff's \\- is a -, font
    changes and \\c joins are no characters."""
    with open(MANUAL, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("\\-", "-").replace("\\c\n", "")
    return re.sub(r"\\f[BIRP]|\\f\(..|\\&", "", text)


def prose_lines(path):
    """(number, line) of a Markdown file outside its fenced code blocks."""
    with open(path, encoding="utf-8") as f:
        fenced = False
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
            elif not fenced:
                yield number, line


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub makes them:
    lower case, punctuation dropped, spaces made hyphens, -1, -2 ... on
    repeats."""
    made = set()
    for _, line in prose_lines(path):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading.group(1))
        slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
        anchor, repeat = slug, 0
        while anchor in made:
            repeat += 1
            anchor = "%s-%d" % (slug, repeat)
        made.add(anchor)
    return made


class HelpAndManual(unittest.TestCase):
    def test_every_option_and_variable_of_help_is_in_the_manual(self):
        shown = subprocess.run([door.DOOR, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=30, check=True).stdout.decode("ascii")
        manual = manual_text()
        options = sorted(set(OPTION.findall(shown)))
        self.assertIn("--data", options, "found the options in the help")
        for option in options:
            with self.subTest(option):
                self.assertRegex(manual, r"(?<![\w-])%s(?![\w-])" % re.escape(option))
        for variable in sorted(set(VARIABLE.findall(shown))):
            with self.subTest(variable):
                self.assertRegex(manual, r"\.B %s\n" % variable, "described in ENVIRONMENT")


class Links(unittest.TestCase):
    def test_every_link_of_the_readme_and_the_guides_resolves(self):
        checked = 0
        for page in PAGES:
            for number, line in prose_lines(page):
                for target in LINK.findall(line):
                    if re.match(r"^[a-z]+:", target):
                        continue  # a web address or mail: not ours to check here
                    where = "%s:%d: %s" % (os.path.relpath(page, ROOT), number, target)
                    path, _, anchor = target.partition("#")
                    linked = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                    with self.subTest(where):
                        self.assertTrue(os.path.isfile(linked), "no such file")
                        if anchor:
                            self.assertTrue(linked.endswith(".md"), "an anchor in a file with no headings")
                            self.assertIn(anchor, anchors(linked), "no such heading")
                    checked += 1
        self.assertGreater(checked, 10, "found the links")

    def test_headings_make_the_anchors_links_use(self):
        cases = {
            "## Answering from a phone: `answer-mqtt`": "answering-from-a-phone-answer-mqtt",
            "## DOS hosts (PARLIX.COM)": "dos-hosts-parlixcom",
            "### 1. Install": "1-install",
            "## Start-up": "start-up",
        }
        scratch = door.Scratch.for_test(self)
        for heading, anchor in cases.items():
            with self.subTest(heading):
                path = scratch.path("page.md")
                with open(path, "w", encoding="utf-8") as f:
                    f.write("```sh\n# not a heading\n```\n%s\n%s\n" % (heading, heading))
                self.assertEqual(anchors(path), {anchor, anchor + "-1"})


class PhoneBridge(unittest.TestCase):
    def test_the_bridge_script_parses(self):
        for script in ("parlix-push", "answer-mqtt", "chat-mqtt"):
            subprocess.run(["sh", "-n", os.path.join(ROOT, "examples", script)], check=True, timeout=30)


if __name__ == "__main__":
    unittest.main()
