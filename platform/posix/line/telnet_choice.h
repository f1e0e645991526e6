// Whether the caller's line carries telnet: the sysop's word (--telnet,
// PARLIX_TELNET), the host DOOR32.SYS names, and the kind of line, with
// the reason --check gives. No system calls: the tests link this file as
// it is.
#ifndef PARLIX_TELNET_CHOICE_H
#define PARLIX_TELNET_CHOICE_H

#include <cstdint>

// What --telnet's value or PARLIX_TELNET says. A bare --telnet is "on".
enum telnet_word : uint8_t {
    TELNET_UNSAID,  // not given (an empty PARLIX_TELNET too)
    TELNET_SAID_ON,
    TELNET_SAID_OFF,
    TELNET_SAID_BADLY,  // neither "on" nor "off"
};
// "on" and "off", as written; nullptr and "" are TELNET_UNSAID.
telnet_word read_telnet_word(const char* text);

// Why the line has telnet or not; the choice goes by the first that applies.
enum telnet_reason : uint8_t {
    TELNET_BY_OPTION,       // --telnet[=on|off]
    TELNET_BY_ENVIRONMENT,  // PARLIX_TELNET=on|off (a bad value is passed over)
    TELNET_BY_HOST,         // a socket from a host that decodes telnet itself
    TELNET_BY_LINE,         // on a socket, off on standard I/O
};

struct telnet_choice {
    bool on;
    telnet_reason why;
    const char* host;  // TELNET_BY_HOST: the host's name as the table has it
};

// `host_name` is DOOR32.SYS line 4 ("" for the other layouts); `socket`
// says whether the line is the host's socket.
telnet_choice choose_telnet(telnet_word option, telnet_word environment, const char* host_name, bool socket);

// The host DOOR32.SYS line 4 names when it is one whose socket carries the
// caller's bytes with telnet already taken out (a relay), or nullptr. The
// line begins with the host's name, then a space and its version.
const char* decoding_host(const char* host_name);

#endif
