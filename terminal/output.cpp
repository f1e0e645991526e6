// The text output rule.
#include "terminal/output.h"

#include "platform/platform.h"
#include "terminal/text.h"
#include "terminal/values.h"

size_t expand_line_ends(const char** text, char* out, size_t capacity) {
    const char* p = *text;
    size_t n = 0;
    // Asking room for two bytes keeps a CR and its LF in one chunk; a capacity below 2 would take
    // nothing, and a caller's loop would never end.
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
        size_t n = expand_line_ends(&text, chunk);
        out_write(chunk, n);
    }
}

void put_char(char c) {
    char text[2] = {c, 0};
    // A NUL would be an empty text to put_text, so it goes out directly as one byte.
    if (c == 0) {
        out_write(text, 1);
        return;
    }
    put_text(text);
}

void put_decimal(int32_t value, int16_t min_width) {
    char digits[DECIMAL_SIZE];
    format_decimal(digits, value, min_width);
    put_text(digits);
}
