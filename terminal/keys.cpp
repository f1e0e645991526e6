// Keys from the caller's line: the Enter rule and cursor-key sequences.
#include "terminal/keys.h"

#include "platform/platform.h"
#include "request/ending.h"
#include "terminal/output.h"

static const int16_t NO_KEY = -2;

static int16_t held_byte = NO_KEY;  // taken from the line behind an ESC: the next byte to handle
static int16_t ready_key = NO_KEY;  // a whole key that key_ready found
static int16_t after_cr = 0;        // the last key handed on was Enter
static int16_t after_escape = 0;    // an ESC came with a byte waiting behind it
static int16_t skipping = 0;        // "[" or "O" while the rest of a sequence is due
static int32_t idle_seconds = IDLE_SECONDS_DEFAULT;

void use_idle_limit(int32_t seconds) {
    idle_seconds = seconds;
    set_idle_limit(seconds);
}

// The next key by the rules above. Bytes that are no key (telnet commands,
// sequences, the rest of an Enter) are skipped here, for every platform:
// with `wait` until a key comes or the idle limit, which they do not
// restart, runs out; without it only among the bytes already on the line,
// and at most KEY_TEST_BYTES of them, so that a caller who floods the line
// holds up nothing. NO_KEY when none was found; KEY_HANGUP when the caller
// is gone, KEY_IDLE when the idle limit ran out.
static int16_t next_key(int16_t wait) {
    if (wait) key_wait_begins();
    for (int16_t taken = 0;;) {
        int16_t byte = held_byte;
        held_byte = NO_KEY;
        if (byte == NO_KEY) {
            if (!wait && taken == KEY_TEST_BYTES) return NO_KEY;
            // Behind an ESC only a byte that has already come counts (telnet
            // commands between them aside).
            if ((after_escape || !wait) && !key_waiting()) {
                if (!after_escape) return NO_KEY;
                after_escape = 0;
                return KEY_ESCAPE;
            }
            byte = read_key();
            taken++;
        }
        if (byte == KEY_NOTHING) continue;
        if (after_escape) {
            after_escape = 0;
            skipping = sequence_begun(byte);
            if (skipping != 0) continue;
            held_byte = byte;
            return KEY_ESCAPE;
        }
        // The rest of a sequence (see sequence_byte); a byte that breaks
        // it, the line's end too, is handled as it is.
        if (skipping != 0) {
            int16_t rule = sequence_byte(skipping, byte);
            if (rule != SEQUENCE_BROKEN) {
                if (rule == SEQUENCE_ENDS) skipping = 0;
                continue;
            }
            skipping = 0;
        }
        if (byte < 0) return byte;
        if (after_cr && (byte == '\n' || byte == 0)) {
            after_cr = 0;
            continue;
        }
        after_cr = byte == KEY_ENTER ? 1 : 0;
        if (byte == KEY_ESCAPE) {
            if (!key_waiting()) return KEY_ESCAPE;
            after_escape = 1;
            continue;
        }
        return byte;
    }
}

int16_t get_key() {
    int16_t key = ready_key;
    ready_key = NO_KEY;
    if (key == NO_KEY) key = next_key(1);
    if (key == KEY_IDLE) {
        // The caller is still there to read why the door goes.
        put_text("\nNo key for ");
        put_decimal(idle_seconds, 1);
        put_text(idle_seconds == 1 ? " second: goodbye.\n" : " seconds: goodbye.\n");
    }
    if (key < 0) end_run(0);
    return key;
}

int16_t key_ready() {
    if (ready_key == NO_KEY) ready_key = next_key(0);
    return ready_key != NO_KEY ? 1 : 0;
}

void forget_keys() {
    held_byte = NO_KEY;
    ready_key = NO_KEY;
    after_cr = 0;
    after_escape = 0;
    skipping = 0;
}
