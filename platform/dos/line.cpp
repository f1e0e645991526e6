// PARLIX.COM's line to the caller: standard output and standard input as the
// host hands them over. A device (the console, a serial port) gets every
// write at once; a file is filled in blocks of OUTPUT_BLOCK_SIZE bytes. Keys
// come from the console, within the idle limit, or from a redirected file
// byte by byte.
#include "platform/platform.h"
#include "platform/dos/dos.h"
#include "terminal/text.h"

// Laid out by the linker script.
extern "C" const uint16_t psp_environment;  // segment of the environment block

namespace {

// True when the handle is a character device (the console, a serial port)
// rather than a file.
bool is_device(uint16_t handle) {
    regs r = {0x4400, handle, 0, 0};
    return !int21(r) && (r.dx & 0x80);
}

// ---- Standard output ------------------------------------------------------

bool output_is_file;
char output_block[OUTPUT_BLOCK_SIZE];
uint16_t output_used;

// ---- Keys -----------------------------------------------------------------

bool input_is_file;
uint32_t idle_limit_ticks = IDLE_SECONDS_DEFAULT * 1165 / 64;  // 0: wait for ever
uint32_t waited;  // ticks waited for a key since the wait for it began

bool console_key_ready() {
    regs r = {0x4406, 0, 0, 0};
    return !int21(r) && (r.ax & 0xff) == 0xff;
}

}  // namespace

void line_start() {
    output_is_file = !is_device(1);
    input_is_file = !is_device(0);
}

// A limit of more seconds is kept as this many, where a count in ticks
// would no longer fit: some 42 days, which is for ever to a caller.
const int32_t IDLE_SECONDS_COUNTED = static_cast<int32_t>(0xffffffffu / 1165);

void set_idle_limit(int32_t seconds) {
    if (seconds > IDLE_SECONDS_COUNTED) seconds = IDLE_SECONDS_COUNTED;
    idle_limit_ticks = static_cast<uint32_t>(seconds) * 1165 / 64;  // 18.2 ticks a second
}

// A byte of the environment block, once env_segment has pointed FS at it
// (nothing else here moves FS meanwhile).
inline void env_segment(uint16_t segment) { asm volatile("movw %w0, %%fs" : : "r"(segment)); }
inline uint8_t env_byte(uint16_t offset) {
    uint8_t value;
    asm volatile("movb %%fs:(%w1), %0" : "=q"(value) : "b"(offset));
    return value;
}

// PARLIX.CFG's values, laid out as the environment block is, after it.
static char adopted[512];
static uint16_t adopted_used;

// `name`'s value in a block of NAME=value strings (an empty one after the
// last) at `at` in `segment`.
static int16_t block_text(uint16_t segment, uint16_t at, const char* name, char* text, size_t capacity) {
    // The core always gives room for a character.
    env_segment(segment);
    while (env_byte(at) != 0) {
        const char* n = name;
        while (*n != 0 && env_byte(at) == static_cast<uint8_t>(*n)) ++n, ++at;
        if (*n == 0 && env_byte(at) == '=') {
            for (size_t i = 0;; ++i) {
                if (i + 1 == capacity) {
                    text[i] = 0;
                    return ENVIRONMENT_TOO_LONG;
                }
                if ((text[i] = static_cast<char>(env_byte(++at))) == 0) return ENVIRONMENT_SET;
            }
        }
        while (env_byte(at++) != 0) {
        }
    }
    return ENVIRONMENT_UNSET;
}

int16_t environment_text(const char* name, char* text, size_t capacity) {
    // The environment block is in a segment of its own.
    int16_t found = block_text(psp_environment, 0, name, text, capacity);
    if (found != ENVIRONMENT_UNSET) return found;
    uint16_t data;
    asm("movw %%ds, %0" : "=r"(data));
    return block_text(data, near(adopted), name, text, capacity);
}

int16_t adopt_setting(const char* name, const char* value) {
    // NAME=value and its NUL, before the empty string that ends the block.
    // A full block (its last byte is the empty string that ends it) has no
    // room for even an empty NAME=, and the width below would wrap.
    if (size_t(adopted_used) + 2 > sizeof adopted) return -1;
    char* at = adopted + adopted_used;
    size_t width = sizeof adopted - adopted_used - 2;
    if (copy_text(at, width, name) != 0 || append_whole(at, width, "=") != 0 ||
        append_whole(at, width, value) != 0) {
        *at = 0;  // the block ends where it did
        return -1;
    }
    adopted_used = static_cast<uint16_t>(adopted_used + text_length(at) + 1);
    return 0;
}

int16_t write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    if (count > 0x7fff) count = 0x7fff;
    regs r = {0x4000, handle, count, near(bytes)};
    return int21(r) ? -1 : static_cast<int16_t>(r.ax);
}

bool flush_output() {
    uint16_t count = output_used;
    output_used = 0;
    return count == 0 || write_handle(1, output_block, count) == static_cast<int16_t>(count);
}

void hang_up() {
    tone_off();
    terminate(0);
}

void out_write(const char* bytes, size_t count) {
    while (count > 0) {
        if (!output_is_file) {
            uint16_t part = count > 0x7fff ? 0x7fff : static_cast<uint16_t>(count);
            if (write_handle(1, bytes, part) != static_cast<int16_t>(part)) hang_up();
            bytes += part;
            count -= part;
            continue;
        }
        output_block[output_used++] = *bytes++;
        --count;
        if (output_used == sizeof output_block && !flush_output()) hang_up();
    }
}

int16_t read_key() {
    if (input_is_file) {
        char key;
        regs r = {0x3f00, 0, 1, near(&key)};
        if (int21(r) || r.ax == 0) return KEY_HANGUP;
        return static_cast<uint8_t>(key);
    }
    if (idle_limit_ticks != 0) {
        // The wait is added up a look at the clock at a time, so that a
        // limit longer than a day still runs out: the BIOS count goes back
        // to 0 at every midnight.
        uint32_t last = bios_ticks();
        while (!console_key_ready()) {
            const uint32_t now = bios_ticks();
            waited += ticks_between(last, now);
            last = now;
            if (waited >= idle_limit_ticks) return KEY_IDLE;
            give_time_slice();
        }
    }
    // Direct console input: no echo, and no Ctrl-C check, so Ctrl-C is key 3.
    regs r = {0x0700, 0, 0, 0};
    int21(r);
    return static_cast<uint8_t>(r.ax);
}

void key_wait_begins() { waited = 0; }

int16_t key_waiting() {
    // A redirected file always answers at once: with a byte, or with its end,
    // which read_key reports as the hang-up.
    return input_is_file || console_key_ready();
}

// DOS has the console and no sockets: --socket and --telnet are unknown
// options, DOOR32.SYS's comm type, handle and host mean nothing here, and
// the line is ready as it is (the host's Enter included: the console's keys
// are the caller's as they come).
const char LINE_OPTIONS_HELP[] = "";
const char MAKE_FOLDER_HOW[] = "MD";

const char ENVIRONMENT_HELP[] = "";
int16_t line_option(const char*, const char*) { return OPTION_UNKNOWN; }
void choose_line(int16_t, int16_t, const char*, int16_t) {}
void start_caller_line() {}
void start_speaker() {}
void first_prompt_shown() {}
