// The alarm's pauses on Linux, paced on the monotonic clock.

#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace {

// A pause that starts this late after the previous one's deadline is not
// part of the same run of steps, and starts afresh from now.
const int64_t PACE_RESTART_NS = 100 * 1000000;
bool paced = false;
int64_t pace_deadline_ns = 0;

}  // namespace

void pause_ms(int16_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    if (milliseconds > 0) door_waits();
    speaker_pausing();
    // Each pause ends a fixed time after the previous one ended, not after it
    // was asked for, so the writes and key tests between steps do not add up.
    int64_t now = monotonic_ns();
    if (!paced || now - pace_deadline_ns > PACE_RESTART_NS) pace_deadline_ns = now;
    paced = true;
    pace_deadline_ns += int64_t(milliseconds) * 1000000;
    sleep_until_ns(pace_deadline_ns);
}
