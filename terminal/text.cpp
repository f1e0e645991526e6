// Fixed-width text helpers and the safe form of a shown text.
#include "terminal/text.h"

#include "platform/platform.h"

size_t text_length(const char* text) {
    size_t n = 0;
    while (text[n] != 0) n++;
    return n;
}

int16_t text_equal(const char* a, const char* b) {
    size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) i++;
    // The loop also stops at the NUL of `a`, so the two bytes match here only when both texts
    // ended together.
    return a[i] == b[i] ? 1 : 0;
}

int16_t copy_text(char* dest, size_t width, const char* source) {
    size_t i = 0;
    while (i < width && source[i] != 0) {
        dest[i] = source[i];
        i++;
    }
    dest[i] = 0;
    // A source of exactly `width` characters has its NUL at source[i] and counts as whole; `dest`
    // needs width + 1 bytes.
    return source[i] == 0 ? 0 : -1;
}

int16_t append_whole(char* dest, size_t width, const char* source) {
    size_t start = text_length(dest);
    // Tested before anything is copied, so `dest` stays as it was on failure and width - start
    // below cannot wrap.
    if (start + text_length(source) > width) return -1;
    copy_text(dest + start, width - start, source);
    return 0;
}

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char lower_case(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the UTF-8 sequence that starts at `text`, 0 when none does
// within its `count` bytes (an overlong form, a surrogate, past U+10FFFF, a
// cut sequence).
static size_t utf8_length(const unsigned char* text, size_t count) {
    unsigned char c = text[0];
    size_t length = 0;
    // Only the second byte's range depends on the lead byte. After E0 it starts at A0 (E0 80 80
    // would be an overlong NUL), after ED it stops at 9F (ED A0 80 would be the surrogate U+D800),
    // and F4 90 would pass U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0) low = 0xa0;
        if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0) low = 0x90;
        if (c == 0xf4) high = 0x8f;
    }
    // The count is tested before text[1] is read, and the loop below stops at the first bad byte,
    // so nothing behind a cut is read.
    if (length == 0 || length > count || text[1] < low || text[1] > high) return 0;
    for (size_t i = 2; i < length; i++) {
        if (text[i] < 0x80 || text[i] > 0xbf) return 0;
    }
    return length;
}

static void hex_escape(char (&out)[SHOWN_SIZE], const char* prefix, unsigned char c) {
    const char digits[] = "0123456789ABCDEF";
    size_t at = copy_text(out, prefix) == 0 ? text_length(out) : 0;
    out[at] = digits[c >> 4];
    out[at + 1] = digits[c & 15];
    out[at + 2] = 0;
}

size_t shown_character(const char* bytes, size_t count, char (&out)[SHOWN_SIZE]) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes);
    unsigned char c = text[0];
    if (c >= 32 && c < 127) {
        out[0] = static_cast<char>(c);
        out[1] = 0;
        return 1;
    }
    size_t length = c < 127 ? 0 : utf8_length(text, count);
    if (length == 0) {
        hex_escape(out, "\\x", c);
        return 1;
    }
    if (c == 0xc2 && text[1] < 0xa0) {
        hex_escape(out, "\\u00", text[1]);
        return 2;
    }
    for (size_t i = 0; i < length; i++) out[i] = bytes[i];
    out[length] = 0;
    return length;
}

// `used` must be below `capacity` on entry, since the closing NUL is stored at text[used] even
// when nothing fits.
size_t append_shown(char* text, size_t used, size_t capacity, const char* bytes, size_t count, shown_fit fit,
                    size_t* taken_in_all) {
    char one[SHOWN_SIZE];
    size_t at = 0;
    while (at < count && used + 1 < capacity) {
        size_t taken = shown_character(bytes + at, count - at, one);
        size_t length = text_length(one);
        if (length > capacity - 1 - used) {
            if (fit == SHOWN_WHOLE) break;
            // A cut form still counts its bytes as taken: with room for two, an ESC leaves "\x"
            // and `at` moves past it.
            length = capacity - 1 - used;
        }
        for (size_t i = 0; i < length; i++) text[used++] = one[i];
        at += taken;
    }
    text[used] = 0;
    if (taken_in_all != 0) *taken_in_all = at;
    return used;
}

void append_shown(char* text, size_t capacity, const char* more) {
    append_shown(text, text_length(text), capacity, more, text_length(more), SHOWN_WHOLE);
}

void shell_write_shown(int16_t stream, const char* text) {
    // In pieces of a few characters, so a long text costs few writes; a
    // piece holds a character's longest form, so each takes at least one.
    char piece[64];
    for (size_t left = text_length(text); left > 0;) {
        size_t taken = 0;
        // Whole forms only, so no escape or UTF-8 sequence is split between two writes.
        append_shown(piece, 0, sizeof piece, text, left, SHOWN_WHOLE, &taken);
        shell_write(stream, piece);
        text += taken;
        left -= taken;
    }
}
