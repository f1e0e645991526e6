#!/usr/bin/env python3
"""Draws the pictures of the README from the real door's output.

Each scene runs the door (build/parlix, $PARLIX, or --door) on a scratch copy
of examples/chain.txt with scripted keys, feeds the bytes it writes into a
small terminal that understands what the door sends (CR, LF, BS, BEL, FF,
the SGR colour codes and ESC[2J, which clears and homes as the callers'
ANSI terminals do), and draws the screen with the 16 colours of a PC text
screen, bold as the bright half, into an indexed PNG. Standard library only:
the PNG is written by hand and the font is built in.

    docs/render_pictures.py [--door PATH] [--out DIR]

The same door gives the same pictures, byte for byte.
"""

import argparse
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# ---- The font ---------------------------------------------------------------

# ASCII 32 to 126 from the X11 misc-fixed 8x13 font ("Public domain font.
# Share and enjoy."): 13 rows of 8 pixels per glyph, top row first, the
# leftmost pixel in the high bit.
FONT_WIDTH, FONT_HEIGHT = 8, 13
FONT_ROWS = (
    "00000000000000000000000000 00001010101010101000100000 00002424240000000000000000 00000024247e247e2424000000 "
    "0000103c505038141478100000 0000225224080810242a440000 00000000304848304a443a0000 00001010100000000000000000 "
    "00000408081010100808040000 00002010100808081010200000 000024187e1824000000000000 0000000010107c101000000000 "
    "00000000000000000038304000 0000000000007c000000000000 00000000000000000010381000 00000202040810204080800000 "
    "00001824424242424224180000 000010305010101010107c0000 00003c424202041820407e0000 00007e0204081c0202423c0000 "
    "0000040c142444447e04040000 00007e40405c620202423c0000 00001c2040405c6242423c0000 00007e02040808101020200000 "
    "00003c4242423c4242423c0000 00003c4242463a020204380000 00000000103810000010381000 00000000103810000038304000 "
    "00000204081020100804020000 00000000007e00007e00000000 00004020100804081020400000 00003c42420204080800080000 "
    "00003c42424e52564a403c0000 000018244242427e4242420000 00007844424478444244780000 00003c424040404040423c0000 "
    "00007844424242424244780000 00007e404040784040407e0000 00007e40404078404040400000 00003c424040404e42463a0000 "
    "0000424242427e424242420000 00007c101010101010107c0000 00001f04040404040444380000 00004244485060504844420000 "
    "000040404040404040407e0000 00008282c6aa92928282820000 0000424262524a464242420000 00003c424242424242423c0000 "
    "00007c4242427c404040400000 00003c4242424242524a3c0200 00007c4242427c504844420000 00003c4240403c0202423c0000 "
    "0000fe10101010101010100000 000042424242424242423c0000 00008282444444282828100000 000082828282929292aa440000 "
    "00008282442810284482820000 00008282442810101010100000 00007e020408102040407e0000 00003c202020202020203c0000 "
    "00008080402010080402020000 00007808080808080808780000 00001028440000000000000000 0000000000000000000000fe00 "
    "00100800000000000000000000 00000000003c023e42463a0000 00004040405c624242625c0000 00000000003c424040423c0000 "
    "00000202023a464242463a0000 00000000003c427e40423c0000 00001c2220207c202020200000 00000000003a444438403c423c "
    "00004040405c62424242420000 000000100030101010107c0000 00000004000c04040404444438 00004040404448704844420000 "
    "000030101010101010107c0000 0000000000ec92929292820000 00000000005c62424242420000 00000000003c424242423c0000 "
    "00000000005c6242625c404040 00000000003a4642463a020202 00000000005c22202020200000 00000000003c42300c423c0000 "
    "00000020207c202020221c0000 000000000044444444443a0000 00000000004444442828100000 000000000082829292aa440000 "
    "00000000004224181824420000 0000000000424242463a02423c 00000000007e040810207e0000 00000e101008300810100e0000 "
    "00001010101010101010100000 0000700808100c100808700000 00002454480000000000000000 "
)
GLYPHS = {32 + i: bytes.fromhex(rows) for i, rows in enumerate(FONT_ROWS.split())}
# Anything else (the door sends only ASCII to the screen) is drawn as a box.
MISSING = bytes([0, 0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0, 0, 0])

# ---- The terminal -----------------------------------------------------------

