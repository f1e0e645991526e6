// The line editor every typed value passes through.
#ifndef PARLIX_LINE_EDITOR_H
#define PARLIX_LINE_EDITOR_H

#include <cstddef>
#include <cstdint>

#include "terminal/keys.h"

// The buffer every edited line is read into: 79 characters and a NUL.
const size_t EDIT_LINE_SIZE = 80;

const int16_t EDIT_TEXT = 0;    // codes 32..126 as typed
const int16_t EDIT_NUMBER = 1;  // digits and "-"
const int16_t EDIT_UPPER = 2;   // codes 32..126, a..z stored as A..Z
const int16_t EDIT_SECRET = 3;  // as EDIT_UPPER, echoed as "X"

const int16_t EDIT_OK = 0;
const int16_t EDIT_EMPTY = -1;
const int16_t EDIT_ESCAPE = KEY_ESCAPE;  // 27

// Reads a line of at most max_length characters (clamped to 1..79) into
// `buffer`. Returns EDIT_OK, EDIT_EMPTY or EDIT_ESCAPE; a hang-up ends the
// run.
int16_t edit_line(int16_t max_length, char (&buffer)[EDIT_LINE_SIZE], int16_t mode);

#endif
