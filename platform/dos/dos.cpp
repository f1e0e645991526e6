// The MS-DOS platform of PARLIX.COM: the caller's line is standard input and
// output as the host hands them over, files go through DOS's handle calls,
// and the speaker, the timer and the screen are driven directly (PIT channel
// 2 and port 61h, PIT channel 0, INT 10h). Built for a 386 in real mode.
#include "platform/platform.h"
#include "platform/dos/arguments.h"

// Laid out by the linker script and the start-up code.
extern "C" {
extern const uint16_t psp_environment;     // segment of the environment block
extern const uint8_t psp_command_tail[128];  // length byte, text, CR
extern void (*const __init_array_start[])();
extern void (*const __init_array_end[])();
[[noreturn]] void dos_main();
}

namespace {

// ---- DOS and BIOS calls ---------------------------------------------------

struct regs {
    uint16_t ax, bx, cx, dx;
};

// INT 21h with the four registers in and out. Returns true when DOS reports
// an error (carry set); AX then holds the DOS error code.
bool int21(regs& r) {
    bool failed;
    asm volatile("int $0x21\n\tsetc %4"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=m"(failed)
                 :
                 : "cc", "memory");
    return failed;
}

// Pointers are offsets in our one segment, which is DS, ES and SS alike.
uint16_t near(const void* pointer) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer)); }

void outb(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

uint8_t inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// Memory outside our segment (the BIOS data area, the environment block).
uint8_t peek8(uint16_t segment, uint32_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(offset));
    return value;
}

uint32_t peek32(uint16_t segment, uint32_t offset) {
    uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(value) : "r"(segment), "r"(offset));
    return value;
}

const uint16_t BIOS_DATA = 0x40;

// The BIOS tick count at 0040:006Ch: 1193181 / 65536 ticks a second, back to
// 0 at midnight after this many.
const uint32_t TICKS_PER_DAY = 0x1800B0;
uint32_t bios_ticks() { return peek32(BIOS_DATA, 0x6c); }

uint32_t ticks_between(uint32_t start, uint32_t end) {
    return end >= start ? end - start : end + TICKS_PER_DAY - start;
}

uint32_t ticks_since(uint32_t start) { return ticks_between(start, bios_ticks()); }

// Hands the rest of our time slice to whatever shares the machine: DOS's
// idle hook for TSRs, and the release call of Windows, OS/2 and emulators.
void give_time_slice() {
    asm volatile("int $0x28" : : : "memory");
    asm volatile("int $0x2f" : : "a"(0x1680) : "cc", "memory");
}

[[noreturn]] void terminate(int16_t status) {
    asm volatile("int $0x21" : : "a"(0x4c00 | (status & 0xff)));
    __builtin_unreachable();
}

// Writes 1 to 32767 bytes (a count of 0 would cut a file off where it
// stands). Returns the number written, or -1.
int16_t write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    if (count > 0x7fff) count = 0x7fff;
    regs r = {0x4000, handle, count, near(bytes)};
    return int21(r) ? -1 : static_cast<int16_t>(r.ax);
}

// True when the handle is a character device (the console, a serial port)
// rather than a file.
bool is_device(uint16_t handle) {
    regs r = {0x4400, handle, 0, 0};
    return !int21(r) && (r.dx & 0x80);
}

// Renames a file within its drive; returns 0 or the DOS error code.
uint16_t rename_file(const char* from, const char* to) {
    uint16_t ax = 0x5600;
    bool failed;
    asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=m"(failed) : "d"(near(from)), "D"(near(to)) : "cc", "memory");
    return failed ? ax : 0;
}