# A PC text screen's colours, in the order of the ANSI colour numbers 30-37;
# bold gives the bright eight.
PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
COLUMNS, ROWS = 80, 25


class Screen:
    def __init__(self, rows=ROWS):
        self.rows = rows
        self.fg, self.bg, self.bold = 7, 0, False
        self.clear()

    def clear(self):
        self.cells = [[(32, 7, 0)] * COLUMNS for _ in range(self.rows)]
        self.row = self.col = 0

    def line_feed(self):
        self.row += 1
        if self.row == self.rows:
            self.cells = self.cells[1:] + [[(32, 7, 0)] * COLUMNS]
            self.row = self.rows - 1

    def put(self, byte):
        if self.col == COLUMNS:
            self.col = 0
            self.line_feed()
        self.cells[self.row][self.col] = (byte, self.fg + (8 if self.bold else 0), self.bg)
        self.col += 1

    def sgr(self, params):
        for p in params or [0]:
            if p == 0:
                self.fg, self.bg, self.bold = 7, 0, False
            elif p == 1:
                self.bold = True
            elif p == 22:
                self.bold = False
            elif 30 <= p <= 37:
                self.fg = p - 30
            elif 40 <= p <= 47:
                self.bg = p - 40
            # 5 (blink) and the rest leave the picture as it is.

    def feed(self, data):
        i = 0
        while i < len(data):
            b = data[i]
            if b == 27:
                m = re.compile(rb"\x1b\[([0-9;]*)([A-Za-z])").match(data, i)
                if m is None:
                    i += 1
                    continue
                params = [int(p) for p in m.group(1).split(b";") if p]
                final = m.group(2)
                if final == b"m":
                    self.sgr(params)
                elif final == b"J" and params == [2]:
                    self.clear()
                elif final == b"H":
                    self.row = min(max((params + [1])[0], 1), self.rows) - 1
                    self.col = min(max((params + [1, 1])[1], 1), COLUMNS) - 1
                i = m.end()
                continue
            if b == 13:
                self.col = 0
            elif b == 10:
                self.line_feed()
            elif b == 8:
                self.col = max(self.col - 1, 0)
            elif b == 12:
                self.clear()
            elif b == 9:
                self.col = min((self.col // 8 + 1) * 8, COLUMNS)
            elif b >= 32:
                self.put(b)
            i += 1  # BEL and the other controls draw nothing

    def used_rows(self):
        last = max([r for r in range(self.rows) if any(c[0] != 32 or c[2] != 0 for c in self.cells[r])] +
                   [self.row])
        return last + 1


# ---- The picture ------------------------------------------------------------

def png(width, height, pixel_rows):
    """An indexed PNG (4 bits a pixel) with the palette above."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = bytearray()
    for row in pixel_rows:
        raw.append(0)
        for x in range(0, width, 2):
            raw.append(row[x] << 4 | (row[x + 1] if x + 1 < width else 0))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0)) +
            chunk(b"PLTE", bytes(v for rgb in PALETTE for v in rgb)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def draw(screen, cursor=True, margin=4):
    rows = screen.used_rows()
    width = COLUMNS * FONT_WIDTH + 2 * margin
    height = rows * FONT_HEIGHT + 2 * margin
    pixels = [[0] * width for _ in range(height)]
    for r in range(rows):
        for c in range(COLUMNS):
            byte, fg, bg = screen.cells[r][c]
            glyph = GLYPHS.get(byte, MISSING)
            for y in range(FONT_HEIGHT):
                bits = glyph[y]
                line = pixels[margin + r * FONT_HEIGHT + y]
                for x in range(FONT_WIDTH):
                    line[margin + c * FONT_WIDTH + x] = fg if bits & (0x80 >> x) else bg
    if cursor and screen.col < COLUMNS:
        # Where the door waits for the next key: an underline cursor.
        for y in (FONT_HEIGHT - 2, FONT_HEIGHT - 1):
            line = pixels[margin + screen.row * FONT_HEIGHT + y]
            for x in range(FONT_WIDTH):
                line[margin + screen.col * FONT_WIDTH + x] = 7
    return png(width, height, pixels)


# ---- The scenes -------------------------------------------------------------

def drop_file(folder, level):
    """examples/chain.txt with the log and data lines pointing at `folder`."""
    with open(os.path.join(ROOT, "examples", "chain.txt"), "rb") as f:
        lines = f.read().replace(b"\r\n", b"\n").split(b"\n")
    lines[10] = str(level).encode()
    lines[16] = lines[17] = folder.encode() + b"/"
    return b"\r\n".join(lines[:19]) + b"\r\n"


# The menu shows a board's settings; the other scenes switch the gate off
# (an empty real password), so no time of day asks for a password.
SETTINGS = (b"800\r\n2300\r\n10\r\n0\r\nBRIM\r\nHOLT\r\n"
            b"The sysop must be asleep. Leave a message instead!\r\n")
OPEN_GATE = SETTINGS.replace(b"BRIM", b"")


def run_scene(door, keys, level=20, until=None, settings=OPEN_GATE):
    """The door's output for `keys`, on a scratch folder of its own. With
    `until`, the output is cut just after that many paging markers, and
    the door is then stopped by a key; otherwise the end of the keys is
    the caller hanging up."""
    with tempfile.TemporaryDirectory(prefix="parlix-pictures-") as folder:
        with open(os.path.join(folder, "chain.txt"), "wb") as f:
            f.write(drop_file(folder, level))
        with open(os.path.join(folder, "PARLIX.DAT"), "wb") as f:
            f.write(settings)
        env = dict(os.environ, PARLIX_SPEAKER="none")
        env.pop("PARLIX_NOTIFY", None)
        proc = subprocess.Popen([door, "chain.txt"], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        proc.stdin.write(keys)
        proc.stdin.flush()
        if until is None:
            proc.stdin.close()
            out = proc.stdout.read()
        else:
            out = b""
            deadline = time.monotonic() + 30
            while out.count(b"<==>") < until and time.monotonic() < deadline:
                if select.select([proc.stdout], [], [], 1)[0]:
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    out += chunk
            proc.stdin.write(b"x")
            proc.stdin.close()
            out += proc.stdout.read()
            if out.count(b"<==>") < until:
                raise SystemExit("the door stopped before %d markers: %r" % (until, out[-200:]))
            cut = 0
            for _ in range(until):
                cut = out.index(b"<==>", cut) + 4
            out = out[:cut]
        proc.stdout.close()
        proc.wait(timeout=30)
        return out


def editor_keyword(door):
    """The keyword the door was built with, from its build folder."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    import door as tests  # noqa: E402
    settings = tests.build_settings(os.path.join(os.path.dirname(os.path.abspath(door)), "generated",
                                                 "build_settings.env"))
    return settings["PARLIX_EDITOR_KEYWORD"].encode()


def diagram(path):
    """The bytes that draw a diagram's source: lines starting with "#" are
    left out; "*" turns bright text on or off and is drawn as a space, and
    "_" in bright text is a space too, so each line keeps its columns."""
    out = b""
    with open(path, "rb") as f:
        for line in f.read().decode("ascii").split("\n"):
            if line.startswith("#"):
                continue
            bright = False
            for ch in line:
                if ch == "*":
                    bright = not bright
                    out += b" " + (b"\x1b[1;33m" if bright else b"\x1b[0m")
                elif ch == "_" and bright:
                    out += b" "
                else:
                    out += ch.encode()
            out += b"\r\n"
    return out.rstrip(b"\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--door", default=os.environ.get("PARLIX", os.path.join(ROOT, "build", "parlix")))
    parser.add_argument("--out", default=os.path.join(HERE, "pictures"))
    args = parser.parse_args()
    args.door = os.path.abspath(args.door)
    if not os.access(args.door, os.X_OK):
        sys.exit("no door at %s: build it first (cmake -S . -B build && cmake --build build)" % args.door)
    os.makedirs(args.out, exist_ok=True)

    reason = b"Can we talk about the new file areas?"
    scenes = [
        ("banner.png", run_scene(args.door, reason), True),
        ("paging.png", run_scene(args.door, reason + b"\ry\r", until=6), False),
        ("settings.png", run_scene(args.door, editor_keyword(args.door) + b"\r", level=255,
                                   settings=SETTINGS), True),
        ("page-flow.png", diagram(os.path.join(HERE, "pictures", "page-flow.txt")), False),
    ]
    for name, output, cursor in scenes:
        screen = Screen(max(ROWS, output.count(b"\n") + 1))
        screen.feed(output)
        picture = draw(screen, cursor)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(picture)
        print("%s: %d bytes" % (os.path.join(args.out, name), len(picture)))


if __name__ == "__main__":
    main()
