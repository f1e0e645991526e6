// The text output rule and the colour steps.
#include "terminal/output.h"

#include "platform/platform.h"
#include "terminal/text.h"

static int16_t colour_on = 0;

static const char white_codes[] = "\033[1;37m";

// An ending the core does not see (a signal on Linux) leaves the same colour.
void terminal_set_ansi(int16_t ansi) {
    colour_on = ansi != 0 ? 1 : 0;
    set_ending_text(colour_on ? white_codes : "");
}
int16_t terminal_ansi() { return colour_on; }

size_t expand_line_ends(const char** text, char* out, size_t capacity) {
    const char* p = *text;
    size_t n = 0;
    while (*p != 0 && n + 2 <= capacity) {
        if (*p == '\n') out[n++] = '\r';
        out[n++] = *p++;
    }
    *text = p;
    return n;
}

void put_text(const char* text) {
    char chunk[128];
    while (*text != 0) {
        size_t n = expand_line_ends(&text, chunk, sizeof chunk);
        out_write(chunk, n);
    }
}

void put_char(char c) {
    char text[2] = {c, 0};
    if (c == 0) {
        out_write(text, 1);
        return;
    }
    put_text(text);
}

void put_decimal(int16_t value, int16_t min_width) {
    char digits[8];
    format_decimal(digits, value, min_width);
    put_text(digits);
}

static void step(const char* codes) {
    if (colour_on) put_text(codes);
}

void colour_red() { step("\033[0;31m\033[1m"); }
void colour_yellow() { step("\033[1;33m\033[1m"); }
void colour_green() { step("\033[0;32m\033[1m"); }
void colour_blue() { step("\033[0;34m\033[1m"); }
void colour_cyan() { step("\033[0;36m\033[1m"); }
void colour_magenta() { step("\033[0;35m\033[1m"); }
void colour_white() { step(white_codes); }
void colour_clear() { step("\033[2J"); }

void end_run(int16_t status) {
    colour_white();
    exit_program(status);
}
