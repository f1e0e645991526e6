// DOOR32.SYS, DOOR.SYS and DORINFOn.DEF: the layout chosen by the file's
// name, the values read from each, and what of them reaches a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build_settings.h"
#include "dropfile/dropfile.h"
#include "fixture.h"

using fixture::join;

namespace {

TEST(DropLayouts, ChosenByTheFilesOwnName) {
    struct {
        const char* path;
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
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(drop_format(c.path), c.format);
    }
}

const std::string LONG_NAME(100, 'n');
const std::string NAME_80(80, 'n');
const std::string LONG_FOLDER = "C:\\" + std::string(1000, 'F') + "\\";

struct layout_case {
    const char* name;
    int16_t format;
    std::string text;
    std::string alias;
    std::string real_name;
    int16_t level;
    int16_t ansi;
    int16_t node_named;
    int16_t node;
};

std::vector<std::string> short_of(std::vector<std::string> lines, size_t count) {
    lines.resize(count);
    return lines;
}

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
         "John Public", 0, 0, 1, 0},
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
        {"empty file", DROP_DOOR_SYS, "", "", "", 0, 0, 1, 0},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_info d;
        memset(&d, '#', sizeof d);
        parse_drop_file(c.text.data(), c.text.size(), &d, c.format);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(std::string(d.alias), c.alias);
        EXPECT_EQ(std::string(d.real_name), c.real_name);
        EXPECT_EQ(d.security_level, c.level);
        EXPECT_EQ(d.ansi, c.ansi);
        EXPECT_EQ(d.node_named, c.node_named);
        EXPECT_EQ(d.node, c.node);
        // No folder in these layouts: the current one, and the log in it.
        EXPECT_STREQ(d.data_dir, "");
        EXPECT_STREQ(d.sysop_log_path, "PARLIX.LOG");
        EXPECT_EQ(d.data_dir_too_long, 0);
        EXPECT_EQ(d.log_path_too_long, 0);
    }
}

TEST(DropLayouts, ReadCaps) {
    // DOOR.SYS with its folders is read up to 4096 bytes; past them lines are
    // gone. CHAIN.TXT keeps its 1024.
    using namespace fixture;
    std::string far = join(
        door_sys("Nora Example", "Night Owl", "20", "GR", "4", "C:\\" + std::string(2020, 'F') + "\\"));
    ASSERT_GT(far.find("Night Owl"), 4096u);
    drop_info d;
    parse_drop_file(far.data(), far.size(), &d, DROP_DOOR_SYS);
    EXPECT_STREQ(d.alias, "Nora Example") << "line 36 is past the read";
    EXPECT_EQ(d.security_level, 20);

    scripted::reset();
    std::string near = join(door_sys("Nora Example", "Night Owl", "20", "GR", "4", LONG_FOLDER));
    ASSERT_GT(near.size(), 2048u);
    scripted::put_file("DOOR.SYS", near);
    ASSERT_EQ(load_drop_file("DOOR.SYS", &d), 0);
    EXPECT_STREQ(d.alias, "Night Owl");
    scripted::put_file("door.sys", far);
    ASSERT_EQ(load_drop_file("door.sys", &d), 0);
    EXPECT_STREQ(d.alias, "Nora Example");
    // The same bytes named CHAIN.TXT are a CHAIN.TXT cut at 1024.
    scripted::put_file("CHAIN.TXT", near);
    ASSERT_EQ(load_drop_file("CHAIN.TXT", &d), 0);
    EXPECT_EQ(d.format, DROP_CHAIN);
    EXPECT_STREQ(d.alias, "38400");
}

// A whole request from each layout: what reaches the caller's screen, the
// level the gate sees, and the files the run leaves behind.
struct run_case {
    const char* name;
    const char* file_name;
    std::string text;
    std::string who;  // "alias (real name)" on the paging screen
    bool colour;
};

TEST(DropLayouts, AWholeRunFromEachLayout) {
    using namespace fixture;
    const run_case cases[] = {
        {"DOOR32.SYS", "DOOR32.SYS", join(door32("John Public", "Lone Wolf", "20", "1")),
         "Lone Wolf (John Public)", true},
        {"door32.sys, LF, ASCII", "door32.sys", join(door32("John Public", "Lone Wolf", "20", "0"), "\n"),
         "Lone Wolf (John Public)", false},
        {"DOOR.SYS", "DOOR.SYS", join(door_sys("Nora Example", "Night Owl", "20", "GR")),
         "Night Owl (Nora Example)", true},
        {"door.sys, no alias, NG", "door.sys", join(door_sys("Nora Example", "", "20", "NG"), "\n"),
         "Nora Example (Nora Example)", false},
        {"DORINFO1.DEF", "DORINFO1.DEF", join(dorinfo("MARY", "SMITH", "20", "1")), "MARY SMITH (MARY SMITH)",
         true},
        {"dorinfo3.def, ASCII", "dorinfo3.def", join(dorinfo("MARY", "", "20", "0"), "\n"), "MARY (MARY)", false},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::put_file(c.file_name, c.text);
        scripted::keys("Need help\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
        scripted::line_stays_open(true);
        EXPECT_EQ(scripted::run({c.file_name}), 0);
        const std::string& out = scripted::output();
        EXPECT_EQ(out.rfind(c.colour ? fixture::BANNER_COLOUR : fixture::BANNER_PLAIN, 0), 0u);
        EXPECT_NE(out.find(c.who + "\r\n\r\n\r\n"), std::string::npos) << out;
        EXPECT_EQ(out.find('\033') == std::string::npos, !c.colour);
        EXPECT_EQ(scripted::file("PARLIX.LOG"), "\033[1;31m   RE: Need help\033[0;37;40m\r\n");
        std::vector<std::string> left = {"PARLIX.DAT", "PARLIX.LOG", c.file_name};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(scripted::file_names(), left);
        EXPECT_EQ(scripted::file(c.file_name), c.text) << "the drop file is left as it was";
    }
}

TEST(DropLayouts, TheLevelReachesTheGate) {
    // After hours with level 20 needed: 19 is refused, 20 pages.
    using namespace fixture;
    for (int level : {19, 20}) {
        SCOPED_TRACE(level);
        scripted::reset();
        scripted::clock(23, 0);
        scripted::put_file("PARLIX.DAT", fixture::settings_file(800, 2200, 20, 0, PARLIX_FIRST_RUN_REAL_PASSWORD,
                                                                PARLIX_FIRST_RUN_FAKE_PASSWORD, "gone"));
        scripted::put_file("door.sys", join(door_sys("Nora Example", "Owl", std::to_string(level), "NG")));
        scripted::keys("late\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
        scripted::line_stays_open(true);
        int status = scripted::run({"door.sys"});
        EXPECT_EQ(status, level < 20 ? 1 : 0);
        EXPECT_EQ(scripted::output().find("Owl (Nora Example)") != std::string::npos, level >= 20);
    }
}

}  // namespace
