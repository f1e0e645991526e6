"""Fails when a core source includes anything of the standard library besides
<cstdint> and <cstddef> (the core must build freestanding for MS-DOS),
anything of platform/ but platform/platform.h (the one seam; the limits
header it includes is reached through it), or when a core source is missing
from the build's list of them.

Usage: check_core_includes.py ROOT FOLDER... [--sources FILE...]
The build passes its own PARLIX_CORE_DIRS and PARLIX_CORE_SOURCES, so both
lists live in one place."""
import os
import re
import sys

args = sys.argv[1:]
if "--sources" in args:
    at = args.index("--sources")
    args, sources = args[:at], args[at + 1:]
else:
    sources = None
if len(args) < 2:
    sys.exit("usage: check_core_includes.py ROOT FOLDER... [--sources FILE...]")
root, folders = args[0], args[1:]
built = None if sources is None else {os.path.realpath(os.path.join(root, s)) for s in sources}
allowed = {"cstdint", "cstddef"}
bad = []
for folder in folders:
    if not os.path.isdir(os.path.join(root, folder)):
        bad.append("%s: no such core folder" % folder)
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            if built is not None and name.endswith(".cpp") and os.path.realpath(path) not in built:
                bad.append("%s: not in PARLIX_CORE_SOURCES" % path)
            with open(path, encoding="latin-1") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s*<([^>]+)>', line)
                    if m and m.group(1) not in allowed:
                        bad.append("%s:%d: <%s>" % (path, number, m.group(1)))
                    q = re.match(r'\s*#\s*include\s*"(platform/[^"]+)"', line)
                    if q and q.group(1) != "platform/platform.h":
                        bad.append('%s:%d: "%s": the core sees the platform through platform/platform.h only'
                                   % (path, number, q.group(1)))
for line in bad:
    print(line)
print("%d passed, %d failed" % (0 if bad else 1, 1 if bad else 0))
sys.exit(1 if bad else 0)
