// PARLIX.COM's pauses, paced on PIT channel 0 and the BIOS tick count.
#include "platform/platform.h"
#include "platform/dos/dos.h"

namespace {

// PIT channel 0, which the BIOS runs in mode 3: the count falls by 2 for each
// of the TIMER_CLOCK_HZ input pulses a second and starts again at 65536
// twice in each 55 ms period.
uint16_t timer_count() {
    outb(0x43, 0x00);  // latch channel 0
    uint8_t low = inb(0x40);
    return static_cast<uint16_t>(low | inb(0x40) << 8);
}

bool pause_paced;          // a pause has ended, and its figures below hold
uint16_t pause_end_count;  // channel 0 when it ended
uint32_t pause_end_ticks;  // the BIOS tick count then
int32_t pause_overrun;     // pulses it ran past its target

}  // namespace

void pause_ms(int16_t milliseconds) {
    if (milliseconds <= 0) return;
    // TIMER_CLOCK_HZ / 1000 pulses a millisecond, without a 32-bit division.
    static_assert(TIMER_CLOCK_HZ == 1193181, "the pulses a millisecond below are 1193.181");
    int32_t target = milliseconds * 1193L + milliseconds * 181L / 1000;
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
