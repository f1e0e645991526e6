// PARLIX.COM's local screen, blanked through the video BIOS (INT 10h).
#include "platform/platform.h"
#include "platform/dos/dos.h"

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
