// The fixed-width text helpers: the forms that take a whole array keep one
// byte for the NUL and never write past the array.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "terminal/text.h"

namespace {

// A field with a guard byte behind it that no write may touch.
struct guarded {
    char field[6];
    char guard;
};

TEST(Text, ArrayFormsStayInsideTheArray) {
    struct {
        const char* name;
        const char* start;  // what the field holds before the call
        const char* source;
        bool append;
        int16_t result;
        const char* after;
    } cases[] = {
        {"copy that fits", "", "abcde", false, 0, "abcde"},
        {"copy cut to the width", "", "abcdefgh", false, -1, "abcde"},
        {"append that fits exactly", "ab", "cde", true, 0, "abcde"},
        {"append one too long leaves the field", "ab", "cdef", true, -1, "ab"},
        {"append to a full field", "abcde", "f", true, -1, "abcde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guarded g;
        memset(&g, '#', sizeof g);
        strcpy(g.field, c.start);
        int16_t result = c.append ? append_whole(g.field, c.source) : copy_text(g.field, c.source);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(g.field), c.after);
        EXPECT_EQ(g.guard, '#');
    }
}

TEST(Text, DecimalWidestValuesFit) {
    struct {
        int16_t value, min_width;
        const char* text;
    } cases[] = {
        {-32768, 1, "-32768"}, {32767, 1, "32767"}, {-5, 4, "-005"}, {0, 7, "0000000"}, {-1, 7, "-000001"},
    };
    for (const auto& c : cases) {
        struct {
            char digits[DECIMAL_SIZE];
            char guard;
        } out;
        memset(&out, '#', sizeof out);
        EXPECT_EQ(format_decimal(out.digits, c.value, c.min_width), strlen(c.text)) << c.text;
        EXPECT_EQ(std::string(out.digits), c.text);
        EXPECT_EQ(out.guard, '#') << c.text;
    }
}

}  // namespace
