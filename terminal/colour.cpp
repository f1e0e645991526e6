// The colour steps.
#include "terminal/colour.h"

#include "platform/platform.h"
#include "terminal/output.h"
#include "terminal/sequences.h"

static int16_t colour_on = 0;

// An ending the core does not see (a signal on Linux) leaves the same colour.
static_assert(sizeof SEQ_WHITE - 1 <= ENDING_TEXT_MOST, "the platform keeps the ending's colour whole");
void terminal_set_ansi(int16_t ansi) {
    colour_on = ansi != 0 ? 1 : 0;
    set_ending_text(colour_on ? SEQ_WHITE : "");
}
int16_t terminal_ansi() { return colour_on; }

void colour_codes(const char* codes) {
    if (colour_on) put_text(codes);
}

void colour_red() { colour_codes(SEQ_RED); }
void colour_yellow() { colour_codes(SEQ_YELLOW); }
void colour_green() { colour_codes(SEQ_GREEN); }
void colour_blue() { colour_codes(SEQ_BLUE); }
void colour_cyan() { colour_codes(SEQ_CYAN); }
void colour_magenta() { colour_codes(SEQ_MAGENTA); }
void colour_white() { colour_codes(SEQ_WHITE); }
void colour_clear() { colour_codes(SEQ_CLEAR); }
