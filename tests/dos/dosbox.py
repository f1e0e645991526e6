"""Runs DOS programs in DOSBox without a window, for the end-to-end tests of
PARLIX.COM: a host folder is mounted as C:, a batch file runs there, and
DOSBox exits when it ends. Every start is bounded by a time-out and killed
past it, so a program that hangs in DOS cannot hang the tests."""

import os
import shutil
import subprocess
import tempfile

from door import faked_clock  # tests/e2e, on the path of every user of this module

DOSBOX = shutil.which("dosbox")

# One DOSBox start costs about 0.7 s; the rest is the programs' own time.
_CONFIG = """\
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=auto
cycles=max
[mixer]
nosound={nosound}
rate=32000
blocksize=1024
[speaker]
pcspeaker={pcspeaker}
pcrate=32000
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[serial]
serial1=disabled
serial2=disabled
[dos]
keyboardlayout=none
[autoexec]
mount c "{drive}"
c:
call RUN.BAT
exit
"""

# The exit status reaches a batch file only through IF ERRORLEVEL n (true for
# a status of n or more); climbing all 256 leaves EL exact. A redirection on
# an IF line would be carried out even when the test fails, so the status is
# written on a line of its own.
_STATUS_BATCH = "".join("IF ERRORLEVEL %d SET EL=%d\r\n" % (n, n) for n in range(256)) + \
    "ECHO %EL%>%1\r\n"


def available():
    return DOSBOX is not None


def faketime_available():
    return shutil.which("faketime") is not None


class Drive:
    """A host folder that DOSBox mounts as C:. Files that DOS creates appear
    there with upper-case names."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="parlix-dos-")
        self.dir = os.path.join(self._tmp.name, "c")
        os.mkdir(self.dir)
        self.home = os.path.join(self._tmp.name, "home")
        os.mkdir(self.home)
        self.lines = []
        self.write("EL.BAT", _STATUS_BATCH.encode())

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, data, folder=None):
        where = self.dir if folder is None else self.path(folder)
        os.makedirs(where, exist_ok=True)
        with open(os.path.join(where, name), "wb") as f:
            f.write(data)

    def read(self, name, folder=None):
        with open(self.path(name) if folder is None else self.path(folder, name), "rb") as f:
            return f.read()

    def install(self, program):
        """Copies a DOS program from the host into C:\\."""
        shutil.copy(program, self.path(os.path.basename(program)))

    def batch(self, *lines):
        """Adds lines to the batch file that DOSBox runs."""
        self.lines.extend(lines)

    def run_in(self, folder, *commands, status="EL.TXT"):
        """Adds the batch lines that run `commands` in C:\\<folder> and leave
        the last one's exit status in the file `status` there."""
        self.batch("CD \\" + folder, *commands)
        self.batch("CALL C:\\EL.BAT " + status, "CD \\")

    def start(self, clock=None, audio=None, timeout=120):
        """Runs the batch file in one DOSBox start. `clock` ("YYYY-MM-DD
        HH:MM:SS") sets the time of day that DOS reports, through libfaketime;
        `audio` records the emulated speaker into that file (raw signed 16-bit
        little-endian stereo at 32 kHz). Returns DOSBox's log."""
        self.write("RUN.BAT", ("@ECHO OFF\r\n" + "\r\n".join(self.lines) + "\r\n").encode())
        config = os.path.join(self._tmp.name, "dosbox.conf")
        with open(config, "w") as f:
            f.write(_CONFIG.format(drive=self.dir,
                                   nosound="false" if audio else "true",
                                   pcspeaker="true" if audio else "false"))
        env = dict(os.environ)
        env.update(SDL_VIDEODRIVER="dummy", HOME=self.home)
        if audio:
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio, SDL_DISKAUDIODELAY="32")
        else:
            env["SDL_AUDIODRIVER"] = "dummy"
        command = [DOSBOX, "-conf", config, "-noconsole"]
        if clock:
            # DOSBox takes the time of day from the host when it starts; the
            # monotonic clock that paces its emulation is left alone.
            env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
            command = list(faked_clock("@" + clock)) + command
        try:
            proc = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            raise AssertionError("DOSBox did not finish within %d s; its log:\n%s"
                                 % (timeout, (e.output or b"").decode(errors="replace")))
        return proc.stdout.decode(errors="replace")

    def status(self, folder, name="EL.TXT"):
        """An exit status that the batch file recorded in C:\\<folder>."""
        text = self.read(name, folder).strip()
        return int(text) if text.isdigit() else None

    def cleanup(self):
        self._tmp.cleanup()
