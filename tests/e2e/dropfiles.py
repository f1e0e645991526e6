"""Drop files of the layouts other than CHAIN.TXT, with the lines hosts
really write, for the end-to-end and DOS tests (door.drop_file writes
CHAIN.TXT). Each builder takes the values the door reads and returns the
text, lines joined by `eol`."""


def join(lines, eol="\r\n"):
    return "".join(line + eol for line in lines)


def door32(real_name="John Public", alias="Lone Wolf", level=20, emulation=1, node=3, eol="\r\n"):
    return join(["2", "5", "38400", "Board 1.0", "7", real_name, alias, str(level), "60", str(emulation),
                 str(node)], eol)


def door_sys(real_name="Nora Example", alias="Night Owl", level=20, graphics="GR", node=4,
             folder="C:\\BBS\\", lines=52, eol="\r\n"):
    """All 52 lines, or the first `lines` of them (some hosts write 31)."""
    text = ["COM1:", "38400", "8", str(node), "38400", "Y", "N", "Y", "Y", real_name, "Lakeside",
            "555 0100", "555 0100", "SECRET", str(level), "12", "01/01/99", "3600", "60", graphics, "24",
            "N", "1,2,3", "1", "01/01/99", "7", "Z", "0", "0", "0", "0", "01/01/80", folder, folder,
            "Sam Sysop", alias, "00:00", "Y", "N", "Y", "7", "0", "01/01/99", "12:00", "12:00",
            "9999", "0", "0", "0", "", "0", "0"]
    return join(text[:lines], eol)


def dorinfo(first="MARY", last="SMITH", level=20, graphics=1, eol="\r\n"):
    return join(["Lakeside Board", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", first, last,
                 "LAKESIDE", str(graphics), str(level), "60", "-1"], eol)
