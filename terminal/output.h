// What the caller sees: the text output rule and the colour steps.
//
// Every sequence the program writes to the caller's line:
//   red      ESC[0;31m ESC[1m        yellow   ESC[1;33m ESC[1m
//   green    ESC[0;32m ESC[1m        blue     ESC[0;34m ESC[1m
//   cyan     ESC[0;36m ESC[1m        magenta  ESC[0;35m ESC[1m
//   white    ESC[1;37m               clear    ESC[2J
//   the banner's plain green ESC[0;32m, the blink ESC[5m of a wrong password,
//   the bell BEL, backspace-erase BS SP SP BS BS, and form feed before the menu.
// Colour steps write nothing when the caller's terminal takes no ANSI colour.
// The sysop log line carries its own codes (request.cpp); they never reach
// the caller.
#ifndef PARLIX_OUTPUT_H
#define PARLIX_OUTPUT_H

#include <cstddef>
#include <cstdint>

// Whether colour steps write anything: set once from the drop file.
void terminal_set_ansi(int16_t ansi);
int16_t terminal_ansi();

// Copies text into `out`, every LF as CR LF, until the text ends or fewer
// than two bytes of room are left. Returns the bytes stored and moves *text
// past what was taken. The one place where the DOS line-end rule lives: the
// caller's line and every text file written go through it.
size_t expand_line_ends(const char** text, char* out, size_t capacity);

void put_text(const char* text);
void put_char(char c);
void put_decimal(int16_t value, int16_t min_width);

void colour_red();
void colour_yellow();
void colour_green();
void colour_blue();
void colour_cyan();
void colour_magenta();
void colour_white();
void colour_clear();

// The white step, then the end of the program with `status`.
[[noreturn]] void end_run(int16_t status);

#endif
