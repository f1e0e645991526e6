// The caller's keys on Linux: the line (standard input, or the host's
// socket) one byte at a time, within the idle limit the core sets.
// A byte of a telnet command is no key (KEY_NOTHING): the core skips it,
// and it does not restart the limit. What key_waiting takes from the line
// is held for the next read_key.

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/line/telnet.h"

#include <cerrno>
#include <climits>

#include <poll.h>
#include <unistd.h>

int64_t idle_limit_ns = int64_t(IDLE_SECONDS_DEFAULT) * 1000000000;

namespace {

// What one try at the line gave.
enum read_result { READ_NOTHING = 0, READ_A_KEY = 1, READ_LINE_GONE = -1 };

bool key_held = false;      // key_waiting has taken held_key from the line
int16_t held_key = 0;       // a key, or KEY_NOTHING
bool input_gone = false;    // end of input or a read error: every wait ends at once
int64_t wait_deadline = 0;  // when the idle limit of the wait under way runs out

// Takes the next byte from the line and gives the key it stands for (or
// KEY_NOTHING), waiting for it up to the idle limit when `wait` is set, or
// not at all otherwise.
read_result take_key(bool wait, int16_t* key) {
    const bool limited = wait && idle_limit_ns > 0;
    const int64_t deadline = wait_deadline;
    for (;;) {
        int timeout_ms = 0;
        if (wait && !limited) {
            timeout_ms = -1;
        } else if (limited) {
            int64_t left = deadline - monotonic_ns();
            if (left <= 0) return READ_NOTHING;
            int64_t ms = (left + 999999) / 1000000;
            timeout_ms = ms > INT_MAX ? INT_MAX : int(ms);
        }
        // Until the door has waited once, a look comes first: a line that
        // has its byte (or its end) ready needs no wait, and no more than
        // a run that waits starts (door_waits).
        const bool look_first = timeout_ms != 0 && !door_has_waited();
        struct pollfd line = {line_in_fd, POLLIN, 0};
        int ready = poll(&line, 1, look_first ? 0 : timeout_ms);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return READ_LINE_GONE;
        }
        if (ready == 0) {
            if (look_first) door_waits();
            if (!wait) return READ_NOTHING;
            continue;  // the deadline test above decides
        }
        // One byte at a time: whatever follows belongs to whoever reads the
        // line after us.
        unsigned char byte;
        ssize_t got = read(line_in_fd, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) return READ_LINE_GONE;
        int16_t taken = line_byte(byte);
        *key = taken == TELNET_COMMAND ? KEY_NOTHING : key_from_byte(static_cast<unsigned char>(taken));
        // The host's Enter after its menu key is no key either.
        if (*key != KEY_NOTHING && host_enter_dropped(*key)) *key = KEY_NOTHING;
        return READ_A_KEY;
    }
}

}  // namespace

// The most seconds fit in nanoseconds: 2^31 s is some 2.1e18 ns.
static_assert(IDLE_SECONDS_MOST <= INT64_MAX / 1000000000, "the idle limit fits in nanoseconds");

void set_idle_limit(int32_t seconds) { idle_limit_ns = int64_t(seconds < 0 ? 0 : seconds) * 1000000000; }

void key_wait_begins() { wait_deadline = monotonic_ns() + idle_limit_ns; }

int16_t read_key() {
    if (key_held) {
        key_held = false;
        return held_key;
    }
    if (input_gone) return KEY_HANGUP;
    int16_t key = 0;
    read_result got = take_key(true, &key);
    if (got == READ_A_KEY) return key;
    if (got == READ_NOTHING) return KEY_IDLE;  // the limit ran out, the line is still there
    input_gone = true;
    return KEY_HANGUP;
}

int16_t key_waiting() {
    if (key_held || input_gone) return 1;
    int16_t key = 0;
    read_result got = take_key(false, &key);
    if (got == READ_A_KEY) {
        key_held = true;
        held_key = key;
    }
    if (got == READ_LINE_GONE) input_gone = true;
    return got != READ_NOTHING;
}
