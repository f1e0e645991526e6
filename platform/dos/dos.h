// What the files of PARLIX.COM's platform share with each other (not with
// the core, which sees only platform.h): the DOS and BIOS calls, as inline
// functions so that each stays as small as the instruction it wraps, and the
// state that more than one of them reads. Built for a 386 in real mode.
#ifndef PARLIX_DOS_H
#define PARLIX_DOS_H

#include <cstddef>
#include <cstdint>

// ---- DOS and BIOS calls ---------------------------------------------------

struct regs {
    uint16_t ax, bx, cx, dx;
};

// INT 21h with the four registers in and out. Returns true when DOS reports
// an error (carry set); AX then holds the DOS error code.
inline bool int21(regs& r) {
    bool failed;
    asm volatile("int $0x21\n\tsetc %4"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=m"(failed)
                 :
                 : "cc", "memory");
    return failed;
}

// Pointers are offsets in our one segment, which is DS, ES and SS alike.
inline uint16_t near(const void* pointer) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer)); }

inline void outb(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

inline uint8_t inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// Memory outside our segment (the BIOS data area, the environment block).
inline uint8_t peek8(uint16_t segment, uint32_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(offset));
    return value;
}

inline uint32_t peek32(uint16_t segment, uint32_t offset) {
    uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(value) : "r"(segment), "r"(offset));
    return value;
}

const uint16_t BIOS_DATA = 0x40;

// The BIOS tick count at 0040:006Ch: 1193181 / 65536 ticks a second, back to
// 0 at midnight after this many.
const uint32_t TICKS_PER_DAY = 0x1800B0;
inline uint32_t bios_ticks() { return peek32(BIOS_DATA, 0x6c); }

inline uint32_t ticks_between(uint32_t start, uint32_t end) {
    return end >= start ? end - start : end + TICKS_PER_DAY - start;
}

inline uint32_t ticks_since(uint32_t start) { return ticks_between(start, bios_ticks()); }

// Hands the rest of our time slice to whatever shares the machine: DOS's
// idle hook for TSRs, and the release call of Windows, OS/2 and emulators.
inline void give_time_slice() {
    asm volatile("int $0x28" : : : "memory");
    asm volatile("int $0x2f" : : "a"(0x1680) : "cc", "memory");
}

// Writes 1 to 32767 bytes (a count of 0 would cut a file off where it
// stands). Returns the number written, or -1.
int16_t write_handle(uint16_t handle, const char* bytes, uint16_t count);

// ---- Shared between the files ------------------------------------------

// Sends what standard output holds back (when it is a file). False when the
// line is gone (or the disk is full).
bool flush_output();

// Ends the run as a caller who hangs up does: speaker off, status 0.
[[noreturn]] void hang_up();

// Hands the low 8 bits of `status` to DOS.
[[noreturn]] inline void terminate(int16_t status) {
    asm volatile("int $0x21" : : "a"(0x4c00 | (status & 0xff)));
    __builtin_unreachable();
}

// Sets up standard input and output; the start-up runs it
// before the core.
void line_start();

#endif
