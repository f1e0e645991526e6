// PARLIX.COM's clock: DOS's time of day.
#include "platform/platform.h"
#include "platform/dos/dos.h"

// DOS's look costs nothing: the reading is the time of day itself (CH the
// hour, CL the minute).
void read_clock(clock_reading* reading) {
    regs r = {0x2c00, 0, 0, 0};
    int21(r);
    reading->at = r.cx;
}

void time_of_day(const clock_reading* reading, int16_t* hour, int16_t* minute) {
    const uint16_t hour_minute = uint16_t(reading->at);
    *hour = hour_minute >> 8;
    *minute = hour_minute & 0xff;
}

// DOS keeps local time and no zone.
void time_zone_name(char* text, size_t capacity) {
    if (capacity != 0) text[0] = 0;
}
