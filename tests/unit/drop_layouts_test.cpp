// The layouts besides CHAIN.TXT: the layout chosen by the file's name, the
// values read from each as the hosts' writers lay them out, and what of
// them reaches a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build_settings.h"
#include "dropfile/dropfile.h"
#include "fixture.h"

using fixture::join;

namespace {

// The table shows how drop_format decides: it looks at the last part of the path, ignores letter
// case and wants the whole name to match. "C:DOOR.SYS" counts because a drive's colon ends the
// folder part, as a slash or backslash does, while "door.sys/chain.txt" is a CHAIN.TXT because the
// folder's name has no say. A name that merely resembles a known one, such as "mydoor.sys" or
// "door32.sys.bak", falls back to DROP_CHAIN, and so does an empty path.
TEST(DropLayouts, ChosenByTheFilesOwnName) {
    struct {
        const char* path;
        // PCBOARD.SYS, EXITINFO.BBS and USERS.SYS share DROP_BINARY. They are recognised so that
        // their bytes are not taken for CHAIN.TXT lines, and ValuesOfEachLayout expects nothing to
        // be read from that format.
        int16_t format;
    } cases[] = {
        {"door32.sys", DROP_DOOR32},
        {"DOOR32.SYS", DROP_DOOR32},
        {"/bbs/node1/Door32.Sys", DROP_DOOR32},
        {"C:\\BBS\\NODE1\\DOOR.SYS", DROP_DOOR_SYS},
        {"C:DOOR.SYS", DROP_DOOR_SYS},
        {"door.sys", DROP_DOOR_SYS},
        {"DORINFO1.DEF", DROP_DORINFO},
        {"/bbs/dorinfo3.def", DROP_DORINFO},
        {"DORINFO.DEF", DROP_DORINFO},
        {"chain.txt", DROP_CHAIN},
        {"door32.sys.bak", DROP_CHAIN},
        {"door32.txt", DROP_CHAIN},
        {"mydoor.sys", DROP_CHAIN},
        {"dorinfo1.txt", DROP_CHAIN},
        {"door.sys/chain.txt", DROP_CHAIN},
        {"", DROP_CHAIN},
        {"SFDOORS.DAT", DROP_SFDOORS},
        {"/sbbs/node3/sfdoors.dat", DROP_SFDOORS},
        {"CallInfo.BBS", DROP_CALLINFO},
        {"TRIBBS.SYS", DROP_TRIBBS},
        {"doorfile.sr", DROP_DOORFILE},
        {"C:\\UTIDOOR.TXT", DROP_UTIDOOR},
        {"PCBOARD.SYS", DROP_BINARY},
        {"exitinfo.bbs", DROP_BINARY},
        {"C:USERS.SYS", DROP_BINARY},
        {"pcboard.sys.txt", DROP_CHAIN},
        {"sfdoors.txt", DROP_CHAIN},
        {"XTRN.DAT", DROP_XTRN},
        {"/sbbs/node1/xtrn.dat", DROP_XTRN},
        {"xtrn.dat.bak", DROP_CHAIN},
    };
    for (auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells which path
        // failed.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(drop_format(c.path), c.format);
    }
}

// Twenty characters over the 80 that a name field keeps; rows that feed it in expect NAME_80 back.
const std::string LONG_NAME(100, 'n');
const std::string NAME_80(80, 'n');
const std::string LONG_FOLDER = "C:\\" + std::string(1000, 'F') + "\\";

// One row for the parser alone: the bytes, the layout to read them as, and what must stand in
// drop_info afterwards. The format is given outright, so these rows do not depend on drop_format.
struct layout_case {
    const char* name;
    int16_t format;
    std::string text;
    // A missing alias is not treated alike everywhere: an empty or absent one in DOOR.SYS gives
    // the real name, while a DOOR32.SYS cut after its sixth line leaves the alias empty.
    std::string alias;
    // Layouts with a single name give it as both alias and real name. XTRN.DAT does the same when
    // its real name is empty, cut off or past the reading limit.
    std::string real_name;
    // The level keeps its low 16 bits where the node number does not: the row with 65791 expects
    // 65791 - 65536 = 255, and "-1" stays -1. A layout without a level gives 0.
    int16_t level;
    // 1 or 0, whatever the layout's own notation. In the rows, DOOR32.SYS emulations 1, 3 and 4
    // give 1 and the word "ANSI" gives 0; DOOR.SYS takes GR in either case and RIP, but not GRX,
    // NG or 7E; DOORFILE.SR's -1 counts as no colour.
    int16_t ansi;
    // 1 when the file held a usable node number. It goes with the next field: a row with 0 here
    // also expects node 0, so a refused number leaves nothing behind.
    int16_t node_named;
    // Sixteen bits, so 65535 is the highest node. Were the text simply narrowed, 70000 would turn
    // into node 4464 and 65536 into 0; the rows want such numbers refused, not wrapped.
    uint16_t node;
};

// Cuts a full file down to its first `count` lines, as a host that writes fewer would leave it.
// The list is taken by value, so a caller can go on using its own full copy. A count above the
// list's length would add empty lines instead of cutting.
std::vector<std::string> short_of(std::vector<std::string> lines, size_t count) {
    lines.resize(count);
    return lines;
}

// A board's list of `count` programs, each name `width` characters long.
std::vector<std::string> programs(size_t count, size_t width = 30) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; i++) {
        std::string name = "Door " + std::to_string(i) + " ";
        // The width must be at least the length of the numbered name. "Door 1999 " is 10
        // characters, so a width of 40 adds 30 x's; with a width below 10 the unsigned subtraction
        // would wrap and the string could not be built.
        names.push_back(name + std::string(width - name.size(), 'x'));
    }
    return names;
}

// XTRN.DAT with the real name past the first 64 KiB: 2000 programs of 40.
const std::vector<std::string> MANY_PROGRAMS = programs(2000, 40);

