// Keys from the caller's line: the Enter rule and cursor-key sequences.
#include "terminal/keys.h"

#include "platform/platform.h"
#include "terminal/ending.h"
#include "terminal/output.h"

static const int16_t NO_KEY = -2;

static int16_t held_byte = NO_KEY;  // taken from the line to look behind an ESC
static int16_t ready_key = NO_KEY;  // a whole key that key_ready found
static int16_t after_cr = 0;        // the last key handed on was Enter
static int16_t skipping = 0;        // "[" or "O" while the rest of a sequence is due
static int32_t idle_seconds = IDLE_SECONDS_DEFAULT;

void use_idle_limit(int32_t seconds) {
    idle_seconds = seconds;
    set_idle_limit(seconds);
}

static int16_t take_byte() {
    int16_t byte = held_byte;
    if (byte != NO_KEY) {
        held_byte = NO_KEY;
        return byte;
    }
    return read_key();
}

// Skips the rest of the sequence under way, if any. For ESC O it is one
// byte; for ESC [ it runs through a final byte 0x40..0x7E. A byte that
// cannot be part of a sequence (a control code, DEL, 128..255) ends it and
// is kept as the next key, so an Enter is never swallowed. Without `wait`
// only the bytes already on the line are skipped: the rest is skipped when
// it comes, so a caller who sends half a sequence cannot hold up the alarm.
// Returns 0 when the sequence is still under way.
static int16_t skip_sequence(int16_t wait) {
    while (skipping != 0) {
        if (!wait && !key_waiting()) return 0;
        int16_t byte = take_byte();
        int16_t rule = sequence_byte(skipping, byte);
        if (rule == SEQUENCE_BROKEN) {
            held_byte = byte;
            skipping = 0;
        } else if (rule == SEQUENCE_ENDS) {
            skipping = 0;
        }
    }
    return 1;
}

// The next key by the rules above, or NO_KEY when `wait` is 0 and none is
// ready. KEY_HANGUP when the caller is gone, KEY_IDLE when the idle limit
// ran out.
static int16_t next_key(int16_t wait) {
    for (;;) {
        if (!skip_sequence(wait)) return NO_KEY;
        if (held_byte == NO_KEY && !wait && !key_waiting()) return NO_KEY;
        int16_t key = take_byte();
        if (key < 0) return key;
        if (after_cr && (key == '\n' || key == 0)) {
            after_cr = 0;
            continue;
        }
        after_cr = key == KEY_ENTER ? 1 : 0;
        if (key == KEY_ESCAPE && key_waiting()) {
            int16_t next = read_key();
            if (next == '[' || next == 'O') {
                skipping = next;
                continue;
            }
            held_byte = next;
        }
        return key;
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
    skipping = 0;
}
