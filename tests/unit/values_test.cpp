// Every value's grammar (terminal/values.h), a table each: what the
// editor, the readers, the gate, the options and --check all go by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dropfile/dropfile.h"
#include "request/gate.h"
#include "scripted_platform.h"
#include "terminal/values.h"

namespace {

TEST(Values, DecimalOfAFileIsLenient) {
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {{"", 0},      {"  \t42x", 42},   {"+7", 7},         {"-5", -5},      {"--5", 0},
                 {"65537", 1}, {"32768", -32768}, {"4294967296", 0}, {"\r\n 12", 12}, {"1 2", 1}};
    for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << "'" << c.text << "'";
}

TEST(Values, NumbersTheSysopTypesAreStrict) {
    const struct {
        const char* text;
        int32_t most;
        int16_t digits;
        int32_t value;
    } cases[] = {
        {"0", 255, 3, 0},
        {"255", 255, 3, 255},
        {"256", 255, 3, -1},
        {"0255", 255, 3, -1},
        {"007", 255, 3, 7},
        {"", 255, 3, -1},
        {"+1", 255, 3, -1},
        {"-0", 255, 3, -1},
        {" 1", 255, 3, -1},
        {"1 ", 255, 3, -1},
        {"0003600", 3600, ANY_DIGITS, 3600},
        {"3601", 3600, ANY_DIGITS, -1},
        {"99999999999", 2147483647, ANY_DIGITS, -1},
        {"2147483647", 2147483647, ANY_DIGITS, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_digits(c.text, c.most, c.digits), c.value) << "'" << c.text << "'";
    // The named rules are these.
    EXPECT_EQ(parse_status("255"), 255);
    EXPECT_EQ(parse_status("0255"), -1);
    EXPECT_EQ(parse_seconds("0003600", 3600), 3600);
    const struct {
        const char* text;
        int32_t value;
    } loose[] = {{"  +30", 30}, {"30", 30}, {"-0", -1}, {"+", -1}, {"  ", -1}, {"30 ", -1}, {"++3", -1}};
    for (const auto& c : loose) EXPECT_EQ(parse_loose_seconds(c.text, 86400), c.value) << "'" << c.text << "'";
}

TEST(Values, ADropFilesNodeAndHandle) {
    const struct {
        const char* text;
        uint16_t node;
        int16_t handle;
    } cases[] = {
        {"1", 1, 1},          {" \t7 \t", 7, 7},    {"0", 0, 0},      {"32767", 32767, 32767},
        {"32768", 32768, -1}, {"65535", 65535, -1}, {"65536", 0, -1}, {"-1", 0, -1},
        {"", 0, -1},          {"1 2", 0, -1},       {"3x", 0, -1},    {"99999999999", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_node(c.text), c.node) << "'" << c.text << "'";
        EXPECT_EQ(parse_handle(c.text), c.handle) << "'" << c.text << "'";
    }
}

// The range the editor keeps, the times a clock shows, and what the gate
// does with a time it keeps that no clock shows, as --check tells it.
TEST(Values, TimesOfDay) {
    const struct {
        int16_t hhmm;
        bool in_range, time_of_day;
    } cases[] = {{0, true, true},    {2359, true, true},  {959, true, true},    {960, true, false},
                 {975, true, false}, {2299, true, false}, {2360, false, false}, {-1, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(time_in_range(c.hhmm), c.in_range) << c.hhmm;
        EXPECT_EQ(is_time_of_day(c.hhmm), c.time_of_day) << c.hhmm;
    }
    // An end of 975 is never come to: every time of day is inside the hours.
    EXPECT_FALSE(window_ends(800, 975));
    for (int16_t now = 0; now <= 2359; now = static_cast<int16_t>(now % 100 == 59 ? now + 41 : now + 1))
        ASSERT_EQ(outside_window(800, 975, now), 0) << now;
    // A start of 975 begins the hours at 1000; a start of 960 walks to 975.
    EXPECT_EQ(outside_window(975, 1200, 959), 1);
    EXPECT_EQ(outside_window(975, 1200, 1000), 0);
    EXPECT_TRUE(window_ends(960, 975));
    EXPECT_TRUE(window_ends(800, 2200));
}

TEST(Values, APathsSeparatorsAndTheLayoutNames) {
    scripted::reset();
    scripted::separators("/");
    EXPECT_TRUE(is_path_separator('/'));
    EXPECT_FALSE(is_path_separator('\\'));
    char path[5] = "abc";
    EXPECT_EQ(append_separator(path), 0);
    EXPECT_STREQ(path, "abc/");
    EXPECT_EQ(append_separator(path), -1);
    EXPECT_STREQ(path, "abc/");
    // A DOS-style path names its layout on every platform.
    EXPECT_EQ(drop_format("C:\\BBS\\NODE1\\DOOR.SYS"), DROP_DOOR_SYS);

    const char* const names[DROP_LAYOUTS] = {"CHAIN.TXT",   "DOOR32.SYS",   "DOOR.SYS",   "DORINFO",
                                             "SFDOORS.DAT", "CALLINFO.BBS", "TRIBBS.SYS", "DOORFILE.SR",
                                             "UTIDOOR.TXT", "XTRN.DAT"};
    for (int16_t format = 0; format < DROP_LAYOUTS; format++) {
        char name[LAYOUT_NAME_SIZE];
        layout_name(format, name);
        EXPECT_STREQ(name, names[format]);
    }
}

}  // namespace
