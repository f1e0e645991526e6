// Every value's grammar.
#include "terminal/values.h"

#include "platform/platform.h"
#include "terminal/text.h"

int16_t parse_decimal(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
    int16_t negative = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-' ? 1 : 0;
        p++;
    }
    // Unsigned arithmetic wraps by definition, which is the 32-bit
    // accumulator the conversion calls for.
    uint32_t total = 0;
    while (*p >= '0' && *p <= '9') {
        total = total * 10u + static_cast<uint32_t>(*p - '0');
        p++;
    }
    if (negative) total = 0u - total;
    return static_cast<int16_t>(static_cast<uint16_t>(total & 0xFFFFu));
}

size_t format_decimal(char (&out)[DECIMAL_SIZE], int32_t value, int16_t min_width) {
    char digits[10];
    size_t count = 0;
    int32_t v = value;
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    size_t n = 0;
    if (v < 0) out[n++] = '-';
    // printf counts the sign in the width: "%04d" of -5 is "-005".
    while (static_cast<int32_t>(n + count) < min_width) out[n++] = '0';
    while (count > 0) out[n++] = digits[--count];
    out[n] = 0;
    return n;
}

// The digits at `*text`, up to the first other character, which `*text` is
// left at: 0 to `most` in at most `most_digits` of them (ANY_DIGITS: any
// number), or -1 (no digits, too many, past the most).
static int32_t take_digits(const char** text, int32_t most, int16_t most_digits) {
    // No `most` passes the largest int32_t: below a tenth of it, ten times
    // the value and a digit still fit in 32 bits.
    const uint32_t tenth = 2147483647u / 10;
    const char* p = *text;
    uint32_t value = 0;
    int16_t count = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (most_digits != ANY_DIGITS && count == most_digits) return -1;
        if (value > tenth) return -1;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > static_cast<uint32_t>(most)) return -1;
        count++;
    }
    *text = p;
    return count == 0 ? -1 : static_cast<int32_t>(value);
}

int32_t parse_digits(const char* text, int32_t most, int16_t most_digits) {
    int32_t value = take_digits(&text, most, most_digits);
    return *text == 0 ? value : -1;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

int32_t parse_spaced_digits(const char* text, int32_t most) {
    while (is_blank(*text)) text++;
    int32_t value = take_digits(&text, most, ANY_DIGITS);
    while (is_blank(*text)) text++;
    return *text == 0 ? value : -1;
}

int32_t parse_loose_seconds(const char* text, int32_t most) {
    while (*text == ' ') text++;
    if (*text == '+') text++;
    return parse_digits(text, most, ANY_DIGITS);
}

uint16_t parse_node(const char* text) {
    int32_t node = parse_spaced_digits(text, NODE_MOST);
    return node < 0 ? 0 : static_cast<uint16_t>(node);
}

int16_t parse_handle(const char* text) { return static_cast<int16_t>(parse_spaced_digits(text, 32767)); }

int16_t is_path_separator(char c) {
    for (const char* s = path_separators(); *s != 0; s++) {
        if (*s == c) return 1;
    }
    return 0;
}

int16_t append_separator(char* dest, size_t width) {
    const char separator[2] = {path_separators()[0], 0};
    return append_whole(dest, width, separator);
}
