// Telnet's commands, read out of the line's bytes, and 255 doubled on the
// way out. The host negotiated the session before the door started; the
// door answers nothing, so every command is simply dropped.
#include "platform/posix/line/telnet.h"

#include "platform/platform.h"

namespace {

const unsigned char SE = 240;    // end of a subnegotiation
const unsigned char EC = 247;    // Erase Character
const unsigned char SB = 250;    // start of one
const unsigned char WILL = 251;  // WILL, WONT, DO and DONT carry an option byte
const unsigned char DONT = 254;
const unsigned char DEL = 127;

}  // namespace

int16_t telnet_take(telnet_phase* phase, unsigned char byte) {
    switch (*phase) {
    case TELNET_DATA:
        // A telnet client's Backspace key sends DEL, as a host's pseudo-
        // terminal has it for its erase character, which arrives there as
        // Backspace: the caller's erase key is Backspace on every line.
        if (byte == DEL) return KEY_BACKSPACE;
        if (byte != TELNET_IAC) return byte;
        *phase = TELNET_AFTER_IAC;
        return TELNET_COMMAND;
    case TELNET_AFTER_IAC:
        if (byte == TELNET_IAC || byte == EC) {
            *phase = TELNET_DATA;
            return byte == EC ? KEY_BACKSPACE : TELNET_IAC;
        }
        *phase = byte == SB ? TELNET_SUB : (byte >= WILL && byte <= DONT) ? TELNET_OPTION : TELNET_DATA;
        return TELNET_COMMAND;
    case TELNET_OPTION:
        *phase = TELNET_DATA;
        return TELNET_COMMAND;
    case TELNET_SUB:
        if (byte == TELNET_IAC) *phase = TELNET_SUB_IAC;
        return TELNET_COMMAND;
    case TELNET_SUB_IAC:
        // IAC SE ends it; IAC IAC is a 255 inside it, dropped with the rest.
        *phase = byte == SE ? TELNET_DATA : TELNET_SUB;
        return TELNET_COMMAND;
    }
    return TELNET_COMMAND;
}

size_t telnet_span(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (static_cast<unsigned char>(bytes[i]) == TELNET_IAC) return i + 1;
    }
    return count;
}
