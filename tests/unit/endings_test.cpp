// The endings a caller reads: held on the screen with --pause (or
// PARLIX_PAUSE) until the time is up or a key comes, never after a hang-up
// and never with a byte more; and the line an idle caller gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/platform.h"

using namespace fixture;

namespace {

// After hours from 8:00 to 9:30 with a password from level 50.
const std::string LOCKED = settings_file(800, 930, 50, 0, "OPAL", "MOSS", "Back at five.");

struct held_case {
    const char* name;
    int level;
    std::string settings;
    int hour;
    std::string keys;
    int key_after_pauses;  // a key at that pause (-1: none)
    std::string late_key;
    bool line_stays;
    bool held;
};

struct outcome {
    int status;
    std::string output;
    int pauses;
};

// `pause`: PARLIX_PAUSE's value, or nullptr for none.
outcome run_case(const held_case& c, const std::vector<std::string>& args, const char* pause = nullptr) {
    board(c.level, 1, c.settings);
    scripted::clock(c.hour, 0);
    scripted::keys(c.keys);
    if (c.key_after_pauses >= 0) scripted::keys_after_pauses(c.key_after_pauses, c.late_key);
    scripted::line_stays_open(c.line_stays);
    if (pause != nullptr) scripted::environment("PARLIX_PAUSE", pause);
    int status = scripted::run(args);
    return {status, scripted::output(), scripted::pauses_made()};
}

TEST(HeldEndings, EveryEndingTheCallerReadsAndNoOther) {
    // clang-format off
    const held_case cases[] = {
        {"Aborted", 20, open_settings(), 12, "why\rn\r", -1, "", true, true},
        {"Aborted by ESC", 20, open_settings(), 12, "why\r\033", -1, "", true, true},
        {"the after-hours refusal", 10, LOCKED, 12, "why\r", -1, "", true, true},
        {"the wrong password", 60, LOCKED, 12, "why\rnope\r", -1, "", true, true},
        {"the no-answer message", 20, open_settings(), 8, "why\ry\r", -1, "", true, true},
        {"the fake page's no-answer message", 60, LOCKED, 12, "why\rmoss\ry\r", -1, "", true, true},
        {"silenced by ESC, then no answer", 20, open_settings(), 8, "why\ry\r", 30, "\033", true, true},
        {"ESC at the reason", 20, open_settings(), 12, "\033", -1, "", true, false},
        {"an empty reason", 20, open_settings(), 12, "\r", -1, "", true, false},
        {"ESC at the password", 60, LOCKED, 12, "why\rbr\033", -1, "", true, false},
        {"a key during the alarm", 20, open_settings(), 8, "why\ry\r", 30, "x", true, false},
        {"a hang-up at the reason", 20, open_settings(), 12, "wh", -1, "", false, false},
        {"a hang-up at the confirmation", 20, open_settings(), 12, "why\r", -1, "", false, false},
        // The line went with the last key: the hold sees it at once.
        {"Aborted, then the line is gone", 20, open_settings(), 12, "why\rn\r", -1, "", false, false},
        {"refused, then the line is gone", 10, LOCKED, 12, "why\r", -1, "", false, false},
    };
    // clang-format on
    for (const held_case& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome plain = run_case(c, {});
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--pause=2"}, std::vector<std::string>{"--pause", "2", "chain.txt"}}) {
            const outcome held = run_case(c, args);
            EXPECT_EQ(held.status, plain.status);
            EXPECT_EQ(held.output, plain.output) << "the same bytes, held or not";
            // Steps of 50 ms: 20 a second.
            EXPECT_EQ(held.pauses - plain.pauses, c.held ? 40 : 0);
        }
    }
}

TEST(HeldEndings, TheEnvironmentUnlessTheOptionSaysOtherwise) {
    const held_case aborted = {"Aborted", 20, open_settings(), 12, "why\rn\r", -1, "", true, true};
    struct {
        const char* name;
        std::vector<std::string> args;
        const char* setting;
        int pauses;
    } cases[] = {
        {"PARLIX_PAUSE", {}, "3", 60},
        {"PARLIX_PAUSE unset", {}, nullptr, 0},
        {"PARLIX_PAUSE empty", {}, "", 0},
        {"PARLIX_PAUSE bad: none", {}, "3s", 0},
        {"PARLIX_PAUSE past the most: none", {}, "3601", 0},
        {"--pause wins", {"--pause=1"}, "3", 20},
        {"--pause=0 wins", {"--pause=0"}, "3", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_case(aborted, c.args, c.setting).pauses, c.pauses);
    }
}

TEST(HeldEndings, AKeyCutsTheHoldShortAndIsTaken) {
    // "Aborted." makes no pause of its own, so the key comes at the seventh
    // step of the hold. A cursor key's sequence is no key, as everywhere:
    // it is taken whole, and the hold goes on.
    struct {
        const char* key;
        int pauses;
    } cases[] = {{"x", 7}, {"\r", 7}, {"\033", 7}, {"\033[A", 1200}, {"\033[Ax", 7}};
    for (auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(k.key)));
        const held_case c = {"Aborted", 20, open_settings(), 12, "why\rn\r", 7, k.key, true, true};
        const outcome plain = run_case(c, {});
        const outcome held = run_case(c, {"--pause=60"});
        EXPECT_EQ(held.pauses, k.pauses);
        EXPECT_EQ(held.output, plain.output);
        EXPECT_EQ(::key_waiting(), 0) << "nothing of the key is left for the host";
    }
}

TEST(IdleLine, TheCallerIsToldWhyTheDoorEnds) {
    const std::string white = "\033[1;37m";
    struct {
        const char* name;
        std::string keys;
        int seconds;
        bool line_stays;
        std::string tail;
    } cases[] = {
        {"at the reason", "ab", 300, true, "ab\r\nNo key for 300 seconds: goodbye.\r\n" + white},
        {"at the confirmation", "why\r", 45, true, "CONT: \r\nNo key for 45 seconds: goodbye.\r\n" + white},
        {"one second", "why\r", 1, true, "CONT: \r\nNo key for 1 second: goodbye.\r\n" + white},
        {"a large limit", "", 2000000000, true,
         "chat.\r\n\033[0;36m\033[1m\r\nNo key for 2000000000 seconds: goodbye.\r\n" + white},
        {"a hang-up: the line is gone", "why\r", 300, false, "CONT: " + white},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        board();
        scripted::keys(c.keys);
        scripted::line_stays_open(c.line_stays);
        scripted::environment("PARLIX_IDLE_SECONDS", std::to_string(c.seconds));
        EXPECT_EQ(scripted::run({"--pause=5"}), 0);
        const std::string& out = scripted::output();
        ASSERT_GE(out.size(), c.tail.size());
        EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail);
        EXPECT_EQ(scripted::pauses_made(), 0) << "an idle caller's ending is not held";
    }
    // In the settings editor too, and without colour no ESC at all.
    board(255, 0);
    scripted::keys(lower(KEYWORD) + "\r");
    scripted::line_stays_open(true);
    EXPECT_EQ(scripted::run(), 0);
    const std::string& out = scripted::output();
    const std::string line = "\r\nNo key for 300 seconds: goodbye.\r\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    EXPECT_EQ(out.find('\033'), std::string::npos);
}

}  // namespace
