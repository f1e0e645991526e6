// PARLIX.COM's clock: DOS's time of day.
#include "platform/platform.h"
#include "platform/dos/dos.h"

void time_of_day(int16_t* hour, int16_t* minute) {
    regs r = {0x2c00, 0, 0, 0};
    int21(r);
    *hour = r.cx >> 8;
    *minute = r.cx & 0xff;
}

// DOS keeps local time and no zone.
void time_zone_name(char* text, size_t capacity) {
    if (capacity != 0) text[0] = 0;
}
