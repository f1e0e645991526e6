// The line editor: what each mode accepts, stores and echoes, and what it
// writes for every key it refuses.
#include <gtest/gtest.h>

#include <string>

#include "scripted_platform.h"
#include "terminal/line_editor.h"
#include "terminal/colour.h"

namespace {

// One entry: the keys typed, then the result, the stored text and the exact bytes echoed. Enter
// adds CR LF CR to the echo, while ESC adds nothing.
struct edit_case {
    const char* name;
    int16_t max_length;
    int16_t mode;
    std::string keys;
    int16_t result;
    std::string buffer;
    std::string written;
};

// The arguments and results of one edit_line call, passed through the callback's single pointer.
struct edit_call {
    int16_t max_length;
    int16_t mode;
    char buffer[80];
    int16_t result;
};

// Gives -1 when edit_line returned, otherwise the exit status of the run that ended inside it.
int run_edit(edit_call* call) {
    return scripted::run_ending(
        [](void* p) {
            edit_call* c = static_cast<edit_call*>(p);
            c->result = edit_line(c->max_length, c->buffer, c->mode);
        },
        call);
}

TEST(LineEditor, KeysByMode) {
    const std::string s79(79, 'a');
    // A refused key costs one bell and stores nothing. Backspace writes one step back, two spaces
    // and two steps back, which leaves the cursor where the erased character stood. Lengths are
    // held to 1..79: 200 takes 79 letters and rings for the next two, and 0 or -5 takes one.
    const edit_case cases[] = {
        {"escape first", 79, EDIT_TEXT, "\033", EDIT_ESCAPE, "", ""},
        {"escape keeps typed text", 79, EDIT_TEXT, "ab\033", EDIT_ESCAPE, "ab", "ab"},
        {"enter alone", 79, EDIT_TEXT, "\r", EDIT_EMPTY, "", "\r\n\r"},
        {"text as typed", 79, EDIT_TEXT, "Hi there!\r", EDIT_OK, "Hi there!", "Hi there!\r\n\r"},
        {"backspace on empty rings", 79, EDIT_TEXT, "\b\r", EDIT_EMPTY, "", "\a\r\n\r"},
        {"backspace erases", 79, EDIT_TEXT, "ab\bc\r", EDIT_OK, "ac", "ab\b  \b\bc\r\n\r"},
        {"backspace to empty", 79, EDIT_TEXT, "a\b\r", EDIT_EMPTY, "", "a\b  \b\b\r\n\r"},
        {"upper, length 1", 1, EDIT_UPPER, "yn\r", EDIT_OK, "Y", "Y\a\r\n\r"},
        {"number takes minus anywhere", 4, EDIT_NUMBER, "1-2\r", EDIT_OK, "1-2", "1-2\r\n\r"},
        {"number refuses letters", 4, EDIT_NUMBER, "1a2\r", EDIT_OK, "12", "1\a2\r\n\r"},
        {"number refuses space", 4, EDIT_NUMBER, " 5\r", EDIT_OK, "5", "\a5\r\n\r"},
        {"secret stores upper, echoes X", 15, EDIT_SECRET, "abc\r", EDIT_OK, "ABC", "XXX\r\n\r"},
        {"secret: space and digits", 15, EDIT_SECRET, "a 1\r", EDIT_OK, "A 1", "XXX\r\n\r"},
        {"upper leaves non-letters", 9, EDIT_UPPER, "z{9~\r", EDIT_OK, "Z{9~", "Z{9~\r\n\r"},
        {"200 behaves as 79", 200, EDIT_TEXT, s79 + "bc\r", EDIT_OK, s79, s79 + "\a\a\r\n\r"},
        {"0 behaves as 1", 0, EDIT_TEXT, "ab\r", EDIT_OK, "a", "a\a\r\n\r"},
        {"negative behaves as 1", -5, EDIT_TEXT, "ab\r", EDIT_OK, "a", "a\a\r\n\r"},
        {"127 to 255 ring", 79, EDIT_TEXT, "\x7f\x80\xff\r", EDIT_EMPTY, "", "\a\a\a\r\n\r"},
        {"control codes ring", 79, EDIT_TEXT, std::string("\x03\x01\n\t\0", 5) + "\r", EDIT_EMPTY, "",
         "\a\a\a\a\a\r\n\r"},
        {"extended key: 0 rings, second code is a key", 79, EDIT_TEXT, std::string("\0H\r", 3), EDIT_OK, "H",
         "\aH\r\n\r"},
        {"full buffer rings before mode test", 2, EDIT_NUMBER, "12a3\r", EDIT_OK, "12", "12\a\a\r\n\r"},
        {"backspace frees a place", 1, EDIT_TEXT, "a\bb\r", EDIT_OK, "b", "a\b  \b\bb\r\n\r"},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        terminal_set_ansi(0);
        scripted::keys(c.keys);
        edit_call call{c.max_length, c.mode, {}, 99};
        // The filler shows whether edit_line closes the text itself: without a NUL, the # signs
        // would turn up in the comparison, also for an empty or escaped entry.
        memset(call.buffer, '#', sizeof call.buffer);
        EXPECT_EQ(run_edit(&call), -1) << "must return, not end the program";
        EXPECT_EQ(call.result, c.result);
        EXPECT_EQ(std::string(call.buffer), c.buffer);
        EXPECT_EQ(scripted::output(), c.written);
    }
}

TEST(LineEditor, NeverWritesPastEightyBytes) {
    scripted::reset();
    scripted::keys(std::string(300, 'x') + "\r");
    // The length asked for is far beyond the buffer, and so are the 300 keys. 79 characters and
    // the NUL fill the 80 bytes exactly.
    edit_call call{32767, EDIT_TEXT, {}, 0};
    run_edit(&call);
    EXPECT_EQ(std::string(call.buffer).size(), 79u);
}

TEST(LineEditor, HangUpEndsTheRun) {
    scripted::reset();
    // Colour has to be on for the white sequence to be written at the hang-up.
    terminal_set_ansi(1);
    scripted::keys("ab");  // then the line ends
    // 99 is a mark that stays in place unless edit_line returns and its result is stored.
    edit_call call{79, EDIT_TEXT, {}, 99};
    EXPECT_EQ(run_edit(&call), 0);
    EXPECT_EQ(call.result, 99) << "edit_line must not return on a hang-up";
    EXPECT_EQ(scripted::output(), "ab\033[1;37m") << "a hang-up leaves the terminal white";
    // Turns colour off again so that this test does not leave its own setting behind.
    terminal_set_ansi(0);
}

}  // namespace
