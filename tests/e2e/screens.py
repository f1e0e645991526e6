"""The exact bytes of the door's screens, for the end-to-end tests: the
fixed texts from tests/data/screens.txt, with the build's settings."""

import os
import re

import door

# The settings of the build under test.
KEYWORD = door.BUILD["PARLIX_EDITOR_KEYWORD"].encode()
REAL_PASSWORD = door.BUILD["PARLIX_REAL_PASSWORD"].encode()
FAKE_PASSWORD = door.BUILD["PARLIX_FAKE_PASSWORD"].encode()
VERSION = door.BUILD["PARLIX_VERSION"].encode()

_ESCAPE = re.compile(rb'\\(x[0-9A-Fa-f]{2}|.)')
_ESCAPES = {b"r": b"\r", b"n": b"\n", b"\\": b"\\", b'"': b'"'}


def _unescape(match):
    code = match.group(1)
    if code[:1] == b"x":
        return bytes([int(code[1:], 16)])
    if code not in _ESCAPES:
        raise ValueError("screens.txt: unknown escape \\" + code.decode())
    return _ESCAPES[code]


def load(path):
    """{NAME: bytes} of a file laid out as tests/data/screens.txt."""
    texts = {}
    name = None
    with open(path, "rb") as f:
        for number, line in enumerate(f.read().split(b"\n"), 1):
            stripped = line.strip()
            if not stripped or stripped.startswith(b"#"):
                name = None
                continue
            if line[:1] in b" \t" and name is not None:
                piece = stripped
            else:
                head, _, piece = line.partition(b"=")
                name = head.strip().decode()
                if name in texts:
                    raise ValueError("%s:%d: %s twice" % (path, number, name))
                texts[name] = b""
                piece = piece.strip()
            if len(piece) < 2 or piece[:1] != b'"' or piece[-1:] != b'"':
                raise ValueError("%s:%d: a quoted text expected" % (path, number))
            texts[name] += _ESCAPE.sub(_unescape, piece[1:-1])
    return texts


TEXTS = load(os.path.join(door.DATA, "screens.txt"))


def fill(name, /, **values):
    """The text `name` with its {word}s replaced by `values` (bytes)."""
    return re.sub(rb"\{([a-z]+)\}", lambda m: values[m.group(1).decode()], TEXTS[name])


WHITE = TEXTS["WHITE"]
BLUE = TEXTS["BLUE"]
MAGENTA = TEXTS["MAGENTA"]
CYAN = TEXTS["CYAN"]
BANNER_COLOUR = fill("BANNER_COLOUR", version=VERSION)
BANNER_PLAIN = fill("BANNER_PLAIN", version=VERSION)
CONFIRM_COLOUR = TEXTS["CONFIRM_COLOUR"]
CONFIRM_PLAIN = TEXTS["CONFIRM_PLAIN"]
ABORTED = fill("ABORTED", version=VERSION)
DEFAULT_MESSAGE = TEXTS["DEFAULT_MESSAGE"]
MARKER = TEXTS["MARKER"]
NO_ANSWER = fill("NO_ANSWER_COLOUR", message=DEFAULT_MESSAGE)
ASK_PASSWORD = TEXTS["ASK_PASSWORD"]
WRONG_PASSWORD = TEXTS["WRONG_PASSWORD_COLOUR"]
NOT_FOUND = TEXTS["NOT_FOUND"]
MENU_PROMPT = TEXTS["MENU_PROMPT"]
CANT_LOG = TEXTS["CANT_LOG"]
NOT_SAVED = TEXTS["NOT_SAVED"]

# A run whose PARLIX.DAT is there but cannot be read, in colour.
NOT_READ = TEXTS["NOT_READ"] + WHITE


def refused(start, end):
    """The gate's refusal of the window from `start` to `end`, in colour."""
    return fill("REFUSED_COLOUR", start=str(start).encode(), end=str(end).encode())


def paging_colour(alias, name, reason):
    return fill("PAGING_COLOUR", alias=alias, name=name, reason=reason)


def paging_plain(alias, name, reason):
    return fill("PAGING_PLAIN", alias=alias, name=name, reason=reason)


def log_line(reason):
    return fill("LOG_LINE", reason=reason)


def settings(start=0, end=0, level=0, always=0, real=REAL_PASSWORD, fake=FAKE_PASSWORD, message=DEFAULT_MESSAGE):
    """PARLIX.DAT as the door writes it."""
    return fill("SETTINGS", start=str(start).encode(), end=str(end).encode(), level=str(level).encode(),
                always=str(always).encode(), real=real, fake=fake, message=message)


# What a first run writes.
FIRST_RUN_SETTINGS = settings()

# The gate switched off: an empty real password.
OPEN_GATE = settings(real=b"")
