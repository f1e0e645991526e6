// The end of a run as the caller sees it: every ending but a missing drop
// file leaves the caller's terminal in bright white.
//
// It lives in terminal/ rather than request/ because the key reader ends
// the run itself when the caller hangs up, and terminal/ builds on nothing
// of the request's.
#ifndef PARLIX_ENDING_H
#define PARLIX_ENDING_H

#include <cstdint>

// The white step, then the end of the program with `status`.
[[noreturn]] void end_run(int16_t status);

#endif
