"""Fails when the Linux door needs a shared library besides the C library:
starting it should load libc alone, not the C++ runtime. A build with
sanitizers also needs their runtimes, which are allowed."""
import re
import subprocess
import sys

door = sys.argv[1]
dynamic = subprocess.run(["readelf", "-d", door], stdout=subprocess.PIPE, text=True, check=True).stdout
needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
bad = [name for name in needed
       if not re.match(r"libc\.so\.", name) and not re.match(r"lib(a|ub|t|l)san\.so", name)]
print("needed: " + (", ".join(needed) or "nothing"))
for name in bad:
    print("%s needs %s" % (door, name))
print("%d passed, %d failed" % (0 if bad else 1, 1 if bad else 0))
sys.exit(1 if bad else 0)
