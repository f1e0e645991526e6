// Keys from the caller's line, as the rest of the door sees them.
//
// Two rules hold for every build, whatever sends the keys:
//   - Enter is CR. A LF or NUL right after a CR is the second half of a
//     telnet Enter (CR LF, CR NUL) and is not a key.
//   - An ESC with "[" or "O" already waiting behind it starts the sequence a
//     cursor or function key sends (ESC [ A, ESC O P, ESC [ 1 5 ~ ...). The
//     whole sequence is read and dropped, as if no key had been pressed. A
//     lone ESC, or ESC and any other byte, is ESC. get_key waits for the
//     rest of a sequence (within the idle limit); key_ready never waits:
//     it skips what has come, and the rest is skipped as it comes.
// Bytes that are no key (telnet commands, sequences) never restart the idle
// limit, and one key_ready looks at no more than KEY_TEST_BYTES of them.
#ifndef PARLIX_KEYS_H
#define PARLIX_KEYS_H

#include <cstdint>

#include "platform/platform.h"

// The keys the door gives a meaning of its own are the platform's codes
// (KEY_ENTER, KEY_BACKSPACE, KEY_ESCAPE in platform/platform.h), which
// read_key returns; the printable ones are these.
const int16_t KEY_FIRST_PRINTABLE = 32;  // space: the printable codes run from here
const int16_t KEY_LAST_PRINTABLE = 126;  // "~" to here

// Whether the byte after an ESC begins a sequence, and which (its `kind`
// for sequence_byte, below): "[" or "O"; 0 when ESC is a key of its own.
inline int16_t sequence_begun(int16_t byte_after_escape) {
    return byte_after_escape == '[' || byte_after_escape == 'O' ? byte_after_escape : 0;
}

// The sequence rule above for one byte, wherever the bytes come from: a
// byte of the sequence begun by ESC `kind` ("[" or "O") that is still under
// way. ESC O takes one byte; ESC [ runs through a final byte of 0x40..0x7E
// ("@" to "~"). A byte that cannot be part of a sequence (a control code,
// DEL, 128..255) ends it and is a key of its own, so an Enter is never
// swallowed.
const int16_t SEQUENCE_GOES_ON = 0;
const int16_t SEQUENCE_ENDS = 1;    // the byte was its last
const int16_t SEQUENCE_BROKEN = 2;  // it has ended, and the byte is a key
inline int16_t sequence_byte(int16_t kind, int16_t byte) {
    if (byte < KEY_FIRST_PRINTABLE || byte > KEY_LAST_PRINTABLE) return SEQUENCE_BROKEN;
    return kind == 'O' || byte >= '@' ? SEQUENCE_ENDS : SEQUENCE_GOES_ON;
}

// The most bytes one key_ready takes from the line before it says no key
// has come: a caller who floods the line with bytes that are no key cannot
// hold up the alarm or a held ending, which test for a key between their
// steps. Plenty for any keys typed or pasted between two tests.
const int16_t KEY_TEST_BYTES = 256;

// Waits for the next key. A hang-up (end of input, a dead line) ends the
// run here, as every wait for a key must; so does an idle caller, who is
// told first: "No key for N seconds: goodbye." on a line of its own.
int16_t get_key();

// Non-zero when get_key would return at once; returns at once itself. May
// take bytes from the line to look at them; get_key then hands over what
// they came to.
int16_t key_ready();

// The idle limit, in seconds (0: none), that the keys are read within:
// the platform keeps it, and the goodbye names it.
void use_idle_limit(int32_t seconds);

// Forgets anything held back from the line: a new run on the same machine
// starts with none.
void forget_keys();

#endif
