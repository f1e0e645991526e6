// The settings editor's menu. Changes live in memory until the sysop leaves
// with Q or ESC, which saves them.
#include "settings/settings_editor.h"

#include "build_settings.h"
#include "platform/platform.h"
#include "terminal/colour.h"
#include "request/ending.h"
#include "terminal/keys.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "terminal/sequences.h"
#include "terminal/text.h"
#include "terminal/values.h"

// The reason that opens the editor for a caller of level 255; a setting of
// the build, like the first-run passwords.
static const char KEYWORD[] = PARLIX_EDITOR_KEYWORD;

// The longest new password the menu takes; a hand-edited PARLIX.DAT may
// hold one of up to PASSWORD_WIDTH.
static const int16_t PASSWORD_EDIT_LENGTH = 9;
static_assert(PASSWORD_EDIT_LENGTH <= PASSWORD_WIDTH, "a new password fits its field");
// The no-answer message is typed up to the whole width of its field.
static const int16_t MESSAGE_EDIT_LENGTH = MESSAGE_WIDTH;

int16_t opens_settings_editor(const char* reason, int16_t security_level) {
    if (security_level != LEVEL_MOST) return 0;
    size_t i = 0;
    for (; KEYWORD[i] != 0; i++) {
        if (upper_case(reason[i]) != KEYWORD[i]) return 0;
    }
    return reason[i] == 0 ? 1 : 0;
}

// Only the sysop reaches the menu (level 255 and the keyword), and it is
// where the sysop reads the passwords: they are shown and typed in the clear.
static void show_menu(const pager_settings* s) {
    put_text(SEQ_FORM_FEED);
    colour_white();
    put_text("A. Available - Start Time        : ");
    put_decimal(s->start_time, 4);
    put_text("\nB. Available - End Time          : ");
    put_decimal(s->end_time, 4);
    put_text("\nC. Minimum SL to Page After Hours: ");
    put_decimal(s->min_after_hours_sl, 3);
    put_text("\nD. Always Require Password?      : ");
    put_text(s->always_require_password != 0 ? "Yes\n" : "No\n");
    put_text("E. After-Hours Password  (Real)  : ");
    put_text(s->real_password);
    put_text("\nF. After-Hours Password  (Fake)  : ");
    put_text(s->fake_password);
    put_text("\nG. No-Answer Message             :\n      ");
    put_text(s->no_answer_message);
    put_text("\n");
    colour_yellow();
    put_text("\n\nOption (A-G,Q): ");
    colour_white();
}

// Options A to C: a number of up to four keys, kept only when it lies in
// low..high. A time is kept by its range alone (time_in_range): 975, whose
// minutes no clock shows, is kept too, as the menu always has; --check
// warns of what the gate then does.
static void edit_number(const char* prompt, int16_t* field, int16_t low, int16_t high,
                        char (&scratch)[EDIT_LINE_SIZE]) {
    put_text(prompt);
    colour_white();
    if (edit_line(4, scratch, EDIT_NUMBER) != EDIT_OK) return;
    int16_t value = parse_decimal(scratch);
    if (value >= low && value <= high) *field = value;
}

// Options E to G: a text, kept when it is not empty.
static void edit_text(const char* prompt, char* field, size_t width, int16_t length, int16_t mode,
                      char (&scratch)[EDIT_LINE_SIZE]) {
    put_text(prompt);
    colour_white();
    if (edit_line(length, scratch, mode) != EDIT_OK) return;
    copy_text(field, width, scratch);
}
template <size_t N>
static void edit_text(const char* prompt, char (&field)[N], int16_t length, int16_t mode,
                      char (&scratch)[EDIT_LINE_SIZE]) {
    edit_text(prompt, field, N - 1, length, mode, scratch);
}

void end_not_saved() {
    // The sysop must not leave believing the change was kept.
    colour_white();
    put_text("PARLIX.DAT could not be saved!\n");
    exit_program(1);
}

void run_settings_editor(pager_settings* s, const drop_info* drop, char (&scratch)[EDIT_LINE_SIZE]) {
    edit_settings(s, scratch);
    // Refused too when another save came first: that one is kept.
    if (save_settings(s, drop) != 0) end_not_saved();
    end_run(0);
}

void edit_settings(pager_settings* s, char (&scratch)[EDIT_LINE_SIZE]) {
    for (;;) {
        show_menu(s);
        char key = upper_case(static_cast<char>(get_key()));
        put_char(key);
        put_text("\n");
        colour_yellow();
        put_text("\n");
        switch (key) {
        case 'Q':
        case KEY_ESCAPE:
            return;
        case 'A':
            edit_number("Enter new available start time: ", &s->start_time, 0, TIME_OF_DAY_MOST, scratch);
            break;
        case 'B':
            edit_number("Enter new available end time: ", &s->end_time, 0, TIME_OF_DAY_MOST, scratch);
            break;
        case 'C':
            edit_number("Enter minimum Security Level to page after hours: ", &s->min_after_hours_sl, 0,
                        LEVEL_MOST, scratch);
            break;
        case 'D': {
            put_text("Always Require Password to Page? (Y/N): ");
            char answer = upper_case(static_cast<char>(get_key()));
            colour_white();
            if (answer == 'Y') {
                put_text("Yes\n");
                s->always_require_password = 1;
            } else if (answer == 'N') {
                put_text("No\n");
                s->always_require_password = 0;
            }
            break;
        }
        case 'E':
            edit_text("Enter new (real) after-hours password: ", s->real_password, PASSWORD_EDIT_LENGTH,
                      EDIT_UPPER, scratch);
            break;
        case 'F':
            edit_text("Enter new (fake) after-hours password: ", s->fake_password, PASSWORD_EDIT_LENGTH,
                      EDIT_UPPER, scratch);
            break;
        case 'G':
            edit_text("Enter new message if no answer from sysop:\nMSG: ", s->no_answer_message,
                      MESSAGE_EDIT_LENGTH, EDIT_TEXT, scratch);
            break;
        default:
            break;
        }
    }
}