// Two rules for doubled names show up in these rows. An alias of exactly 8 characters that equals
// the start of a longer real name is taken as a cut handle and replaced by that name: "Night Ow"
// becomes "Night Owl", but "John" for "John Public" and "NIGHT OW" stay. DORINFO joins its two
// name lines with a space unless they are identical, case included, in which event the name is
// used once.
TEST(DropLayouts, ValuesOfEachLayout) {
    using namespace fixture;
    const layout_case cases[] = {
        {"door32, CR LF", DROP_DOOR32, join(door32("John Public", "Lone Wolf", "20", "1")), "Lone Wolf",
         "John Public", 20, 1, 1, 3},
        {"door32, LF, ASCII", DROP_DOOR32, join(door32("John Public", "Lone Wolf", "20", "0", "12"), "\n"),
         "Lone Wolf", "John Public", 20, 0, 1, 12},
        {"door32, CR only, RIP", DROP_DOOR32, join(door32("John Public", "Lone Wolf", "255", "3"), "\r"),
         "Lone Wolf", "John Public", 255, 1, 1, 3},
        {"door32, a word for the emulation reads as 0", DROP_DOOR32,
         join(door32("John Public", "Lone Wolf", " 20", "ANSI")), "Lone Wolf", "John Public", 20, 0, 1, 3},
        {"door32, odd level and long names", DROP_DOOR32, join(door32(LONG_NAME, LONG_NAME, "65791", "4")),
         NAME_80, NAME_80, 255, 1, 1, 3},
        {"door32, six lines", DROP_DOOR32, join(short_of(door32("John Public", "Lone Wolf", "20", "1"), 6)), "",
         "John Public", 0, 0, 0, 0},
        {"door32, no line end at the end", DROP_DOOR32,
         "2\r\n5\r\n38400\r\nB\r\n7\r\nJo\r\nLW\r\n20\r\n60\r\n1\r\n9", "LW", "Jo", 20, 1, 1, 9},
        {"door.sys, CR LF", DROP_DOOR_SYS, join(door_sys("Nora Example", "Night Owl", "20", "GR")), "Night Owl",
         "Nora Example", 20, 1, 1, 4},
        {"door.sys, LF, no graphics", DROP_DOOR_SYS, join(door_sys("Nora Example", "Night Owl", "30", "NG"), "\n"),
         "Night Owl", "Nora Example", 30, 0, 1, 4},
        {"door.sys, RIP", DROP_DOOR_SYS, join(door_sys("Nora Example", "Night Owl", "20", "RIP", "2")),
         "Night Owl", "Nora Example", 20, 1, 1, 2},
        {"door.sys, 7-bit", DROP_DOOR_SYS, join(door_sys("Nora Example", "Night Owl", "20", "7E")), "Night Owl",
         "Nora Example", 20, 0, 1, 4},
        {"door.sys, lower-case gr", DROP_DOOR_SYS, join(door_sys("Nora Example", "Night Owl", "20", "gr")),
         "Night Owl", "Nora Example", 20, 1, 1, 4},
        {"door.sys, GR with more after it", DROP_DOOR_SYS, join(door_sys("Nora Example", "", "20", "GRX")),
         "Nora Example", "Nora Example", 20, 0, 1, 4},
        {"door.sys, no alias", DROP_DOOR_SYS, join(door_sys("Nora Example", "", "20", "GR")), "Nora Example",
         "Nora Example", 20, 1, 1, 4},
        {"door.sys, 31 lines", DROP_DOOR_SYS, join(short_of(door_sys("Nora Example", "Owl", "20", "GR"), 31)),
         "Nora Example", "Nora Example", 20, 1, 1, 4},
        {"door.sys, folders of 1000 characters", DROP_DOOR_SYS,
         join(door_sys("Nora Example", "Night Owl", "20", "GR", "4", LONG_FOLDER)), "Night Owl", "Nora Example",
         20, 1, 1, 4},
        {"door.sys, long names", DROP_DOOR_SYS, join(door_sys(LONG_NAME, "", "-1", "GR")), NAME_80, NAME_80, -1, 1,
         1, 4},
        {"dorinfo, CR LF", DROP_DORINFO, join(dorinfo("MARY", "SMITH", "20", "1")), "MARY SMITH", "MARY SMITH", 20,
         1, 0, 0},
        {"dorinfo, LF, ASCII", DROP_DORINFO, join(dorinfo("MARY", "SMITH", "10", "0"), "\n"), "MARY SMITH",
         "MARY SMITH", 10, 0, 0, 0},
        {"dorinfo, no last name", DROP_DORINFO, join(dorinfo("SYSOP", "", "255", "3")), "SYSOP", "SYSOP", 255, 1,
         0, 0},
        {"dorinfo, names cut to 80", DROP_DORINFO, join(dorinfo(std::string(79, 'f'), "SMITH", "20", "2")),
         std::string(79, 'f') + " ", std::string(79, 'f') + " ", 20, 1, 0, 0},
        {"dorinfo, first name of 80", DROP_DORINFO, join(dorinfo(NAME_80, "SMITH", "20", "2")), NAME_80, NAME_80,
         20, 1, 0, 0},
        {"dorinfo, names beyond ASCII", DROP_DORINFO, join(dorinfo("J\xc3\x96RG", "M\xc3\x9cLLER", "20", "1")),
         "J\xc3\x96RG M\xc3\x9cLLER", "J\xc3\x96RG M\xc3\x9cLLER", 20, 1, 0, 0},
        {"dorinfo, seven lines", DROP_DORINFO, join(short_of(dorinfo("MARY", "SMITH", "20", "1"), 7)), "MARY",
         "MARY", 0, 0, 0, 0},
        {"empty file", DROP_DOOR_SYS, "", "", "", 0, 0, 0, 0},
        // Node numbers: digits alone, 1 to 65535; nothing wraps.
        {"door32, node 70000", DROP_DOOR32, join(door32("J", "L", "20", "1", "70000")), "L", "J", 20, 1, 0, 0},
        {"door32, node 65535", DROP_DOOR32, join(door32("J", "L", "20", "1", "65535")), "L", "J", 20, 1, 1, 65535},
        {"door32, node 65536", DROP_DOOR32, join(door32("J", "L", "20", "1", "65536")), "L", "J", 20, 1, 0, 0},
        {"door32, node 0", DROP_DOOR32, join(door32("J", "L", "20", "1", "0")), "L", "J", 20, 1, 0, 0},
        {"door32, node -3", DROP_DOOR32, join(door32("J", "L", "20", "1", "-3")), "L", "J", 20, 1, 0, 0},
        {"door32, node 3a", DROP_DOOR32, join(door32("J", "L", "20", "1", "3a")), "L", "J", 20, 1, 0, 0},
        {"door32, node padded", DROP_DOOR32, join(door32("J", "L", "20", "1", " 12\t")), "L", "J", 20, 1, 1, 12},
        {"door.sys, node 99999999", DROP_DOOR_SYS, join(door_sys("N", "O", "20", "GR", "99999999")), "O", "N", 20,
         1, 0, 0},
        // The most common Linux host: its name on line 10, its 8-character
        // chat handle on line 36.
        {"door.sys, the cut handle", DROP_DOOR_SYS, join(door_sys("Night Owl", "Night Ow", "20", "GR"), "\n"),
         "Night Owl", "Night Owl", 20, 1, 1, 4},
        {"door.sys, a handle of 8 that is the whole name", DROP_DOOR_SYS,
         join(door_sys("Nightowl", "Nightowl", "20", "GR")), "Nightowl", "Nightowl", 20, 1, 1, 4},
        {"door.sys, a handle of 8 that starts no name", DROP_DOOR_SYS,
         join(door_sys("Ann Example", "Night Ow", "20", "GR")), "Night Ow", "Ann Example", 20, 1, 1, 4},
        {"door.sys, an alias that merely starts the name", DROP_DOOR_SYS,
         join(door_sys("John Public", "John", "20", "GR")), "John", "John Public", 20, 1, 1, 4},
        {"door.sys, a handle of 8 in another letter case", DROP_DOOR_SYS,
         join(door_sys("Night Owl", "NIGHT OW", "20", "GR")), "NIGHT OW", "Night Owl", 20, 1, 1, 4},
        // DORINFO hosts that write one word, or the whole alias, on both lines.
        {"dorinfo, the first word twice", DROP_DORINFO, join(dorinfo("NIGHT", "NIGHT", "20", "1"), "\n"), "NIGHT",
         "NIGHT", 20, 1, 0, 0},
        {"dorinfo, the alias twice", DROP_DORINFO, join(dorinfo("Night Owl", "Night Owl", "20", "1")), "Night Owl",
         "Night Owl", 20, 1, 0, 0},
        {"dorinfo, alike but for case", DROP_DORINFO, join(dorinfo("Night", "NIGHT", "20", "1")), "Night NIGHT",
         "Night NIGHT", 20, 1, 0, 0},
        {"sfdoors, CR LF", DROP_SFDOORS, join(sfdoors("Night Owl", "TRUE", "90", "3")), "Night Owl", "Night Owl",
         90, 1, 1, 3},
        {"sfdoors, LF, false", DROP_SFDOORS, join(sfdoors("Night Owl", "FALSE", "10", "12"), "\n"), "Night Owl",
         "Night Owl", 10, 0, 1, 12},
        {"sfdoors, lower-case true", DROP_SFDOORS, join(sfdoors("Night Owl", "true", "90", "3")), "Night Owl",
         "Night Owl", 90, 1, 1, 3},
        {"sfdoors, a number is no word", DROP_SFDOORS, join(sfdoors("Night Owl", "1", "90", "3")), "Night Owl",
         "Night Owl", 90, 0, 1, 3},
        {"callinfo, CR LF", DROP_CALLINFO, join(callinfo("Night Owl", "90", "COLOR", "3")), "Night Owl",
         "Night Owl", 90, 1, 1, 3},
        {"callinfo, LF, mono", DROP_CALLINFO, join(callinfo("NIGHT OWL", "30", "MONO", "7"), "\n"), "NIGHT OWL",
         "NIGHT OWL", 30, 0, 1, 7},
        {"callinfo, long name", DROP_CALLINFO, join(callinfo(LONG_NAME, "30", "color", "7")), NAME_80, NAME_80, 30,
         1, 1, 7},
        {"tribbs, CR LF", DROP_TRIBBS, join(tribbs("Ann Example", "Night Owl", "90", "Y", "3")), "Night Owl",
         "Ann Example", 90, 1, 1, 3},
        {"tribbs, LF, no alias, no ANSI", DROP_TRIBBS, join(tribbs("Ann Example", "", "90", "N", "3"), "\n"),
         "Ann Example", "Ann Example", 90, 0, 1, 3},
        {"tribbs, lower-case y", DROP_TRIBBS, join(tribbs("Ann Example", "Owl", "90", "y", "3")), "Owl",
         "Ann Example", 90, 1, 1, 3},
        {"doorfile, CR LF", DROP_DOORFILE, join(doorfile("Night Owl", "1", "Ann Example")), "Night Owl",
         "Ann Example", 0, 1, 0, 0},
        {"doorfile, a trailing space", DROP_DOORFILE, join(doorfile("Night Owl", "1 ", "Ann Example"), "\n"),
         "Night Owl", "Ann Example", 0, 1, 0, 0},
        {"doorfile, unknown", DROP_DOORFILE, join(doorfile("Night Owl", "-1", "Night Owl")), "Night Owl",
         "Night Owl", 0, 0, 0, 0},
        {"doorfile, plain", DROP_DOORFILE, join(doorfile("Night Owl", "0", "Night Owl")), "Night Owl", "Night Owl",
         0, 0, 0, 0},
        {"utidoor, CR LF", DROP_UTIDOOR, join(utidoor("NIGHT OWL")), "NIGHT OWL", "NIGHT OWL", 0, 0, 0, 0},
        {"utidoor, LF", DROP_UTIDOOR, join(utidoor("NIGHT OWL"), "\n"), "NIGHT OWL", "NIGHT OWL", 0, 0, 0, 0},
        {"binary, nothing read", DROP_BINARY, join(door32("SECRET", "SECRET", "20", "1")), "", "", 0, 0, 0, 0},
        // TRIBBS.SYS of the most common Linux host: its chat handle on line 19.
        {"tribbs, the cut handle", DROP_TRIBBS, join(tribbs("Night Owl", "Night Ow", "90", "Y", "3"), "\n"),
         "Night Owl", "Night Owl", 90, 1, 1, 3},
        {"tribbs, set to real names: the handle as it is", DROP_TRIBBS,
         join(tribbs("Ann Example", "Night Ow", "90", "Y", "3"), "\n"), "Night Ow", "Ann Example", 90, 1, 1, 3},
        // XTRN.DAT: the real name after the programs, line 44 + their count.
        {"xtrn, CR LF", DROP_XTRN, join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3")), "Night Owl",
         "Ann Example", 50, 1, 1, 3},
        {"xtrn, LF, mono", DROP_XTRN, join(xtrn("Night Owl", "Ann Example", "90", "Mono", "12"), "\n"),
         "Night Owl", "Ann Example", 90, 0, 1, 12},
        {"xtrn, no ANSI", DROP_XTRN, join(xtrn("Night Owl", "Ann Example", "0", "No", "1"), "\n"), "Night Owl",
         "Ann Example", 0, 0, 1, 1},
        {"xtrn, lower-case yes", DROP_XTRN, join(xtrn("Night Owl", "Ann Example", "50", "yes", "3")), "Night Owl",
         "Ann Example", 50, 1, 1, 3},
        {"xtrn, no programs", DROP_XTRN, join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3", {}), "\n"),
         "Night Owl", "Ann Example", 50, 1, 1, 3},
        {"xtrn, 300 programs", DROP_XTRN,
         join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3", programs(300)), "\n"), "Night Owl", "Ann Example",
         50, 1, 1, 3},
        {"xtrn, the real name past the first 64 KiB: the name is both", DROP_XTRN,
         join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3", MANY_PROGRAMS), "\n"), "Night Owl", "Night Owl",
         50, 1, 1, 3},
        {"xtrn, an empty real name: the name is both", DROP_XTRN,
         join(xtrn("Night Owl", "", "50", "Yes", "3"), "\n"), "Night Owl", "Night Owl", 50, 1, 1, 3},
        {"xtrn, cut before the real name", DROP_XTRN,
         join(short_of(xtrn("Night Owl", "Ann Example", "50", "Yes", "3"), 40), "\n"), "Night Owl", "Night Owl",
         50, 1, 1, 3},
        {"xtrn, the real name last, with no line end", DROP_XTRN,
         join(short_of(xtrn("Night Owl", "Ann Example", "50", "Yes", "3"), 46), "\n") + "Ann Example", "Night Owl",
         "Ann Example", 50, 1, 1, 3},
        {"xtrn, a long real name", DROP_XTRN, join(xtrn("Night Owl", LONG_NAME, "50", "Yes", "3", programs(200))),
         "Night Owl", NAME_80, 50, 1, 1, 3},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_info d;
        // Filling the struct with '#' exposes a field the parser forgets to set. Rows that expect
        // an empty string or 0, above all the empty file and the binary format, would pass by luck
        // on zeroed memory.
        memset(&d, '#', sizeof d);
        parse_drop_file(c.text.data(), c.text.size(), &d, c.format);
        // The format is recorded even when the text is empty, so a later step can tell which
        // layout was meant.
        EXPECT_EQ(d.format, c.format);
        // Building a string from the field reads up to its NUL, so this also checks that the
        // parser ends a name it has cut at 80 characters.
        EXPECT_EQ(std::string(d.alias), c.alias);
        EXPECT_EQ(std::string(d.real_name), c.real_name);
        EXPECT_EQ(d.security_level, c.level);
        EXPECT_EQ(d.ansi, c.ansi);
        EXPECT_EQ(d.node_named, c.node_named);
        EXPECT_EQ(d.node, c.node);
        // No folder in these layouts: the current one, and the log in it.
        EXPECT_STREQ(d.data_dir, "");
        // The log path is a bare file name, since no folder goes in front of it.
        EXPECT_STREQ(d.sysop_log_path, "PARLIX.LOG");
        EXPECT_EQ(d.data_dir_too_long, 0);
        EXPECT_EQ(d.log_path_too_long, 0);
    }
}

