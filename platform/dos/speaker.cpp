// PARLIX.COM's speaker: PIT channel 2 drives it, and bits 0 and 1 of port
// 61h gate the channel and connect it.
#include "platform/platform.h"
#include "platform/dos/dos.h"

void tone_on(int16_t hertz) {
    if (hertz <= TONE_FLOOR_HZ) return;
    uint16_t divisor = static_cast<uint16_t>(TIMER_CLOCK_HZ / hertz);
    outb(0x43, 0xb6);  // channel 2, low byte then high byte, square wave
    outb(0x42, static_cast<uint8_t>(divisor));
    outb(0x42, static_cast<uint8_t>(divisor >> 8));
    uint8_t gate = inb(0x61);
    if ((gate & 3) != 3) outb(0x61, gate | 3);
}

void tone_off() { outb(0x61, inb(0x61) & ~3); }

// DOS offers no other way to tell the sysop of a page.
void notify_page(const char*, const char*, const char*, const char*) {}