size_t length_of(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// ---- Standard output ------------------------------------------------------

bool output_is_file;
char output_block[512];
uint16_t output_used;

// Sends what is buffered. False when the line is gone (or the disk is full).
bool flush_output() {
    uint16_t count = output_used;
    output_used = 0;
    return count == 0 || write_handle(1, output_block, count) == static_cast<int16_t>(count);
}

[[noreturn]] void hang_up() {
    tone_off();
    terminate(0);
}

// ---- Keys -----------------------------------------------------------------

bool input_is_file;
uint32_t idle_limit_ticks;  // 0: wait for ever

bool console_key_ready() {
    regs r = {0x4406, 0, 0, 0};
    return !int21(r) && (r.ax & 0xff) == 0xff;
}

// The idle limit in seconds from PARLIX_IDLE_SECONDS in the environment
// block (NAME=value strings, an empty one after the last). Missing, empty or
// anything but digits: 300 (and for anything but digits, idle_value_bad).
bool idle_value_bad;
uint32_t idle_limit_seconds;

uint32_t idle_seconds() {
    static const char name[] = "PARLIX_IDLE_SECONDS=";
    const uint16_t segment = psp_environment;
    for (uint16_t at = 0; peek8(segment, at) != 0; ++at) {
        uint16_t i = 0;
        while (name[i] != 0 && peek8(segment, at + i) == static_cast<uint8_t>(name[i])) ++i;
        if (name[i] == 0) {
            uint32_t seconds = 0;
            uint8_t c = peek8(segment, at + i);
            if (c == 0) break;
            for (; c != 0; c = peek8(segment, at + ++i)) {
                if (c < '0' || c > '9') {
                    idle_value_bad = true;
                    return 300;
                }
                if (seconds < 100000) seconds = seconds * 10 + (c - '0');
            }
            return seconds;
        }
        while (peek8(segment, at) != 0) ++at;
    }
    return 300;
}

// ---- The timer ------------------------------------------------------------

// PIT channel 0, which the BIOS runs in mode 3: the count falls by 2 for each
// of the 1193181 input pulses a second and starts again at 65536 twice in
// each 55 ms period.
uint16_t timer_count() {
    outb(0x43, 0x00);  // latch channel 0
    uint8_t low = inb(0x40);
    return static_cast<uint16_t>(low | inb(0x40) << 8);
}

const int32_t PULSES_PER_SECOND = 1193181;

bool pause_paced;           // a pause has ended, and its figures below hold
uint16_t pause_end_count;   // channel 0 when it ended
uint32_t pause_end_ticks;   // the BIOS tick count then
int32_t pause_overrun;      // pulses it ran past its target

uint32_t append_handles;  // one bit for each handle opened with FILE_APPEND

}  // namespace

// ---- The platform operations ----------------------------------------------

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
            if (ticks_since(start) >= idle_limit_ticks) return KEY_HANGUP;
            give_time_slice();
        }
    }
    // Direct console input: no echo, and no Ctrl-C check, so Ctrl-C is key 3.
    regs r = {0x0700, 0, 0, 0};
    int21(r);
    return static_cast<uint8_t>(r.ax);
}

int16_t key_waiting() {
    // A redirected file always answers at once: with a byte, or with its end,
    // which read_key reports as the hang-up.
    return input_is_file || console_key_ready();
}

void tone_on(int16_t hertz) {
    if (hertz <= 18) return;
    uint16_t divisor = static_cast<uint16_t>(PULSES_PER_SECOND / hertz);
    outb(0x43, 0xb6);  // channel 2, low byte then high byte, square wave
    outb(0x42, static_cast<uint8_t>(divisor));
    outb(0x42, static_cast<uint8_t>(divisor >> 8));
    uint8_t gate = inb(0x61);
    if ((gate & 3) != 3) outb(0x61, gate | 3);
}

void tone_off() { outb(0x61, inb(0x61) & ~3); }

void pause_ms(int16_t milliseconds) {
    if (milliseconds <= 0) return;
    int32_t target = milliseconds * 1193L + milliseconds * 181L / 1000;  // 1193.181 a ms
    uint16_t previous = timer_count();
    uint32_t previous_ticks = bios_ticks();
    // Time since the previous pause counts towards this one, as does what the
    // previous one overran, unless the gap was too long for channel 0 (which
    // comes round every 27.5 ms) to measure.
    int32_t done = 0;
    if (pause_paced && ticks_since(pause_end_ticks) <= 1)
        done = pause_overrun + (static_cast<uint16_t>(pause_end_count - previous) >> 1);
    while (done < target) {
        give_time_slice();
        uint16_t now = timer_count();
        uint32_t now_ticks = bios_ticks();
        uint32_t ticks = ticks_between(previous_ticks, now_ticks);
        done += static_cast<uint16_t>(previous - now) >> 1;
        // A time slice given away can outlast channel 0's round; the BIOS
        // ticks then tell at least how many whole 55 ms periods went by.
        if (ticks >= 2) done += (ticks - 1) * 65536;
        previous = now;
        previous_ticks = now_ticks;
    }
    pause_overrun = done - target;
    pause_end_count = previous;
    pause_end_ticks = bios_ticks();
    pause_paced = true;
}

