// Fixed-width text helpers and the decimal conversion.
#include "terminal/text.h"

size_t text_length(const char* text) {
    size_t n = 0;
    while (text[n] != 0) n++;
    return n;
}

int16_t text_equal(const char* a, const char* b) {
    size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) i++;
    return a[i] == b[i] ? 1 : 0;
}

int16_t copy_text(char* dest, size_t width, const char* source) {
    size_t i = 0;
    while (i < width && source[i] != 0) {
        dest[i] = source[i];
        i++;
    }
    dest[i] = 0;
    return source[i] == 0 ? 0 : -1;
}

int16_t append_whole(char* dest, size_t width, const char* source) {
    size_t start = text_length(dest);
    if (start + text_length(source) > width) return -1;
    copy_text(dest + start, width - start, source);
    return 0;
}

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char lower_case(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
