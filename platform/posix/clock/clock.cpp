// The clocks on Linux: the monotonic clock every wait and limit of the door
// is measured on, and the local time of day for the after-hours gate.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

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

void read_clock(clock_reading* reading) { reading->at = int64_t(time(nullptr)); }

void time_of_day(const clock_reading* reading, int16_t* hour, int16_t* minute) {
    const time_t at = time_t(reading->at);
    struct tm local;
    if (localtime_r(&at, &local) == nullptr) {
        *hour = 0;
        *minute = 0;
        return;
    }
    *hour = int16_t(local.tm_hour);
    *minute = int16_t(local.tm_min);
}

// The zone's abbreviation now, and where the C library took the zone from:
// TZ in the environment, else /etc/localtime (named by the zone its link
// leads to), else none, which is UTC.
void time_zone_name(char* text, size_t capacity) {
    if (capacity == 0) return;
    char abbreviation[32] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) strftime(abbreviation, sizeof abbreviation, "%Z", &local);
    const char* tz = getenv("TZ");
    char link[PATH_MAX];
    ssize_t length = readlink("/etc/localtime", link, sizeof link - 1);
    if (tz != nullptr) {
        snprintf(text, capacity, "%s, from TZ=%s in this command's environment", abbreviation, tz);
    } else if (length > 0) {
        link[length] = 0;
        const char* zone = strstr(link, "zoneinfo/");
        snprintf(text, capacity, "%s, from /etc/localtime (%s); TZ is not set", abbreviation,
                 zone != nullptr ? zone + strlen("zoneinfo/") : link);
    } else if (access("/etc/localtime", F_OK) == 0) {
        snprintf(text, capacity, "%s, from /etc/localtime; TZ is not set", abbreviation);
    } else {
        snprintf(text, capacity, "UTC: TZ is not set and there is no /etc/localtime");
    }
}
