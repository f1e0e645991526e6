// The after-hours gate.
#include "request/gate.h"

#include "platform/platform.h"

#include "terminal/colour.h"
#include "request/ending.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "terminal/sequences.h"
#include "terminal/text.h"

int16_t minute_is_sixty(int16_t n) {
    while (n > 999) n = static_cast<int16_t>(n - 1000);
    while (n > 100) n = static_cast<int16_t>(n - 100);
    return n == 60 ? 1 : 0;
}

// Two full turns of the clock: once t is in 0..2359 a turn visits every
// valid time of day, so a walk this long has met any `now` a clock gives.
static const int16_t WALK_LIMIT = 2 * 2400;

int16_t outside_window(int16_t start_time, int16_t end_time, int16_t now) {
    int16_t t = start_time;
    for (int16_t steps = 0; steps < WALK_LIMIT; steps++) {
        if (t == end_time) return 1;
        if (t == now) return 0;
        if (t < 0 || t > 2359) {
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
    return 1;
}

int16_t clock_now() {
    int16_t hour = 0;
    int16_t minute = 0;
    time_of_day(&hour, &minute);
    return static_cast<int16_t>(hour * 100 + minute);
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