void clear_local_screen() {
    uint8_t last_row = peek8(BIOS_DATA, 0x84);  // 0 on adapters that keep no count
    if (last_row == 0) last_row = 24;
    uint8_t last_column = static_cast<uint8_t>(peek8(BIOS_DATA, 0x4a) - 1);
    uint16_t page = peek8(BIOS_DATA, 0x62);
    // Some BIOSes lose BP in the scroll call.
    asm volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
                 :
                 : "a"(0x0600), "b"(0x0700), "c"(0), "d"(last_row << 8 | last_column)
                 : "cc", "memory");
    asm volatile("push %%bp\n\tint $0x10\n\tpop %%bp" : : "a"(0x0200), "b"(page << 8), "d"(0) : "cc", "memory");
}

void time_of_day(int16_t* hour, int16_t* minute) {
    regs r = {0x2c00, 0, 0, 0};
    int21(r);
    *hour = r.cx >> 8;
    *minute = r.cx & 0xff;
}

int16_t file_open(const char* path, int16_t mode) {
    regs r = {static_cast<uint16_t>(mode == FILE_WRITE ? 0x3c00 : mode == FILE_APPEND ? 0x3d01 : 0x3d00), 0, 0,
              near(path)};
    bool failed = int21(r);
    if (mode == FILE_APPEND) {
        if (failed && r.ax == 2) {
            r = {0x3c00, 0, 0, near(path)};
            failed = int21(r);
        }
        if (!failed && r.ax < 32) append_handles |= 1UL << r.ax;
    }
    return failed ? -1 : static_cast<int16_t>(r.ax);
}

int16_t file_read(int16_t handle, char* buffer, uint16_t count) {
    if (count > 0x7fff) count = 0x7fff;
    regs r = {0x3f00, static_cast<uint16_t>(handle), count, near(buffer)};
    return int21(r) ? -1 : static_cast<int16_t>(r.ax);
}

int16_t file_write(int16_t handle, const char* bytes, uint16_t count) {
    if (count == 0) return 0;
    if (handle < 32 && (append_handles >> handle & 1)) {
        // To the end as it is now: another node may have written since.
        regs end = {0x4202, static_cast<uint16_t>(handle), 0, 0};
        if (int21(end)) return -1;
    }
    return write_handle(static_cast<uint16_t>(handle), bytes, count);
}

int16_t file_sync(int16_t handle) {
    // Commit (DOS 3.3 and later). A DOS that does not know the call leaves
    // nothing to push: its writes reach the disk when the file is closed.
    regs r = {0x6800, static_cast<uint16_t>(handle), 0, 0};
    return int21(r) && r.ax != 1 ? -1 : 0;
}

int16_t file_close(int16_t handle) {
    if (handle < 32) append_handles &= ~(1UL << handle);
    regs r = {0x3e00, static_cast<uint16_t>(handle), 0, 0};
    return int21(r) ? -1 : 0;
}

int16_t file_exists(const char* path) {
    regs r = {0x3d00, 0, 0, near(path)};
    if (int21(r)) return r.ax != 2 && r.ax != 3;  // file or path not found
    file_close(static_cast<int16_t>(r.ax));
    return 1;
}

int16_t file_open_temp(const char* destination, char* path, size_t capacity) {
    // In the destination's folder: everything up to its last separator (DOS
    // has no links to follow). DOS's create-unique call appends a backslash
    // when the prefix lacks one and up to 13 bytes of name; an empty prefix
    // would mean the root, so the current directory is spelt out.
    size_t length = 0;
    for (size_t i = 0; destination[i] != 0; ++i) {
        char c = destination[i];
        if (c == '\\' || c == '/' || c == ':') length = i + 1;
    }
    if (length + 2 + 1 + 13 > capacity) return -1;
    for (size_t i = 0; i < length; ++i) path[i] = destination[i];
    path[length] = 0;
    if (length == 0) {
        path[0] = '.';
        path[1] = '\\';
        path[2] = 0;
    }
    regs r = {0x5a00, 0, 0, near(path)};
    return int21(r) ? -1 : static_cast<int16_t>(r.ax);
}

