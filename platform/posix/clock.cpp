// The clocks on Linux: the monotonic clock every wait and limit of the door
// is measured on, and the local time of day for the after-hours gate.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <ctime>

int64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct timespec monotonic_timespec(int64_t at_ns) {
    struct timespec at;
    at.tv_sec = time_t(at_ns / 1000000000);
    at.tv_nsec = long(at_ns % 1000000000);
    return at;
}

void sleep_until_ns(int64_t at_ns) {
    struct timespec at = monotonic_timespec(at_ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void time_of_day(int16_t* hour, int16_t* minute) {
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) {
        *hour = 0;
        *minute = 0;
        return;
    }
    *hour = int16_t(local.tm_hour);
    *minute = int16_t(local.tm_min);
}