// DOOR32.SYS line 4, the host's name and version, which tells whether its
// socket carries telnet; no other layout has it.
TEST(DropLayouts, TheHostDoor32Names) {
    using namespace fixture;
    std::vector<std::string> door32_lines = door32("John Public", "Lone Wolf", "20", "1");
    door32_lines[3] = "Synchronet BBS for Linux  Version 3.22a";
    std::vector<std::string> long_host = door32_lines;
    long_host[3] = LONG_NAME;
    // The last row hands the same DOOR32.SYS lines over as DROP_BINARY and expects no host, which
    // shows that the format decides and not what the lines look like. The three-line row stops
    // just short of the host's line.
    const struct {
        const char* name;
        int16_t format;
        std::string text;
        std::string host;
    } cases[] = {
        {"door32", DROP_DOOR32, join(door32_lines, "\n"), "Synchronet BBS for Linux  Version 3.22a"},
        {"door32, cut to 80", DROP_DOOR32, join(long_host), NAME_80},
        {"door32, three lines", DROP_DOOR32, join(short_of(door32_lines, 3)), ""},
        {"door.sys", DROP_DOOR_SYS, join(door_sys("Nora Example", "Night Owl", "20", "GR")), ""},
        {"chain.txt", DROP_CHAIN, drop_file(), ""},
        {"binary", DROP_BINARY, join(door32_lines), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drop_info d;
        // The rows that expect an empty host need this: layouts without one must clear the field,
        // not leave it as they found it.
        memset(&d, '#', sizeof d);
        parse_drop_file(c.text.data(), c.text.size(), &d, c.format);
        EXPECT_EQ(std::string(d.host_name), c.host);
    }
}

// The same limit is tried on both ways in, on bytes handed straight to parse_drop_file and on a
// file that load_drop_file reads. Two files are used: one with the alias past 4096 bytes, one with
// it past 2048 but inside the limit.
TEST(DropLayouts, ReadCaps) {
    // DOOR.SYS with its folders is read up to 4096 bytes; past them lines are
    // gone. CHAIN.TXT keeps its 1024.
    using namespace fixture;
    // Each folder is 3 + 2020 + 1 = 2024 characters, so the two lines take 4052 bytes with their
    // CR LF. The 32 lines before them add 178 and the sysop's name 11, which puts the alias at
    // offset 4241, just past the limit.
    std::string far = join(
        door_sys("Nora Example", "Night Owl", "20", "GR", "4", "C:\\" + std::string(2020, 'F') + "\\"));
    // Guards the premise: if the builder's typical values got shorter, the alias could slip inside
    // the limit and the checks below would no longer test it.
    ASSERT_GT(far.find("Night Owl"), 4096u);
    drop_info d;
    parse_drop_file(far.data(), far.size(), &d, DROP_DOOR_SYS);
    EXPECT_STREQ(d.alias, "Nora Example") << "line 36 is past the read";
    EXPECT_EQ(d.security_level, 20);

    scripted::reset();
    std::string near = join(door_sys("Nora Example", "Night Owl", "20", "GR", "4", LONG_FOLDER));
    // Here the alias starts at offset 2201, so a read that stopped at 1024 or 2048 bytes would
    // miss it while one of 4096 finds it.
    ASSERT_GT(near.size(), 2048u);
    scripted::put_file("DOOR.SYS", near);
    // 0 means the file was read. This is an ASSERT because the fields of d mean nothing after a
    // failed load.
    ASSERT_EQ(load_drop_file("DOOR.SYS", &d), 0);
    EXPECT_STREQ(d.alias, "Night Owl");
    scripted::put_file("door.sys", far);
    ASSERT_EQ(load_drop_file("door.sys", &d), 0);
    EXPECT_STREQ(d.alias, "Nora Example");
    // The same bytes named CHAIN.TXT are a CHAIN.TXT cut at 1024.
    scripted::put_file("CHAIN.TXT", near);
    ASSERT_EQ(load_drop_file("CHAIN.TXT", &d), 0);
    EXPECT_EQ(d.format, DROP_CHAIN);
    // The second line of the DOOR.SYS text is its speed, 38400, and that is where CHAIN.TXT has
    // the alias. The odd value proves that the name of the file, not its content, chose the
    // layout.
    EXPECT_STREQ(d.alias, "38400");
}

// Each text is read twice, through load_drop_file and through parse_drop_file, and the two must
// agree on the real name. The name and the level come early in the file, so they must be right
// even when the real name is out of reach.
TEST(DropLayouts, XtrnIsReadOnForItsRealName) {
    // Loaded from a file, the real name past the first read is found as in
    // the bytes, up to 64 KiB; a line that ends exactly there is past it.
    using namespace fixture;
    // The program lists set the sizes. 300 names of 30 with LF are 9300 bytes, and 1500 of 40 with
    // CR LF are 63000, still below 65536 with the other lines added. 2000 of 40 with LF are 82000,
    // so there the real name is lost and the alias takes its place.
    const struct {
        const char* name;
        std::string text;
        const char* real_name;
    } cases[] = {
        {"300 programs", join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3", programs(300)), "\n"),
         "Ann Example"},
        {"1500 programs, CR LF", join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3", programs(1500, 40))),
         "Ann Example"},
        {"2000 programs", join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3", MANY_PROGRAMS), "\n"),
         "Night Owl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure that no row fits in a 4096-byte read; a shorter text would not show whether
        // the loader goes on reading.
        ASSERT_GT(c.text.size(), 4097u);
        scripted::reset();
        scripted::put_file("XTRN.DAT", c.text);
        drop_info loaded, parsed;
        ASSERT_EQ(load_drop_file("XTRN.DAT", &loaded), 0);
        EXPECT_STREQ(loaded.real_name, c.real_name);
        EXPECT_STREQ(loaded.alias, "Night Owl");
        EXPECT_EQ(loaded.security_level, 50);
        parse_drop_file(c.text.data(), c.text.size(), &parsed, DROP_XTRN);
        EXPECT_STREQ(parsed.real_name, c.real_name);
    }
    // The same bytes under another name are no XTRN.DAT: never read as
    // CHAIN.TXT's board and level 25 again.
    std::string text = join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3"));
    drop_info d;
    // The format comes from drop_format here, with a folder and capitals in the path, so this
    // joins the choice of layout to the parsing as a run does.
    parse_drop_file(text.data(), text.size(), &d, drop_format("/sbbs/node1/XTRN.DAT"));
    EXPECT_EQ(d.format, DROP_XTRN);
    EXPECT_EQ(d.security_level, 50);
}

// A node folder of a host that never removes old drop files: which one a
// run reads, by the files' times, and what --check says of the others.
TEST(DropLayouts, AFolderIsReadByItsNewestFile) {
    using namespace fixture;
    // The value itself does not matter, since the ages are subtracted from it and only their
    // differences count. It has to be larger than the greatest age, 86400, because the subtraction
    // is unsigned.
    const uint32_t NOW = 1700000000;
    struct file {
        const char* name;
        uint32_t age;  // seconds before NOW
    };
    const struct {
        const char* name;
        std::vector<file> files;
        const char* read;
        // List these in the order the report gives them, because the search below only moves
        // forward.
        std::vector<std::string> passed;  // what --check says of the others
    } cases[] = {
        {"a CHAIN.TXT sixteen minutes older than DOOR32.SYS",
         {{"chain.txt", 980}, {"door32.sys", 0}},
         "door32.sys",
         {"C:\\NODE1\\chain.txt: passed over: 980 seconds older than the file read\n"}},
        {"written together: the usual order",
         {{"chain.txt", 10}, {"door32.sys", 0}, {"door.sys", 3}},
         "chain.txt",
         {"C:\\NODE1\\door32.sys: passed over: written with the file read, which comes first\n",
          "C:\\NODE1\\door.sys: passed over: written with the file read, which comes first\n"}},
        {"eleven seconds is another call",
         {{"chain.txt", 11}, {"door32.sys", 0}},
         "door32.sys",
         {"C:\\NODE1\\chain.txt: passed over: 11 seconds older than the file read\n"}},
        {"a stale XTRN.DAT beside a new DOOR.SYS",
         {{"XTRN.DAT", 7200}, {"DOOR.SYS", 0}},
         "DOOR.SYS",
         {"C:\\NODE1\\XTRN.DAT: passed over: 7200 seconds older than the file read\n"}},
        {"a new XTRN.DAT beside old ones",
         {{"DOOR.SYS", 86400}, {"sfdoors.dat", 600}, {"xtrn.dat", 0}},
         "xtrn.dat",
         {"C:\\NODE1\\DOOR.SYS: passed over: 86400 seconds older than the file read\n",
          "C:\\NODE1\\sfdoors.dat: passed over: 600 seconds older than the file read\n"}},
        {"another node's DORINFO, newest",
         {{"door32.sys", 3600}, {"DORINFO3.DEF", 0}, {"tribbs.sys", 3599}},
         "DORINFO3.DEF",
         {"C:\\NODE1\\door32.sys: passed over: 3600 seconds older than the file read\n",
          "C:\\NODE1\\tribbs.sys: passed over: 3599 seconds older than the file read\n"}},
        {"one file alone", {{"utidoor.txt", 50000}}, "utidoor.txt", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is played twice, as a real run and as --check, so that the report cannot name
        // one file while the run reads another. The board is built afresh each time, because a run
        // leaves files of its own behind.
        for (bool check : {false, true}) {
            scripted::reset();
            // The path has to exist as a folder, since it is handed to the door in place of a drop
            // file's name.
            scripted::put_folder("C:\\NODE1");
            for (const file& f : c.files) {
                std::string path = std::string("C:\\NODE1\\") + f.name;
                // Each file names itself as the caller.
                std::string text;
                // The text must suit the layout its name selects, or the caller's name would land
                // in the wrong field. XTRN.DAT is the one layout in the table that reaches the
                // default, so a row with a further layout needs its own case here.
                switch (drop_format(f.name)) {
                case DROP_CHAIN:
                    text = fixture::drop_file(20, 1, f.name);
                    break;
                case DROP_DOOR32:
                    text = join(door32("J", f.name, "20", "1"));
                    break;
                case DROP_DOOR_SYS:
                    text = join(door_sys("N", f.name, "20", "GR"));
                    break;
                case DROP_DORINFO:
                    // The last name is left empty so that the joined name is the file's name
                    // alone, with no space after it.
                    text = join(dorinfo(f.name, "", "20", "1"));
                    break;
                case DROP_SFDOORS:
                    text = join(sfdoors(f.name, "TRUE", "20", "1"));
                    break;
                case DROP_TRIBBS:
                    text = join(tribbs("N", f.name, "20", "Y", "1"));
                    break;
                case DROP_UTIDOOR:
                    text = join(utidoor(f.name));
                    break;
                default:
                    text = join(xtrn(f.name, "N", "20", "Yes", "1"));
                    break;
                }
                scripted::put_file(path, text);
                // Sets the time that the choice goes by. The order in which the files are put
                // there plays no part.
                scripted::modified(path, NOW - f.age);
            }
            if (check) {
                scripted::run({"--check", "C:\\NODE1"});
                const std::string& report = scripted::shell_out();
                EXPECT_NE(report.find(std::string("drop file: C:\\NODE1\\") + c.read + "\n"), std::string::npos)
                    << report;
                // The position is carried from one line to the next, so the lines must appear in
                // the listed order. Once a line is missing the position is npos, and the lines
                // after it are reported as missing too.
                size_t at = 0;
                for (const std::string& line : c.passed) {
                    at = report.find(line, at);
                    EXPECT_NE(at, std::string::npos) << line << report;
                }
                size_t mentions = 0;
                // Counting the phrase catches a file that is reported without being listed in the
                // row, which the search above would not notice. For the row with one file the
                // count must be 0.
                for (size_t p = 0; (p = report.find("passed over", p)) != std::string::npos; p++) mentions++;
                EXPECT_EQ(mentions, c.passed.size()) << report;
                continue;
            }
            // A reason, the password and a yes. No PARLIX.DAT is put on this board, so the
            // password is the one the first run's settings hold. The macro must be a string
            // literal, as it is pasted between two others.
            scripted::keys("x\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
            scripted::line_stays_open(true);
            EXPECT_EQ(scripted::run({"C:\\NODE1"}), 0);
            // Each file carries its own name as the alias, so the name in front of the real name's
            // bracket tells which file was read.
            EXPECT_NE(scripted::output().find(std::string(c.read) + " ("), std::string::npos)
                << scripted::output();
        }
    }
}

// A whole request from each layout: what reaches the caller's screen, the
// level the gate sees, and the files the run leaves behind.
struct run_case {
    const char* name;
    // Used both as the name the text is stored under and as the door's argument, so the layout is
    // chosen from it as in a real call.
    const char* file_name;
    std::string text;
    std::string who;  // "alias (real name)" on the paging screen
    // Decides which banner must open the output and whether an ESC byte may occur in it at all.
    bool colour;
    // Empty when the layout has no node or the number was refused, as with 70000; the notifier
    // must not get a 0 or a wrapped number.
    const char* node;  // as the notifier gets it
};

TEST(DropLayouts, AWholeRunFromEachLayout) {
    using namespace fixture;
    // DOORFILE.SR and UTIDOOR.TXT carry no level and are read as level 0. Their rows still end in
    // a page, so with the first run's settings, at the hour the scripted clock starts with, level
    // 0 is enough.
    const run_case cases[] = {
        {"DOOR32.SYS", "DOOR32.SYS", join(door32("John Public", "Lone Wolf", "20", "1")),
         "Lone Wolf (John Public)", true, "3"},
        {"door32.sys, LF, ASCII", "door32.sys", join(door32("John Public", "Lone Wolf", "20", "0"), "\n"),
         "Lone Wolf (John Public)", false, "3"},
        {"door32.sys, node 70000", "door32.sys", join(door32("John Public", "Lone Wolf", "20", "1", "70000")),
         "Lone Wolf (John Public)", true, ""},
        {"DOOR.SYS", "DOOR.SYS", join(door_sys("Nora Example", "Night Owl", "20", "GR")),
         "Night Owl (Nora Example)", true, "4"},
        {"door.sys, no alias, NG", "door.sys", join(door_sys("Nora Example", "", "20", "NG"), "\n"),
         "Nora Example (Nora Example)", false, "4"},
        {"door.sys, the cut handle", "door.sys", join(door_sys("Night Owl", "Night Ow", "20", "GR", "3"), "\n"),
         "Night Owl (Night Owl)", true, "3"},
        {"DORINFO1.DEF", "DORINFO1.DEF", join(dorinfo("MARY", "SMITH", "20", "1")), "MARY SMITH (MARY SMITH)",
         true, ""},
        {"dorinfo3.def, ASCII", "dorinfo3.def", join(dorinfo("MARY", "", "20", "0"), "\n"), "MARY (MARY)", false,
         ""},
        {"DORINFOA.DEF, the alias twice", "DORINFOA.DEF", join(dorinfo("NIGHT OWL", "NIGHT OWL", "20", "1")),
         "NIGHT OWL (NIGHT OWL)", true, ""},
        {"SFDOORS.DAT", "SFDOORS.DAT", join(sfdoors("Night Owl", "TRUE", "90", "3")), "Night Owl (Night Owl)",
         true, "3"},
        {"sfdoors.dat, LF, FALSE", "sfdoors.dat", join(sfdoors("Night Owl", "FALSE", "90", "3"), "\n"),
         "Night Owl (Night Owl)", false, "3"},
        {"CALLINFO.BBS", "CALLINFO.BBS", join(callinfo("NIGHT OWL", "90", "COLOR", "3")), "NIGHT OWL (NIGHT OWL)",
         true, "3"},
        {"TRIBBS.SYS", "TRIBBS.SYS", join(tribbs("Ann Example", "Night Owl", "90", "Y", "3")),
         "Night Owl (Ann Example)", true, "3"},
        {"DOORFILE.SR", "DOORFILE.SR", join(doorfile("Night Owl", "1 ", "Ann Example")), "Night Owl (Ann Example)",
         true, ""},
        {"utidoor.txt", "utidoor.txt", join(utidoor("NIGHT OWL"), "\n"), "NIGHT OWL (NIGHT OWL)", false, ""},
        {"tribbs.sys, the cut handle", "tribbs.sys", join(tribbs("Night Owl", "Night Ow", "90", "Y", "3"), "\n"),
         "Night Owl (Night Owl)", true, "3"},
        {"XTRN.DAT", "XTRN.DAT", join(xtrn("Night Owl", "Ann Example", "50", "Yes", "3"), "\n"),
         "Night Owl (Ann Example)", true, "3"},
        {"xtrn.dat, mono, 300 programs", "xtrn.dat",
         join(xtrn("Night Owl", "Ann Example", "50", "Mono", "3", programs(300)), "\n"), "Night Owl (Ann Example)",
         false, "3"},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::put_file(c.file_name, c.text);
        scripted::keys("Need help\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
        // The scripted keys run out before the run is over; with the line left open that is a
        // silent caller and not one who hung up.
        scripted::line_stays_open(true);
        EXPECT_EQ(scripted::run({c.file_name}), 0);
        const std::string& out = scripted::output();
        // With a start position of 0, rfind can match only at the very beginning, so this asks
        // whether the output starts with the banner.
        EXPECT_EQ(out.rfind(c.colour ? fixture::BANNER_COLOUR : fixture::BANNER_PLAIN, 0), 0u);
        // The three line ends belong to the match: they make sure that nothing follows the closing
        // bracket, such as the rest of a line wrongly joined to the name.
        EXPECT_NE(out.find(c.who + "\r\n\r\n\r\n"), std::string::npos) << out;
        // Works both ways: a caller without colour must get no ESC byte anywhere, and one with
        // colour must get at least one.
        EXPECT_EQ(out.find('\033') == std::string::npos, !c.colour);
        // The whole log is compared, so exactly one line may be there. It has its colour codes for
        // callers without ANSI too, since the log's line does not depend on the caller's screen.
        EXPECT_EQ(scripted::file("PARLIX.LOG"), "\033[1;31m   RE: Need help\033[0;37;40m\r\n");
        std::vector<std::string> left = {"PARLIX.DAT", "PARLIX.LOG", c.file_name};
        std::sort(left.begin(), left.end());
        // The full list is compared, so a temporary file that the run forgot to remove would fail
        // here. It is sorted because the comparison goes by position.
        EXPECT_EQ(scripted::file_names(), left);
        EXPECT_EQ(scripted::file(c.file_name), c.text) << "the drop file is left as it was";
        EXPECT_EQ(scripted::notified_node(), c.node);
        EXPECT_EQ(out.find("SECRET"), std::string::npos) << "a password reached the screen";
        EXPECT_EQ(scripted::file("PARLIX.LOG").find("SECRET"), std::string::npos);
    }
}

TEST(DropLayouts, TheLevelReachesTheGate) {
    // After hours with level 20 needed: 19 is refused, 20 pages, from each
    // layout that carries a level.
    using namespace fixture;
    // One below the needed level and the level itself, so a comparison that is off by one fails in
    // one of the two passes.
    for (int level : {19, 20}) {
        const std::string l = std::to_string(level);
        const std::pair<const char*, std::string> files[] = {
            {"door.sys", join(door_sys("Nora Example", "Owl", l, "NG"))},
            {"SFDOORS.DAT", join(sfdoors("Owl", "FALSE", l, "3"))},
            {"callinfo.bbs", join(callinfo("Owl", l, "MONO", "3"), "\n")},
            {"TRIBBS.SYS", join(tribbs("Nora Example", "Owl", l, "N", "3"))},
        };
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(f.first) + " " + l);
            scripted::reset();
            // 23:00 lies outside the 800 to 2200 of the settings below. Inside those hours the
            // level would not be put to the test.
            scripted::clock(23, 0);
            // The passwords are the first run's, so the keys typed below fit these settings as
            // well.
            scripted::put_file("PARLIX.DAT",
                               fixture::settings_file(800, 2200, 20, 0, PARLIX_FIRST_RUN_REAL_PASSWORD,
                                                      PARLIX_FIRST_RUN_FAKE_PASSWORD, "gone"));
            scripted::put_file(f.first, f.second);
            scripted::keys("late\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
            scripted::line_stays_open(true);
            int status = scripted::run({f.first});
            // A refused caller ends the run with status 1 and a completed page with 0, so the host
            // can tell them apart.
            EXPECT_EQ(status, level < 20 ? 1 : 0);
            // The alias followed by a bracket is how the paging screen names the caller. It must
            // be missing at 19 and present at 20, so a run that returned the right status but
            // paged anyway would still fail.
            EXPECT_EQ(scripted::output().find("Owl (") != std::string::npos, level >= 20);
        }
    }
}

}  // namespace

namespace {

// CHAIN.TXT from a host that writes its folders without a separator at
// their end: where a whole run keeps PARLIX.DAT and appends its log line.
TEST(DropLayouts, ChainFoldersWithoutASeparator) {
    using namespace fixture;
    // The log line for the one-letter reason typed below, with the colour codes the door puts
    // around it.
    const std::string line = "\033[1;31m   RE: x\033[0;37;40m\r\n";
    struct {
        const char* name;
        // The folders that exist before the run. In the row without any, the prefix is simply put
        // before the file's name: "C:\BBS\DATA" and "PARLIX.DAT" give "C:\BBS\DATAPARLIX.DAT".
        std::vector<std::string> folders;
        std::vector<std::string> files;  // there before the run, holding "old\r\n"
        std::string settings;            // where PARLIX.DAT is after the run
        std::string log;                 // where the line was appended
    } cases[] = {
        {"both folders there",
         {"C:\\BBS\\DATA", "C:\\BBS\\GFILES"},
         {},
         "C:\\BBS\\DATA\\PARLIX.DAT",
         "C:\\BBS\\GFILES\\inst.log"},
        {"a prefix that is no folder is joined as before",
         {},
         {},
         "C:\\BBS\\DATAPARLIX.DAT",
         "C:\\BBS\\GFILESinst.log"},
        {"a board that has always run on the joined names",
         {"C:\\BBS\\DATA", "C:\\BBS\\GFILES"},
         {"C:\\BBS\\DATAPARLIX.DAT", "C:\\BBS\\GFILESinst.log"},
         "C:\\BBS\\DATAPARLIX.DAT",
         "C:\\BBS\\GFILESinst.log"},
        {"the separated files win when both are there",
         {"C:\\BBS\\DATA", "C:\\BBS\\GFILES"},
         {"C:\\BBS\\DATAPARLIX.DAT", "C:\\BBS\\DATA\\PARLIX.DAT", "C:\\BBS\\GFILESinst.log",
          "C:\\BBS\\GFILES\\inst.log"},
         "C:\\BBS\\DATA\\PARLIX.DAT",
         "C:\\BBS\\GFILES\\inst.log"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        for (const std::string& f : c.folders) scripted::put_folder(f);
        // The settings files need content the door can read, so those paths get real settings and
        // only the logs get the old line.
        for (const std::string& f : c.files)
            scripted::put_file(f, f.find("PARLIX") != std::string::npos ? open_settings() : "old\r\n");
        scripted::put_file("chain.txt", join(chain_lines(20, 1, "NIGHT OWL", "Nora Example", "C:\\BBS\\DATA",
                                                         "C:\\BBS\\GFILES", "inst.log"),
                                             "\n"));
        scripted::keys("x\ry\r");
        scripted::line_stays_open(true);
        // No argument is given, so the door has to find chain.txt by itself in the current folder.
        EXPECT_EQ(scripted::run({}), 0) << scripted::output();
        EXPECT_TRUE(scripted::has_file(c.settings));
        // A search and not a comparison, because a log that was there before keeps its old line
        // ahead of the new one.
        EXPECT_NE(scripted::file(c.log).find(line), std::string::npos);
        std::vector<std::string> left = c.files;
        left.push_back("chain.txt");
        // The settings and the log join the expected list only if they were not there at the
        // start; a second entry would never match. In the row of the board with joined names
        // nothing is added, so the run must go on with the two old files and create no others.
        if (std::find(left.begin(), left.end(), c.settings) == left.end()) left.push_back(c.settings);
        if (std::find(left.begin(), left.end(), c.log) == left.end()) left.push_back(c.log);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(scripted::file_names(), left) << "nothing lands beside the folders";
    }
}

}  // namespace
