"""Fails when a core source includes anything of the standard library besides
<cstdint> and <cstddef>: the core must build freestanding for MS-DOS.

Usage: check_core_includes.py ROOT FOLDER...  (the build passes the core's
folders, PARLIX_CORE_DIRS, so the list lives in one place)."""
import os
import re
import sys

if len(sys.argv) < 3:
    sys.exit("usage: check_core_includes.py ROOT FOLDER...")
root = sys.argv[1]
folders = sys.argv[2:]
allowed = {"cstdint", "cstddef"}
bad = []
for folder in folders:
    if not os.path.isdir(os.path.join(root, folder)):
        bad.append("%s: no such core folder" % folder)
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="latin-1") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s*<([^>]+)>', line)
                    if m and m.group(1) not in allowed:
                        bad.append("%s:%d: <%s>" % (path, number, m.group(1)))
for line in bad:
    print(line)
print("%d passed, %d failed" % (0 if bad else 1, 1 if bad else 0))
sys.exit(1 if bad else 0)
