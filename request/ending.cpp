// The end of a run.
#include "request/ending.h"

#include "platform/platform.h"
#include "terminal/colour.h"
#include "terminal/keys.h"

static const int16_t HOLD_STEP_MS = 50;
static const int16_t HOLD_STEPS_A_SECOND = 1000 / HOLD_STEP_MS;

static int16_t hold_seconds;

// PARLIX.COM has no sysop's commands, and nothing to watch for.
#if !defined(PARLIX_SYSOP_COMMANDS) || PARLIX_SYSOP_COMMANDS
#define HOLDS_WATCHED 1
static void (*hold_watch)() = 0;
void watch_holds(void (*watch)()) { hold_watch = watch; }
#endif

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
#ifdef HOLDS_WATCHED
            if (hold_watch != 0) hold_watch();
#endif
            pause_ms(HOLD_STEP_MS);
        }
    }
}

void end_run_held(int16_t status) {
    colour_white();
    hold_screen();
    exit_program(status);
}
