// Telnet on the caller's line: the commands a telnet client sends between
// keys (option answers, window-size reports, keep-alives) are taken out of
// the bytes read, and a byte 255 written is sent doubled. No system calls:
// the tests link this file as it is.
#ifndef PARLIX_TELNET_H
#define PARLIX_TELNET_H

#include <cstddef>
#include <cstdint>

const unsigned char TELNET_IAC = 255;  // "interpret as command"

// Where the filter is in a command; starts as TELNET_DATA.
enum telnet_phase : uint8_t {
    TELNET_DATA,  // between commands
    TELNET_AFTER_IAC,
    TELNET_OPTION,  // after IAC WILL, WONT, DO or DONT: the option byte comes
    TELNET_SUB,     // inside IAC SB ... IAC SE
    TELNET_SUB_IAC,
};

// What telnet_take returns for a byte that belongs to a command.
const int16_t TELNET_COMMAND = -1;

// Takes the next byte read from the line; returns the byte it stands for
// (0..255, IAC IAC giving 255; DEL and IAC EC, the caller's erase key,
// giving Backspace), or TELNET_COMMAND. A command split over
// several reads is followed across them.
int16_t telnet_take(telnet_phase* phase, unsigned char byte);

// How many of `count` bytes go out before one more IAC is due: up to and
// including the first 255, or all of them.
size_t telnet_span(const char* bytes, size_t count);

#endif
