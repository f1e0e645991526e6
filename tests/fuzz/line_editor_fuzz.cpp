// Any key bytes, any mode and any max_length through the line editor: each
// call ends with one of its three results, the buffer holds only what the
// mode accepts and never more than the clamped length, a secret entry
// echoes nothing but X, and the run ends once the keys are used up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "scripted_platform.h"
#include "terminal/line_editor.h"

namespace {

struct editing {
    int16_t max_length;
    int16_t mode;
    char (*buffer)[EDIT_LINE_SIZE];
    int calls;
};

bool stored_ok(int16_t mode, unsigned char c) {
    if (mode == EDIT_NUMBER) return (c >= '0' && c <= '9') || c == '-';
    if (c < 32 || c > 126) return false;
    if (mode == EDIT_UPPER || mode == EDIT_SECRET) return !(c >= 'a' && c <= 'z');
    return true;
}

void edit_until_hang_up(void* context) {
    editing* e = static_cast<editing*>(context);
    int16_t limit = e->max_length > 79 ? 79 : e->max_length < 1 ? 1 : e->max_length;
    for (;;) {
        int16_t result = edit_line(e->max_length, *e->buffer, e->mode);
        e->calls++;
        FUZZ_CHECK(result == EDIT_OK || result == EDIT_EMPTY || result == EDIT_ESCAPE);
        size_t length = strnlen(*e->buffer, 80);
        FUZZ_CHECK(length < 80 && length <= static_cast<size_t>(limit));
        if (result == EDIT_OK) FUZZ_CHECK(length > 0);
        if (result == EDIT_EMPTY) FUZZ_CHECK(length == 0);
        for (size_t i = 0; i < length; i++) {
            unsigned char c = static_cast<unsigned char>((*e->buffer)[i]);
            if (e->mode >= EDIT_TEXT && e->mode <= EDIT_SECRET) FUZZ_CHECK(stored_ok(e->mode, c));
            else FUZZ_CHECK(c >= 32 && c <= 126);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    editing e;
    e.mode = static_cast<int16_t>(data[0] < 0xf0 ? data[0] % 4 : static_cast<int8_t>(data[0]));
    e.max_length = static_cast<int16_t>(data[1] | (data[2] << 8));
    e.calls = 0;
    // Exactly the 80 bytes a caller must give, so a write past them is caught.
    std::string keys(reinterpret_cast<const char*>(data) + 3, size - 3);
    e.buffer = new char[1][EDIT_LINE_SIZE];
    scripted::reset();
    scripted::keys(keys);
    int status = scripted::run_ending(edit_until_hang_up, &e);
    FUZZ_CHECK(status == 0);  // the keys ran out: a hang-up, which ends the run
    delete[] e.buffer;

    // Enter and ESC end a call; every other key is echoed once, rings the
    // bell, or (Backspace) erases. An ESC with "[" or "O" behind it starts a
    // cursor key's sequence, which ends nothing (all keys are ready at once
    // here, and a sequence never swallows a CR or an ESC).
    size_t enters = 0;
    for (size_t i = 0; i < keys.size(); i++) {
        bool sequence = keys[i] == 27 && i + 1 < keys.size() && (keys[i + 1] == '[' || keys[i + 1] == 'O');
        enters += (keys[i] == 13 || (keys[i] == 27 && !sequence)) ? 1 : 0;
    }
    FUZZ_CHECK(static_cast<size_t>(e.calls) == enters);
    if (e.mode == EDIT_SECRET) {
        for (char c : scripted::output()) {
            FUZZ_CHECK(c == 'X' || c == '\a' || c == '\b' || c == ' ' || c == '\r' || c == '\n');
        }
    }
    return 0;
}
