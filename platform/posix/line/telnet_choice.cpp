// Whether the caller's line carries telnet, and why.
#include "platform/posix/line/telnet_choice.h"

#include <cstring>

namespace {

// Hosts that hand the door a socket already decoded, by the name they write
// first on DOOR32.SYS line 4 ("Synchronet BBS for Linux  Version 3.22a"):
// their socket is a relay carrying the caller's bytes as typed, so a 255
// arrives alone and is a key, not the start of a command.
const char* const DECODING_HOSTS[] = {"Synchronet"};

}  // namespace

telnet_word read_telnet_word(const char* text) {
    if (text == nullptr || *text == '\0') return TELNET_UNSAID;
    if (strcmp(text, "on") == 0) return TELNET_SAID_ON;
    if (strcmp(text, "off") == 0) return TELNET_SAID_OFF;
    return TELNET_SAID_BADLY;
}

const char* decoding_host(const char* host_name) {
    for (const char* host : DECODING_HOSTS) {
        size_t length = strlen(host);
        if (strncmp(host_name, host, length) == 0 && (host_name[length] == ' ' || host_name[length] == '\0'))
            return host;
    }
    return nullptr;
}

telnet_choice choose_telnet(telnet_word option, telnet_word environment, const char* host_name, bool socket) {
    if (option == TELNET_SAID_ON || option == TELNET_SAID_OFF)
        return {option == TELNET_SAID_ON, TELNET_BY_OPTION, nullptr};
    if (environment == TELNET_SAID_ON || environment == TELNET_SAID_OFF)
        return {environment == TELNET_SAID_ON, TELNET_BY_ENVIRONMENT, nullptr};
    const char* host = socket ? decoding_host(host_name) : nullptr;
    if (host != nullptr) return {false, TELNET_BY_HOST, host};
    return {socket, TELNET_BY_LINE, nullptr};
}
