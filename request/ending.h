// The end of a run as the caller sees it: every ending but a missing drop
// file leaves the caller's terminal in bright white. The request, the gate,
// the settings editor and the key reader (when the caller hangs up or
// idles) all end here.
#ifndef PARLIX_ENDING_H
#define PARLIX_ENDING_H

#include <cstdint>

// The white step, then the end of the program with `status`.
[[noreturn]] void end_run(int16_t status);

// How many seconds the endings that leave words for the caller to read (the
// refusals, "Aborted.", the no-answer message) hold the screen before the
// door ends, so that a host that redraws its menu at once does not wipe
// them: 0 (the start) for none.
void hold_endings(int16_t seconds);

// Waits that long, or until a key comes (which is taken, so that it does
// not reach the host), or the caller is gone. Writes nothing.
void hold_screen();
// From now on every hold calls `watch` (0: nothing) at each step of its
// wait; it may end the program itself. Where the sysop's commands are built
// only (request/options.h): a page held on the caller's screen may still
// be answered with a chat.
void watch_holds(void (*watch)());

// The white step, the screen held, then the end of the program.
[[noreturn]] void end_run_held(int16_t status);

#endif
