// The end of a run.
#include "terminal/ending.h"

#include "platform/platform.h"
#include "terminal/colour.h"
#include "terminal/keys.h"

static const int16_t HOLD_STEP_MS = 50;
static const int16_t HOLD_STEPS_A_SECOND = 1000 / HOLD_STEP_MS;

static int16_t hold_seconds;

void end_run(int16_t status) {
    colour_white();
    exit_program(status);
}

void hold_endings(int16_t seconds) { hold_seconds = seconds; }

void hold_screen() {
    for (int16_t second = 0; second < hold_seconds; second++) {
        for (int16_t step = 0; step < HOLD_STEPS_A_SECOND; step++) {
            // A key, or the line's end, is seen at once; either ends the hold.
            if (key_ready()) return;
            pause_ms(HOLD_STEP_MS);
        }
    }
}

void end_run_held(int16_t status) {
    colour_white();
    hold_screen();
    exit_program(status);
}
