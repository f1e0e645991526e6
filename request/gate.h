// The after-hours gate: inside the daily window anyone may page; outside it,
// or at every hour when the sysop asks for it, the caller needs the minimum
// level and a password. The fake password pages without sound.
#ifndef PARLIX_GATE_H
#define PARLIX_GATE_H

#include <cstdint>

#include "dropfile/dropfile.h"
#include "platform/platform.h"
#include "settings/settings.h"

// The most characters a caller can type at the password prompt.
const int16_t PASSWORD_ENTRY_WIDTH = 15;

// True when the HHMM value has 60 as its last two decimal digits.
int16_t minute_is_sixty(int16_t n);

// 1 when `now` lies outside the window start_time (inclusive) to end_time
// (exclusive), walking the clock from the start, wrapping past midnight.
int16_t outside_window(int16_t start_time, int16_t end_time, int16_t now);

// 1 when the walk from start_time comes to end_time, 0 when it never does
// (an end whose minutes are past 59, or out of range, that the walk does
// not start at or pass on its way to the next whole hour): the hours then
// never end, and no time is after hours.
int16_t window_ends(int16_t start_time, int16_t end_time);

// The time of day as the gate judges it: HHMM at `reading`, or now.
int16_t clock_at(const clock_reading* reading);
int16_t clock_now();

// 1 when a caller paging at `now` is asked for the after-hours password
// (and turned away below the minimum level); 0 when the gate lets anyone
// page then.
int16_t password_asked(const pager_settings* settings, int16_t now);

// Returns when the request may go on (with *silent_page set for the fake
// password); otherwise ends the program.
void check_after_hours(const pager_settings* settings, const drop_info* drop, int16_t now, int16_t* silent_page);

#endif
