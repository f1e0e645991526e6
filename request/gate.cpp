// The after-hours gate.
#include "request/gate.h"

#include "platform/platform.h"

#include "terminal/colour.h"
#include "request/ending.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "terminal/sequences.h"
#include "terminal/text.h"
#include "terminal/values.h"

int16_t minute_is_sixty(int16_t n) {
    while (n > 999) n = static_cast<int16_t>(n - 1000);
    while (n > 100) n = static_cast<int16_t>(n - 100);
    return n == 60 ? 1 : 0;
}

// More steps than a walk needs: one turn of the clock (1440 steps) visits
// every time of day, after at most 40 steps from a start whose minutes are
// past 59 (975 to 999, then 1000) or one from a start out of range. A walk
// this long has met any `now` a clock gives.
static const int16_t WALK_LIMIT = 2 * 2400;

// The walk from the start: WALK_MET_END when it comes to the end first,
// WALK_MET_NOW when it comes to `now` first, or WALK_MET_NEITHER.
static const int16_t WALK_MET_END = 1;
static const int16_t WALK_MET_NOW = 0;
static const int16_t WALK_MET_NEITHER = -1;
static int16_t walk(int16_t start_time, int16_t end_time, int16_t now) {
    int16_t t = start_time;
    for (int16_t steps = 0; steps < WALK_LIMIT; steps++) {
        if (t == end_time) return WALK_MET_END;
        if (t == now) return WALK_MET_NOW;
        if (!time_in_range(t)) {
            // Only a hand-edited file holds such a start: it comes round to
            // midnight at once, as a clock running past its top would.
            t = 0;
            continue;
        }
        t = static_cast<int16_t>(t + 1);
        if (t == 2360) {
            t = 0;
        } else if (minute_is_sixty(t)) {
            t = static_cast<int16_t>(t + 40);
        }
    }
    return WALK_MET_NEITHER;
}

int16_t outside_window(int16_t start_time, int16_t end_time, int16_t now) {
    return walk(start_time, end_time, now) != WALK_MET_NOW ? 1 : 0;
}

int16_t window_ends(int16_t start_time, int16_t end_time) {
    return walk(start_time, end_time, -1) == WALK_MET_END ? 1 : 0;
}

int16_t clock_at(const clock_reading* reading) {
    int16_t hour = 0;
    int16_t minute = 0;
    time_of_day(reading, &hour, &minute);
    return static_cast<int16_t>(hour * 100 + minute);
}

int16_t clock_now() {
    clock_reading reading;
    read_clock(&reading);
    return clock_at(&reading);
}

int16_t password_asked(const pager_settings* settings, int16_t now) {
    int16_t password_required = settings->always_require_password;
    if (password_required == 0) {
        password_required = outside_window(settings->start_time, settings->end_time, now);
    }
    if (settings->real_password[0] == 0) password_required = 0;
    return password_required == 1 ? 1 : 0;
}

void check_after_hours(const pager_settings* settings, const drop_info* drop, int16_t now, int16_t* silent_page) {
    if (!password_asked(settings, now)) return;

    if (drop->security_level < settings->min_after_hours_sl) {
        colour_blue();
        put_text("Parlix Request can only be run between ");
        put_decimal(settings->start_time, 1);
        put_text(" hours and ");
        put_decimal(settings->end_time, 1);
        put_text(" hours");
        end_run_held(1);
    }

    put_text("Enter Password\n");
    char entry[EDIT_LINE_SIZE];
    int16_t result = edit_line(PASSWORD_ENTRY_WIDTH, entry, EDIT_SECRET);
    if (result == EDIT_ESCAPE || result == EDIT_EMPTY) end_run(0);
    if (text_equal(entry, settings->real_password)) return;
    if (text_equal(entry, settings->fake_password)) {
        *silent_page = 1;
        return;
    }
    colour_red();
    colour_codes(SEQ_BLINK);
    put_text("WRONG PASSWORD!!!!");
    end_run_held(0);
}
