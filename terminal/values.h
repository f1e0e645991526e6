// Every value's grammar, in one place: what the settings editor, the
// settings and drop-file readers, the gate, the options and --check all
// call, so that none of them can take or judge a value by a rule of its own.
#ifndef PARLIX_VALUES_H
#define PARLIX_VALUES_H

#include <cstddef>
#include <cstdint>

// ---- Decimal, in and out ---------------------------------------------------
// Text to a signed 16-bit number: leading white space skipped, one optional
// sign, digits up to the first non-digit, a 32-bit total that wraps, then
// the low 16 bits. No digits gives 0. The lenient rule of every number a
// file holds (PARLIX.DAT's four, a drop file's level, colour and counts).
int16_t parse_decimal(const char* text);

// Room for any signed 32-bit number in decimal, its sign and a NUL.
const size_t DECIMAL_SIZE = 12;

// Writes `value` in decimal into `out`, zero-padded to `min_width`
// characters (at most 11) the way "%04d" pads; returns the number of
// characters written, NUL not counted.
size_t format_decimal(char (&out)[DECIMAL_SIZE], int32_t value, int16_t min_width);

// The strict rule of a number the sysop types on the command line or sets
// in the environment: one to `most_digits` decimal digits (ANY_DIGITS: any
// number of them, leading zeros too) and nothing else, 0 to `most`; -1 for
// anything else (an empty text, a sign, a space, a value past the most).
const int16_t ANY_DIGITS = 0;
int32_t parse_digits(const char* text, int32_t most, int16_t most_digits);

// The strict rule with room around it, as a drop file's lines have it:
// digits alone with spaces or tabs before and after, 0 to `most`; -1 for
// anything else.
int32_t parse_spaced_digits(const char* text, int32_t most);

// ---- Times of day: HHMM ----------------------------------------------------
// The settings editor takes any number from 0 to TIME_OF_DAY_MOST, and the
// gate walks the clock over that range; a time whose minutes are past 59
// (975) is in the range but is never a time a clock shows.
const int16_t TIME_OF_DAY_MOST = 2359;
inline bool time_in_range(int16_t hhmm) { return hhmm >= 0 && hhmm <= TIME_OF_DAY_MOST; }
inline bool is_time_of_day(int16_t hhmm) { return time_in_range(hhmm) && hhmm % 100 <= 59; }

// ---- Levels and statuses: 0 to 255 -----------------------------------------
// A caller's security level as the editor takes the minimum after hours
// (255 is the sysop's, who opens the editor), and an exit status, whose low
// 8 bits are all a host keeps: up to three digits.
const int16_t LEVEL_MOST = 255;
const int16_t STATUS_MOST = 255;
const int16_t STATUS_DIGITS = 3;
// --unanswered-status and PARLIX_UNANSWERED_STATUS: 0..255, or -1.
inline int16_t parse_status(const char* text) {
    return static_cast<int16_t>(parse_digits(text, STATUS_MOST, STATUS_DIGITS));
}

// ---- Seconds ---------------------------------------------------------------
// --pause and PARLIX_PAUSE: any digits, 0 to `most`, or -1.
inline int32_t parse_seconds(const char* text, int32_t most) { return parse_digits(text, most, ANY_DIGITS); }
// PARLIX_IDLE_SECONDS, whose rule is older: any spaces and an optional "+"
// before the digits. -1 for anything else ("-", even on 0, included).
int32_t parse_loose_seconds(const char* text, int32_t most);

// ---- A drop file's numbers -------------------------------------------------
// A node number: digits alone (spaces or tabs around them allowed), 1 to
// NODE_MOST. Anything else is no node: 0.
const uint16_t NODE_MOST = 65535;
uint16_t parse_node(const char* text);
// DOOR32.SYS's comm handle: a descriptor number, digits only (spaces or
// tabs around them allowed), 0 to 32767; anything else (-1, a number that
// would wrap onto another descriptor) is no handle: -1.
int16_t parse_handle(const char* text);

// ---- A path's separators ---------------------------------------------------
// Whether `c` separates a path's folders on this platform (platform.h's
// path_separators). The layout a drop file is read in is told by its own
// wider rule (dropfile/layouts.cpp).
int16_t is_path_separator(char c);
// Appends the platform's own separator when all of it fits: 0, or -1 with
// `dest` (which holds `width` characters and a NUL) unchanged.
int16_t append_separator(char* dest, size_t width);
template <size_t N>
inline int16_t append_separator(char (&dest)[N]) {
    return append_separator(dest, N - 1);
}

#endif
