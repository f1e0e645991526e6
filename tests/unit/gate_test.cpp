// The after-hours gate: the window walk, the level bar and the passwords.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "request/gate.h"

using namespace fixture;

namespace {

// Times are numbers of the form hours * 100 + minutes, and 959 plus one gives 960, the point where
// the hour has to turn. A negative number is refused even though -60 % 100 is -60, not 60.
TEST(Gate, MinuteIsSixty) {
    EXPECT_TRUE(minute_is_sixty(60));
    EXPECT_TRUE(minute_is_sixty(960));
    EXPECT_TRUE(minute_is_sixty(2360));
    EXPECT_TRUE(minute_is_sixty(32760));
    EXPECT_FALSE(minute_is_sixty(100));
    EXPECT_FALSE(minute_is_sixty(959));
    EXPECT_FALSE(minute_is_sixty(-60));
    // The loop stops short of 32767, the largest int16_t: with n <= 32767 the condition would hold
    // for each value n can take and the loop could not end.
    for (int16_t n = 0; n < 32767; n++) ASSERT_EQ(minute_is_sixty(n), n % 100 == 60) << n;
}

// The answer is 1 when, going forward from the start, the end is met no later than now. So 800 to
// 930 holds 800 and 929 but not 930, and 900 to 300 runs over midnight: 2330 and 0 come before
// 300, while 500 comes after it. An equal start and end leave an empty window, even when now is
// that same time, as in 0, 0, 0.
TEST(Gate, Window) {
    struct {
        int16_t start, end, now;
        int16_t outside;
    } cases[] = {
        {800, 930, 800, 0},
        {800, 930, 929, 0},
        {800, 930, 930, 1},
        {800, 930, 759, 1},
        {900, 300, 2330, 0},
        {900, 300, 100, 0},
        {900, 300, 500, 1},
        {900, 300, 0, 0},
        {0, 0, 0, 1},
        {1200, 1200, 1300, 1},
        {800, 1275, 2300, 0},  // an end with minutes over 59 is never met
        {800, 1275, 700, 0},
        // Hand-edited values outside the day: the walk still ends.
        {-5, 800, 700, 0},
        {-5, 800, 900, 1},
        {32767, 100, 30, 0},
        {5000, 5000, 1200, 1},
        {-32768, -32768, 0, 1},
        {800, -1, 700, 0},
        {2399, 2398, 1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end) + " at " + std::to_string(c.now));
        EXPECT_EQ(outside_window(c.start, c.end, c.now), c.outside);
    }
}

// A time of day as the clock gives it: hours 0..23, minutes 0..59.
bool on_the_clock(int32_t t) { return t >= 0 && t <= 2359 && t % 100 < 60; }
// 930 becomes 9 * 60 + 30 = 570. The argument must be on the clock: 1275 would give 795, the same
// as 1315.
int32_t minutes_of(int32_t t) { return t / 100 * 60 + t % 100; }

TEST(Gate, AnyHandEditedValuesEndQuickly) {
    // Hand-edited or fuzzed values must end the walk, with the answer the
    // clock gives: a time that is never on the clock is never met, and a
    // start outside the day counts from midnight.
    for (int32_t start = -32768; start <= 32767; start += 97) {
        SCOPED_TRACE(start);
        // Neither the end nor now is ever on the clock: the walk gives up,
        // and the caller is outside the window.
        EXPECT_EQ(outside_window(static_cast<int16_t>(start), 1275, 2399), 1);

        // A mirrored end against noon: outside when the end comes round
        // before noon does.
        const int16_t end = static_cast<int16_t>(-start);
        int16_t expected;
        // Negating -32768 gives 32768, which wraps to -32768 as an int16_t, so the first round has
        // an end equal to its start and the window is empty.
        if (end == start) {
            expected = 1;
        } else if (!on_the_clock(end)) {
            // Noon is on the clock and this end is not, so noon is what the walk meets.
            expected = 0;
        } else {
            // Adding 1440 before the remainder keeps the distance forward in time from going
            // negative. With start -758 the end is 758: from is 0, to_end 478 and to_noon 720, so
            // the answer is 1. With start -1728, to_end is 1048 and noon comes first, which gives
            // 0.
            const int32_t from = on_the_clock(start) ? minutes_of(start) : 0;
            const int32_t to_end = (minutes_of(end) - from + 1440) % 1440;
            const int32_t to_noon = (minutes_of(1200) - from + 1440) % 1440;
            expected = to_end < to_noon ? 1 : 0;
        }
        EXPECT_EQ(outside_window(static_cast<int16_t>(start), end, 1200), expected) << "end " << end;
    }
}

struct gate_case {
    const char* name;
    std::string settings;
    int level;
    int hour, minute;
    std::string keys;  // after the reason
    int status;        // -1: the request goes on to the confirmation
    // Compared with the output that follows the echoed reason: as its beginning when the request
    // goes on, as the whole rest when the run ends at the gate.
    std::string written;
    // Read just for requests that go on: true when the page must look normal but sound no tone.
    bool silent;
};

