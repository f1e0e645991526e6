// The sysop's settings editor, driven by key scripts from the keyword on.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

using namespace fixture;

namespace {

// Runs the settings editor as the sysop would, with the keyword typed at the reason prompt and
// menu letters after it, and checks the screens and the settings file left behind. session() puts
// INITIAL back before each run, so an unwanted change to any of the seven values shows up as a
// difference. saved() has to be read after the run, because the editor writes the file on leaving
// with Q or ESC and not after each entry.
const std::string INITIAL = settings_file(800, 2200, 10, 0, "OPAL", "MOSS", "Gone fishing");

// Takes the values as the screen shows them, not as they are stored: a start time of 800 is passed
// as "0800" and a level of 10 as "010".
std::string menu(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                 const std::string& e, const std::string& f, const std::string& g) {
    return screen(
               "MENU",
               {{"start", a}, {"end", b}, {"level", c}, {"always", d}, {"real", e}, {"fake", f}, {"message", g}}) +
           MENU_PROMPT + "\033[1;37m";
}

// Runs the sysop's session: the keyword, then `keys`; returns the status.
int session(const std::string& keys, int level = 255, const std::string& keyword = lower(KEYWORD)) {
    board(level, 1, INITIAL);
    // The keyword goes in where a caller would type the reason; Enter ends it and `keys` then
    // reach the editor.
    scripted::keys(keyword + "\r" + keys);
    return scripted::run();
}

std::string saved() { return scripted::file(settings_path()); }

TEST(SettingsEditor, MenuAndQuit) {
    EXPECT_EQ(session("q"), 0);
    std::string out = scripted::output();
    std::string expected = std::string(BANNER_COLOUR) + lower(KEYWORD) + "\r\n\r" +
                           menu("0800", "2200", "010", "No", "OPAL", "MOSS", "Gone fishing") +
                           "Q\r\n\033[1;33m\033[1m\r\n\033[1;37m";
    EXPECT_EQ(out, expected);
    // Leaving saves, so getting INITIAL back also shows that loading and writing the seven values
    // loses nothing.
    EXPECT_EQ(saved(), INITIAL);
    EXPECT_FALSE(scripted::has_file(log_path())) << "the keyword is not a reason";

    EXPECT_EQ(session("\033"), 0);
    EXPECT_EQ(saved(), INITIAL);
}

TEST(SettingsEditor, OnlyTheExactKeywordAtLevel255Opens) {
    const std::string upper = KEYWORD;
    const std::string low = lower(KEYWORD);
    std::string mixed = upper;
    // Lower-cases every second letter, at positions 1, 3, 5 and so on, to show that case does not
    // matter.
    for (size_t i = 1; i < mixed.size(); i += 2) mixed[i] = low[i];
    // Apart from case the match is exact: one character more or less, even a trailing space, is
    // refused. The level must equal 255; 511 has 255 in its low byte, so a level cut to eight bits
    // would wrongly pass.
    struct {
        std::string keyword;
        int level;
        bool opens;
    } cases[] = {{upper, 255, true},
                 {mixed, 255, true},
                 {low + " ", 255, false},
                 {low + "x", 255, false},
                 {low.substr(0, low.size() - 1), 255, false},
                 {low, 254, false},
                 {low, 511, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.keyword + " at " + std::to_string(c.level));
        // In the editor q leaves at once. When the keyword is refused, "q" and Enter answer the
        // confirmation instead, and anything but y declines.
        session("q\r", c.level, c.keyword);
        EXPECT_EQ(scripted::output().find("Option (A-G,Q)") != std::string::npos, c.opens);
        // A refused keyword is treated as an ordinary reason, so it ends up in the log.
        EXPECT_EQ(scripted::has_file(log_path()), !c.opens);
    }
}

// Times from 0 to 2359 are taken and 2400 or -5 leaves the old 800. Levels run from 0 to 255.
// Digits count up to the first other character, so 12-3 stores 12. In the row with b2500 the
// refused value is an end time, which stays 2200.
TEST(SettingsEditor, Numbers) {
    struct {
        const char* name;
        std::string keys;
        int16_t start, end, level;
    } cases[] = {
        {"start 1275 (minutes are not tested)", "a1275\r", 1275, 2200, 10},
        {"start 12-3 is 12", "a12-3\r", 12, 2200, 10},
        {"lone minus is 0", "a-\r", 0, 2200, 10},
        {"2400 refused", "a2400\r", 800, 2200, 10},
        {"negative refused", "a-5\r", 800, 2200, 10},
        {"2359 and 0 kept", "a2359\rb0\r", 2359, 0, 10},
        {"empty entry", "a\r", 800, 2200, 10},
        {"escaped entry", "a12\033", 800, 2200, 10},
        {"level 255 kept, 256 refused", "c255\rb2500\r", 800, 2200, 255},
        {"level 256 refused", "c256\r", 800, 2200, 10},
        {"level 0 kept", "C0\r", 800, 2200, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The added q matters: without it the script would end in a hang-up and nothing would be
        // saved.
        EXPECT_EQ(session(c.keys + "q"), 0);
        EXPECT_EQ(saved(), settings_file(c.start, c.end, c.level, 0, "OPAL", "MOSS", "Gone fishing"));
    }
}

TEST(SettingsEditor, MenuShowsTheNewValues) {
    session("a12-3\rq");
    // The entry is echoed as typed, 12-3, while the redrawn menu shows the stored number, 0012.
    EXPECT_NE(scripted::output().find("A\r\n\033[1;33m\033[1m\r\nEnter new available start time: \033[1;37m12-3"
                                      "\r\n\r" +
                                      menu("0012", "2200", "010", "No", "OPAL", "MOSS", "Gone fishing")),
              std::string::npos);
}

TEST(SettingsEditor, AlwaysRequirePassword) {
    // INITIAL holds 0, so the N rows first set the flag with dy; otherwise their 0 would prove
    // nothing. A key other than Y or N echoes nothing and keeps the flag.
    struct {
        std::string keys;
        int16_t flag;
        std::string shown;
    } cases[] = {
        {"dY", 1, "Yes\r\n"}, {"dy", 1, "Yes\r\n"}, {"dydN", 0, "No\r\n"}, {"dydn", 0, "No\r\n"}, {"dyd?", 1, ""}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.keys);
        session(c.keys + "q");
        EXPECT_EQ(saved(), settings_file(800, 2200, 10, c.flag, "OPAL", "MOSS", "Gone fishing"));
        std::string last = "Always Require Password to Page? (Y/N): \033[1;37m" + c.shown + "\f";
        EXPECT_NE(scripted::output().rfind(last), std::string::npos);
    }
}

TEST(SettingsEditor, Texts) {
    // Passwords are stored in capitals, while the message keeps its case.
    session("esecret\rfdecoy\rgBack soon, maybe\rq");
    EXPECT_EQ(saved(), settings_file(800, 2200, 10, 0, "SECRET", "DECOY", "Back soon, maybe"));
    // The sysop reads and types the passwords in the clear, echoed as stored.
    EXPECT_NE(scripted::output().find("Enter new (real) after-hours password: \033[1;37mSECRET\r\n\r" +
                                      menu("0800", "2200", "010", "No", "SECRET", "MOSS", "Gone fishing")),
              std::string::npos);
    EXPECT_NE(scripted::output().find("Enter new (fake) after-hours password: \033[1;37mDECOY\r\n\r" +
                                      menu("0800", "2200", "010", "No", "SECRET", "DECOY", "Gone fishing")),
              std::string::npos);
    EXPECT_NE(scripted::output().find("Enter new message if no answer from sysop:\r\nMSG: \033[1;37m"),
              std::string::npos);

    // Empty and escaped entries keep the old text; passwords stop at 9 keys.
    session("e\rf\033g\re0123456789\rq");
    // Of the ten digits typed the tenth is dropped and the first nine are stored.
    EXPECT_EQ(saved(), settings_file(800, 2200, 10, 0, "012345678", "MOSS", "Gone fishing"));
}

TEST(SettingsEditor, OtherKeysRedrawAndHangUpSavesNothing) {
    session("z1\x01q");
    std::string out = scripted::output();
    size_t menus = 0;
    for (size_t at = out.find("Option (A-G,Q)"); at != std::string::npos; at = out.find("Option (A-G,Q)", at + 1))
        menus++;
    // One menu at the start and one after each of z, 1 and Ctrl-A; q draws no further one.
    EXPECT_EQ(menus, 4u);

    session("a1234\r");  // then the line drops
    // The accepted 1234 existed in memory alone, since the editor was not left with Q or ESC.
    EXPECT_EQ(saved(), INITIAL);
}

}  // namespace
