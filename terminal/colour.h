// The colour steps: each writes its codes (terminal/sequences.h) only when
// the caller's terminal takes ANSI colour, as the drop file says.
#ifndef PARLIX_COLOUR_H
#define PARLIX_COLOUR_H

#include <cstdint>

// Whether colour steps write anything: set once from the drop file.
void terminal_set_ansi(int16_t ansi);
int16_t terminal_ansi();

// Writes `codes` when the caller's terminal takes colour: for the few
// sequences outside the named steps (the banner's plain green, the blink).
void colour_codes(const char* codes);

void colour_red();
void colour_yellow();
void colour_green();
void colour_blue();
void colour_cyan();
void colour_magenta();
void colour_white();
void colour_clear();

#endif