TEST(Gate, Decisions) {
    // The window is 0800 to 0930 in each row, so hour 8 is inside and hour 10 outside.
    auto s = [](int min, int always, const std::string& real) {
        return settings_file(800, 930, min, always, real, "MOSS", "msg");
    };
    const std::string ask = ASK_PASSWORD;
    const std::string wrong = WRONG_PASSWORD_COLOUR;
    const std::string refused = refused_colour(800, 930);
    // A level under the minimum is refused with status 1 before a password is asked for; a wrong,
    // empty or escaped password ends with status 0. Typed passwords are turned to upper case, so
    // "opal" matches a stored OPAL but not a stored "opal". In the last row 15 of the 17 letters
    // are taken, the other two ring the bell, and the shortened entry does not match.
    const gate_case cases[] = {
        {"inside: no password", s(50, 0, "OPAL"), 20, 8, 0, "y\r", -1, "", false},
        {"after hours: real", s(50, 0, "OPAL"), 50, 10, 0, "opal\ry\r", -1, ask + "XXXX\r\n\r", false},
        {"after hours: fake", s(50, 0, "OPAL"), 60, 10, 0, "Moss\ry\r", -1, ask + "XXXX\r\n\r", true},
        {"after hours: wrong", s(50, 0, "OPAL"), 60, 10, 0, "nope\r", 0, ask + "XXXX\r\n\r" + wrong, false},
        {"after hours: escape", s(50, 0, "OPAL"), 60, 10, 0, "br\033", 0, ask + "XX\033[1;37m", false},
        {"after hours: empty", s(50, 0, "OPAL"), 60, 10, 0, "\r", 0, ask + "\r\n\r\033[1;37m", false},
        {"after hours: below the level", s(50, 0, "OPAL"), 49, 10, 0, "", 1, refused, false},
        {"always: below the level inside", s(50, 1, "OPAL"), 49, 8, 0, "", 1, refused, false},
        {"always: inside asks", s(50, 1, "OPAL"), 50, 8, 0, "opal\ry\r", -1, ask + "XXXX\r\n\r", false},
        {"flag 2: no walk, no password", s(50, 2, "OPAL"), 1, 10, 0, "y\r", -1, "", false},
        {"flag -1: no walk, no password", s(50, -1, "OPAL"), 1, 10, 0, "y\r", -1, "", false},
        {"empty real password: gate off", s(50, 1, ""), 1, 10, 0, "y\r", -1, "", false},
        {"lowercase stored password never matches", s(0, 1, "opal"), 1, 8, 0, "opal\r", 0,
         ask + "XXXX\r\n\r" + wrong, false},
        {"negative level below 0", s(0, 1, "OPAL"), -3, 8, 0, "", 1, refused, false},
        {"password of 15 keys at most", s(0, 1, "ABCDEFGHIJKLMNOPQ"), 1, 8, 0, "abcdefghijklmnopq\r", 0,
         ask + std::string(15, 'X') + "\a\a\r\n\r" + wrong, false},
    };
    for (const gate_case& c : cases) {
        SCOPED_TRACE(c.name);
        board(c.level, 1, c.settings);
        // The clock and the keys come after board(), which starts a fresh platform.
        scripted::clock(c.hour, c.minute);
        scripted::keys("why\r" + c.keys);
        scripted::keys_after_pauses(1, "x");
        int status = scripted::run();
        const std::string& out = scripted::output();
        // The 6 skips "why" and the CR LF CR that the line editor writes on Enter.
        size_t after_reason = out.find("why\r\n\r") + 6;
        if (c.status < 0) {
            EXPECT_EQ(status, 0);
            // The 3 is the length of ESC [ 1, the start of the next colour sequence. Including it
            // proves that nothing else was written between the gate's text and the next screen.
            EXPECT_EQ(out.substr(after_reason, c.written.size() + 3), c.written + "\033[1");
            EXPECT_NE(out.find("User Paging"), std::string::npos);
            bool sounded = false;
            for (const scripted::call& k : scripted::calls()) sounded |= k.kind == scripted::TONE_ON;
            // The fake password gets the same paging screen as the real one; the missing tone is
            // the difference.
            EXPECT_EQ(sounded, !c.silent);
        } else {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(out.substr(after_reason), c.written);
        }
    }
}

// The gate judges the moment the caller began, taken before the banner,
// not the moment the reason was finished.
TEST(Gate, TheTimeIsTakenBeforeTheBanner) {
    const struct {
        int from_hour, from_minute, to_hour, to_minute;
        bool asked;
    } cases[] = {{9, 29, 9, 31, false}, {9, 31, 9, 29, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from_minute);
        board(50, 1, settings_file(800, 930, 0, 0, "OPAL", "MOSS", "msg"));
        scripted::clock(c.from_hour, c.from_minute);
        scripted::clock_before_key(0, c.to_hour, c.to_minute);
        scripted::keys("why\ry\r");
        scripted::keys_after_pauses(1, "x");
        scripted::run();
        EXPECT_EQ(scripted::output().find("Enter Password") != std::string::npos, c.asked);
    }
}

TEST(Gate, PlainTextHasNoBlink) {
    board(20, 0, settings_file(0, 0, 0, 1, "OPAL", "MOSS", "m"));
    scripted::keys("why\rwrong\r");
    EXPECT_EQ(scripted::run(), 0);
    const std::string& out = scripted::output();
    // The colour ending's words without its codes.
    const std::string tail = "why\r\n\r" + ASK_PASSWORD + "XXXXX\r\n\rWRONG PASSWORD!!!!";
    EXPECT_NE(WRONG_PASSWORD_COLOUR.find("WRONG PASSWORD!!!!"), std::string::npos);
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(Gate, FirstRunAsksEveryCallerForThePassword) {
    // Empty settings make board() leave PARLIX.DAT out, which is what a first run finds.
    board(20, 1, "");
    scripted::clock(14, 30);
    scripted::keys("why\r\r");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_NE(scripted::output().find("Enter Password"), std::string::npos);
}

}  // namespace
