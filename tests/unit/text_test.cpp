// The fixed-width text helpers (the forms that take a whole array keep one
// byte for the NUL and never write past the array), the form text from
// outside is shown in, and how a text file's lines are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "scripted_platform.h"
#include "terminal/text.h"
#include "terminal/values.h"
#include "settings/text_file.h"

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

// Text from outside as the sysop's terminal is shown it: the rows of the
// example notifiers' escaping.
TEST(Text, ShownEscapesWhatATerminalActsOn) {
    const struct {
        const char* name;
        const char* text;
        const char* shown;
    } cases[] = {
        {"printable ASCII", "Nora \"N\" \\ O'Hara ~", "Nora \"N\" \\ O'Hara ~"},
        {"UTF-8 text", "Zo\xc3\xab \xc2\xa0\xc3\xbf \xc4\x80 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "Zo\xc3\xab \xc2\xa0\xc3\xbf \xc4\x80 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        {"C0 and DEL", "a\x1b[2Jb\x07\x7f\tc\r\nd\x01", "a\\x1B[2Jb\\x07\\x7F\\x09c\\x0D\\x0Ad\\x01"},
        {"C1 in UTF-8",
         "x\xc2\x9b"
         "2Jy\xc2\x80\xc2\x9f",
         "x\\u009B2Jy\\u0080\\u009F"},
        {"raw C1 bytes",
         "x\x9b"
         "2Jy\x85",
         "x\\x9B2Jy\\x85"},
        {"not UTF-8", "\x80 \xc3( \xe2\x82 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf \xf8\xff",
         "\\x80 \\xC3( \\xE2\\x82 \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80 \\xC0\\xAF \\xF8\\xFF"},
        {"cut at the end", "ok\xe6\x97", "ok\\xE6\\x97"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        shell_write_shown(SHELL_OUT, c.text);
        EXPECT_EQ(scripted::shell_out(), c.shown);
        char appended[128] = "";
        append_shown(appended, sizeof appended, c.text);
        EXPECT_EQ(std::string(appended), c.shown);
    }
}

// Bytes with a count (a notifier's output, say): a NUL is a control code,
// and the count ends a sequence even where the bytes beyond it would go on.
TEST(Text, ShownBytesEndAtTheirCount) {
    const struct {
        const char* name;
        std::string bytes;
        size_t count;
        const char* shown;
    } cases[] = {
        {"NUL inside", std::string("a\0b\x1b", 4), 4, "a\\x00b\\x1B"},
        {"a sequence cut by the count", "ok\xe6\x97\xa5", 4, "ok\\xE6\\x97"},
        {"C1 cut by the count", "x\xc2\x9b", 2, "x\\xC2"},
        {"whole within the count", "\xe6\x97\xa5\xc2\x85\x7f", 6, "\xe6\x97\xa5\\u0085\\x7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char shown[64];
        size_t taken = 0;
        EXPECT_EQ(append_shown(shown, 0, sizeof shown, c.bytes.data(), c.count, SHOWN_WHOLE, &taken),
                  strlen(c.shown));
        EXPECT_EQ(std::string(shown), c.shown);
        EXPECT_EQ(taken, c.count);
    }
}

// Where the room ends: whole forms stop before one that does not fit (and
// tell how far they got), a cut form fills the room, and nothing is
// written past it; a long text reaches the shell whole, in pieces.
TEST(Text, ShownStopsAtTheRoom) {
    const struct {
        const char* name;
        const char* start;
        const char* bytes;
        size_t capacity;
        shown_fit fit;
        const char* after;
        size_t taken;
    } cases[] = {
        {"fits exactly", "ab", "c\x01", 8, SHOWN_WHOLE, "abc\\x01", 2},
        {"a whole form that does not fit", "ab", "c\x01", 7, SHOWN_WHOLE, "abc", 1},
        {"a cut form fills the room", "ab", "c\x01", 7, SHOWN_CUT, "abc\\x0", 2},
        {"UTF-8 is one form", "", "a\xe6\x97\xa5", 4, SHOWN_WHOLE, "a", 1},
        {"a full text takes nothing", "abc", "d", 4, SHOWN_CUT, "abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char text[16];
        memset(text, '#', sizeof text);
        strcpy(text, c.start);
        size_t taken = 99;
        size_t used = append_shown(text, strlen(c.start), c.capacity, c.bytes, strlen(c.bytes), c.fit, &taken);
        EXPECT_EQ(std::string(text), c.after);
        EXPECT_EQ(used, strlen(c.after));
        EXPECT_EQ(taken, c.taken);
        for (size_t i = c.capacity; i < sizeof text; i++) EXPECT_EQ(text[i], '#') << i;
    }

    std::string text, shown;
    for (int i = 0; i < 40; i++) {
        text += "ab\x1b\xe6\x97\xa5";
        shown += "ab\\x1B\xe6\x97\xa5";
    }
    scripted::reset();
    shell_write_shown(SHELL_OUT, text.c_str());
    EXPECT_EQ(scripted::shell_out(), shown);
}

// An append of up to TEXT_ONE_WRITE_MOST bytes, as written, is one write
// (the sysop log's lines of several nodes rely on it); a longer one is cut
// into more, and every byte still lands once.
TEST(TextFile, WritesUpToTheOneWriteMostAtOnce) {
    const std::string most(TEXT_ONE_WRITE_MOST, 'a');
    const struct {
        const char* name;
        std::string text;
        std::string written;
        size_t writes;
    } cases[] = {
        {"the most", most, most, 1},
        {"the most, ending in CR LF", most.substr(2) + "\n", most.substr(2) + "\r\n", 1},
        {"one byte more", most + "b", most + "b", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        int16_t handle = file_open("LOG", FILE_APPEND);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(text_write(handle, c.text.c_str()), 0);
        file_close(handle);
        EXPECT_EQ(scripted::file("LOG"), c.written);
        const std::vector<scripted::file_op>& made = scripted::file_operations_made();
        EXPECT_EQ(size_t(std::count(made.begin(), made.end(), scripted::WRITE)), c.writes);
    }
}

}  // namespace
