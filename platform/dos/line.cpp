// PARLIX.COM's line to the caller: standard output and standard input as the
// host hands them over. A device (the console, a serial port) gets every
// write at once; a file is filled in blocks of OUTPUT_BLOCK_SIZE bytes. Keys
// come from the console, within the idle limit, or from a redirected file
// byte by byte.
#include "platform/platform.h"
#include "platform/dos/dos.h"

// Laid out by the linker script.
extern "C" const uint16_t psp_environment;  // segment of the environment block

bool idle_value_bad;
uint32_t idle_limit_seconds;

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
uint32_t idle_limit_ticks;  // 0: wait for ever

bool console_key_ready() {
    regs r = {0x4406, 0, 0, 0};
    return !int21(r) && (r.ax & 0xff) == 0xff;
}

const int32_t SETTING_UNSET = -1;
const int32_t SETTING_BAD = -2;

// A number of seconds from the environment block (NAME=value strings, an
// empty one after the last): its digits, counted up to 1000000 and more;
// SETTING_UNSET when it is missing or empty, SETTING_BAD for anything but
// digits.
int32_t seconds_setting(const char* name) {
    const uint16_t segment = psp_environment;
    for (uint16_t at = 0; peek8(segment, at) != 0; ++at) {
        uint16_t i = 0;
        while (name[i] != 0 && peek8(segment, at + i) == static_cast<uint8_t>(name[i])) ++i;
        if (name[i] == 0) {
            int32_t seconds = 0;
            uint8_t c = peek8(segment, at + i);
            if (c == 0) break;
            for (; c != 0; c = peek8(segment, at + ++i)) {
                if (c < '0' || c > '9') return SETTING_BAD;
                if (seconds < 100000) seconds = seconds * 10 + (c - '0');
            }
            return seconds;
        }
        while (peek8(segment, at) != 0) ++at;
    }
    return SETTING_UNSET;
}

// The idle limit in seconds from PARLIX_IDLE_SECONDS. Missing, empty or
// anything but digits: IDLE_SECONDS_DEFAULT (and for anything but digits,
// idle_value_bad).
uint32_t idle_seconds() {
    int32_t seconds = seconds_setting("PARLIX_IDLE_SECONDS=");
    idle_value_bad = seconds == SETTING_BAD;
    return seconds < 0 ? IDLE_SECONDS_DEFAULT : static_cast<uint32_t>(seconds);
}

}  // namespace

void line_start() {
    output_is_file = !is_device(1);
    input_is_file = !is_device(0);
    idle_limit_seconds = idle_seconds();
    idle_limit_ticks = idle_limit_seconds * 1165 / 64;  // 18.2 ticks a second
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
        uint32_t start = bios_ticks();
        while (!console_key_ready()) {
            if (ticks_since(start) >= idle_limit_ticks) return KEY_IDLE;
            give_time_slice();
        }
    }
    // Direct console input: no echo, and no Ctrl-C check, so Ctrl-C is key 3.
    regs r = {0x0700, 0, 0, 0};
    int21(r);
    return static_cast<uint8_t>(r.ax);
}

int32_t idle_limit() { return static_cast<int32_t>(idle_limit_seconds); }

int16_t pause_setting() {
    int32_t seconds = seconds_setting("PARLIX_PAUSE=");
    if (seconds == SETTING_UNSET) return PAUSE_UNSET;
    return seconds < 0 || seconds > PAUSE_SECONDS_MOST ? PAUSE_BAD : static_cast<int16_t>(seconds);
}

int16_t key_waiting() {
    // A redirected file always answers at once: with a byte, or with its end,
    // which read_key reports as the hang-up.
    return input_is_file || console_key_ready();
}

// DOS has the console and no sockets: --socket and --telnet are unknown
// options, DOOR32.SYS's comm type and handle mean nothing here, and the
// line is ready as it is.
const char LINE_OPTIONS_HELP[] = "";
const char ENVIRONMENT_HELP[] = "";
int16_t line_option(const char*, const char*) { return OPTION_UNKNOWN; }
void choose_line(int16_t, int16_t, int16_t) {}
void start_caller_line() {}
void start_speaker() {}
