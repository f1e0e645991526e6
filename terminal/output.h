// The text output rule: everything the caller sees goes out through here,
// every LF as CR LF. The sequences it carries are listed in
// terminal/sequences.h.
#ifndef PARLIX_OUTPUT_H
#define PARLIX_OUTPUT_H

#include <cstddef>
#include <cstdint>

// Copies text into `out`, every LF as CR LF, until the text ends or fewer
// than two bytes of room are left. Returns the bytes stored and moves *text
// past what was taken. The one place where the DOS line-end rule lives: the
// caller's line and every text file written go through it.
size_t expand_line_ends(const char** text, char* out, size_t capacity);
template <size_t N>
inline size_t expand_line_ends(const char** text, char (&out)[N]) {
    return expand_line_ends(text, out, N);
}

void put_text(const char* text);
void put_char(char c);
void put_decimal(int32_t value, int16_t min_width);

#endif