int16_t file_replace(const char* from, const char* to) {
    // DOS will not rename onto an existing file, so the old one is moved
    // aside first (PARLIX.DAT to PARLIX.DA~) and put back if the new one
    // cannot take its place.
    char aside[128];
    size_t length = length_of(to);
    if (length == 0 || length >= sizeof aside) return -1;
    for (size_t i = 0; i <= length; ++i) aside[i] = to[i];
    aside[length - 1] = to[length - 1] == '~' ? '$' : '~';
    file_remove(aside);  // left by a save that was cut short
    uint16_t error = rename_file(to, aside);
    bool moved = error == 0;
    if (!moved && error != 2) return -1;  // 2: there was no old file
    if (rename_file(from, to) != 0) {
        if (moved) rename_file(aside, to);
        return -1;
    }
    if (moved) file_remove(aside);
    return 0;
}

int16_t file_remove(const char* path) {
    regs r = {0x4100, 0, 0, near(path)};
    return int21(r) ? -1 : 0;
}

const char* path_separators() { return "\\/:"; }

int16_t is_folder(const char* path) {
    regs r = {0x4300, 0, 0, near(path)};  // get attributes
    return !int21(r) && (r.cx & 0x10) ? 1 : 0;
}

int16_t find_in_folder(const char* folder, const char* name, char* path, size_t capacity) {
    // DOS names have no letter case: the name as it is either opens or not.
    size_t used = length_of(folder);
    size_t length = length_of(name);
    if (used + length + 1 > capacity) return -1;
    for (size_t i = 0; i < used; ++i) path[i] = folder[i];
    for (size_t i = 0; i <= length; ++i) path[used + i] = name[i];
    regs r = {0x3d00, 0, 0, near(path)};
    if (int21(r)) return -1;
    file_close(static_cast<int16_t>(r.ax));
    return 0;
}

int16_t file_writable(const char* path) {
    // An open for writing that writes nothing leaves the file as it was.
    regs r = {0x3d01, 0, 0, near(path)};
    if (!int21(r)) {
        file_close(static_cast<int16_t>(r.ax));
        return 1;
    }
    return r.ax == 2;  // no such file, but its folder is there
}

void shell_write(int16_t stream, const char* text) {
    for (;;) {
        uint16_t length = 0;
        while (text[length] != 0 && text[length] != '\n') ++length;
        if (length > 0) write_handle(static_cast<uint16_t>(stream), text, length);
        if (text[length] == 0) return;
        write_handle(static_cast<uint16_t>(stream), "\r\n", 2);
        text += length + 1;
    }
}

int16_t report_platform() {
    shell_write(SHELL_OUT, "speaker: the PC speaker\nnotifier: none on DOS\n");
    if (idle_value_bad) shell_write(SHELL_OUT, "PROBLEM idle limit: PARLIX_IDLE_SECONDS is not a number of seconds; 300 are used\n");
    char digits[12];
    char* at = digits + sizeof digits - 1;
    *at = 0;
    uint32_t seconds = idle_limit_seconds;
    do {
        *--at = static_cast<char>('0' + seconds % 10);
        seconds /= 10;
    } while (seconds != 0);
    if (!idle_value_bad) {
        shell_write(SHELL_OUT, "idle limit: ");
        shell_write(SHELL_OUT, idle_limit_seconds == 0 ? "none" : at);
        shell_write(SHELL_OUT, idle_limit_seconds == 0 ? "\n" : " seconds\n");
    }
    return idle_value_bad ? 1 : 0;
}

void notify_page(const char*, const char*, const char*, const char*) {}

// No ending of PARLIX.COM's own needs it: the core's endings write their
// colour themselves.
void set_ending_text(const char*) {}

void exit_program(int16_t status) {
    flush_output();
    tone_off();
    terminate(status);
}

// ---- Program start --------------------------------------------------------

void dos_main() {
    for (auto* constructor = __init_array_start; constructor != __init_array_end; ++constructor) (*constructor)();

    output_is_file = !is_device(1);
    input_is_file = !is_device(0);
    idle_limit_seconds = idle_seconds();
    idle_limit_ticks = idle_limit_seconds * 1165 / 64;  // 18.2 ticks a second

    static char tail[128];
    uint8_t length = psp_command_tail[0];
    if (length > 126) length = 126;
    for (uint8_t i = 0; i < length && psp_command_tail[1 + i] != '\r'; ++i) tail[i] = psp_command_tail[1 + i];

    static char program_name[] = "PARLIX";
    static char* arguments[66];  // in the BSS: an initialiser would be stored in the file
    arguments[0] = program_name;
    int count = 1 + split_arguments(tail, arguments + 1, 64);
    run_request(count, arguments);
}
