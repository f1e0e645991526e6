// Small helpers for the fixed-width, NUL-terminated texts the pager keeps,
// and the safe form of a text shown to the sysop. Numbers and the other
// values' grammars are in terminal/values.h.
#ifndef PARLIX_TEXT_H
#define PARLIX_TEXT_H

#include <cstddef>
#include <cstdint>

size_t text_length(const char* text);
int16_t text_equal(const char* a, const char* b);

// Copies `source` into `dest`, which holds `width` characters and a NUL.
// Returns 0, or -1 when the source was longer and the copy is cut to width.
int16_t copy_text(char* dest, size_t width, const char* source);

// Appends `source` to `dest` (same width rule) only when all of it fits:
// a path cut short names another file. Returns 0, or -1 with dest unchanged.
int16_t append_whole(char* dest, size_t width, const char* source);

// The same into a whole array, whose size gives the width (one less, for
// the NUL): the form to use wherever the array itself is at hand, so that
// no call can name a width the array does not have.
template <size_t N>
inline int16_t copy_text(char (&dest)[N], const char* source) {
    return copy_text(dest, N - 1, source);
}
template <size_t N>
inline int16_t append_whole(char (&dest)[N], const char* source) {
    return append_whole(dest, N - 1, source);
}

// Lowercase a..z become uppercase, and the other way round; everything
// else is returned as it is.
char upper_case(char c);
char lower_case(char c);

// Text the door did not write itself (a caller's name, a path, a value from
// the environment), in a form that is safe on the sysop's terminal:
// printable ASCII and valid UTF-8 as they are, except the C1 controls
// U+0080 to U+009F, which a terminal may act on, written \u00HH; a control
// code, DEL or a byte that is not part of valid UTF-8 is written \xHH.
// Puts the form of the first character of the `count` bytes at `bytes` (1
// or more) in `out` and returns how many of them it stands for. A NUL is a
// control code like any other, and a sequence that runs past the count is
// not valid UTF-8.
const size_t SHOWN_SIZE = 7;
size_t shown_character(const char* bytes, size_t count, char (&out)[SHOWN_SIZE]);
// The same for the character at `text`, a NUL-terminated text: 0 at its end.
inline size_t shown_character(const char* text, char (&out)[SHOWN_SIZE]) {
    if (text[0] == 0) {
        out[0] = 0;
        return 0;
    }
    // As four bytes, the longest sequence: a NUL is no continuation byte,
    // so a sequence it cuts is invalid before anything past it is read.
    return shown_character(text, 4, out);
}
// The same for a whole text, written through shell_write.
void shell_write_shown(int16_t stream, const char* text);

// Appends the `count` bytes at `bytes`, which the door did not write, to
// `text` (`used` bytes of `capacity`) each in its shown form: nothing
// appended can act on a terminal or end a line. SHOWN_WHOLE appends whole
// forms while the next one fits; SHOWN_CUT fills the room, the last form
// cut where it ends. Returns the new length; `text` ends in a NUL;
// `taken_in_all`, when given, gets how many of the bytes went in. (It calls
// nothing, so a signal handler may use it.)
enum shown_fit { SHOWN_WHOLE, SHOWN_CUT };
size_t append_shown(char* text, size_t used, size_t capacity, const char* bytes, size_t count, shown_fit fit,
                    size_t* taken_in_all = 0);
// The same for the text `more`, appended to the text `text`, whole forms
// only.
void append_shown(char* text, size_t capacity, const char* more);

#endif
