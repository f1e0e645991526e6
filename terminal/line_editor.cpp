// The line editor: one key at a time, filtered by the mode, echoed, and the
// bell for every key it refuses.
#include "terminal/line_editor.h"

#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/sequences.h"
#include "terminal/text.h"

// Keys come from get_key, which ends the run itself on a hang-up, so the loop needs no failure
// exit. Enter, backspace and ESC are handled before the mode filter is asked, and the buffer gets
// its NUL after every change, so it is a valid text at each return. What was typed before an ESC
// stays in it.
static int16_t accepts(int16_t mode, int16_t key) {
    if (mode == EDIT_NUMBER) return (key >= '0' && key <= '9') || key == '-';
    return key >= KEY_FIRST_PRINTABLE && key <= KEY_LAST_PRINTABLE;
}

int16_t edit_line(int16_t max_length, char (&buffer)[EDIT_LINE_SIZE], int16_t mode) {
    const int16_t longest = static_cast<int16_t>(EDIT_LINE_SIZE - 1);
    if (max_length > longest) max_length = longest;
    if (max_length < 1) max_length = 1;
    int16_t count = 0;
    buffer[0] = 0;
    for (;;) {
        int16_t key = get_key();
        if (key == KEY_ENTER) {
            put_text(SEQ_ENTER_ECHO);
            return count == 0 ? EDIT_EMPTY : EDIT_OK;
        }
        if (key == KEY_BACKSPACE) {
            if (count > 0) {
                put_text(SEQ_BACKSPACE_ERASE);
                buffer[--count] = 0;
            } else {
                put_text(SEQ_BELL);
            }
            continue;
        }
        if (key == KEY_ESCAPE) return EDIT_ESCAPE;
        // A full line refuses printable keys too; Enter, backspace and ESC were handled above and
        // still work at the limit.
        if (count == max_length || !accepts(mode, key)) {
            put_text(SEQ_BELL);
            continue;
        }
        char stored = static_cast<char>(key);
        if (mode == EDIT_UPPER || mode == EDIT_SECRET) stored = upper_case(stored);
        buffer[count++] = stored;
        buffer[count] = 0;
        put_char(mode == EDIT_SECRET ? 'X' : stored);
    }
}
