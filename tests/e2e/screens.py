"""The exact bytes of the door's screens, for the end-to-end tests."""

import os

# The settings of the build under test, handed over by CTest; the defaults
# are those of a build configured without any.
KEYWORD = os.environ.get("PARLIX_TEST_KEYWORD", "VRELK").encode()
REAL_PASSWORD = os.environ.get("PARLIX_TEST_REAL_PASSWORD", "BRIM").encode()
FAKE_PASSWORD = os.environ.get("PARLIX_TEST_FAKE_PASSWORD", "HOLT").encode()
VERSION = os.environ.get("PARLIX_TEST_VERSION", "3.01").encode()

WHITE = b"\x1b[1;37m"

BANNER_COLOUR = (
    b"\x1b[0;31m\x1b[1m\r\nParlix Request Version " + VERSION + b"\r\n\r\n"
    b"\x1b[1;33m\x1b[1mMade by the Parlix Request developers; free for any board.\r\n"
    b"Credits:\r\n"
    b"\x1b[0;32m\r\n   Design and code: the Parlix team\r\n"
    b"   Testing: the sysops who page with it\r\n\r\n"
    b"\x1b[0;34m\x1b[1mPlease give a reason for this chat.\r\n\x1b[0;36m\x1b[1m")

BANNER_PLAIN = (
    b"\r\nParlix Request Version " + VERSION + b"\r\n\r\n"
    b"Made by the Parlix Request developers; free for any board.\r\n"
    b"Credits:\r\n"
    b"\r\n   Design and code: the Parlix team\r\n"
    b"   Testing: the sysops who page with it\r\n\r\n"
    b"Please give a reason for this chat.\r\n")

CONFIRM_COLOUR = b"\x1b[1;33m\x1b[1m\r\nThe System is about to page the Sysop.  Continue:  [Y/N]\r\nCONT: "
CONFIRM_PLAIN = b"\r\nThe System is about to page the Sysop.  Continue:  [Y/N]\r\nCONT: "
ABORTED = b"\r\nParlix Version " + VERSION + b" Aborted.\r\n\r\n"
DEFAULT_MESSAGE = b"If the sysop doesn't answer now, he's not going to..."


def paging_colour(alias, name, reason):
    return (b"\x1b[2J\x1b[1;33m\x1b[1mUser Paging:\r\n\x1b[0;32m\x1b[1m" + alias + b" (" + name +
            b")\r\n\r\n\r\n\x1b[1;33m\x1b[1mReason for chat:\r\n\x1b[0;32m\x1b[1m" + reason +
            b"\r\n\r\n\x1b[0;34m\x1b[1m")


def paging_plain(alias, name, reason):
    return (b"User Paging:\r\n" + alias + b" (" + name + b")\r\n\r\n\r\nReason for chat:\r\n" +
            reason + b"\r\n\r\n")


def log_line(reason):
    return b"\x1b[1;31m   RE: " + reason + b"\x1b[0;37;40m\r\n"


def settings(start=0, end=0, level=0, always=0, real=b"BRIM", fake=b"HOLT", message=DEFAULT_MESSAGE):
    """PARLIX.DAT as the door writes it."""
    lines = [str(start).encode(), str(end).encode(), str(level).encode(), str(always).encode(),
             real, fake, message]
    return b"".join(line + b"\r\n" for line in lines)


# What a first run writes.
FIRST_RUN_SETTINGS = settings(real=REAL_PASSWORD, fake=FAKE_PASSWORD)

# A run whose PARLIX.DAT is there but cannot be read, in colour.
NOT_READ = b"PARLIX.DAT could not be read!\r\nNotify the Sysop Immediatly!\r\n" + WHITE

# The gate switched off: an empty real password.
OPEN_GATE = settings(real=b"")
