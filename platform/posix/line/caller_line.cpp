// Where the Linux door's caller is: standard input and output, or a socket
// the host handed down (DOOR32.SYS comm type 2, or --socket=N), and whether
// telnet is on it (telnet_choice.h). The host's socket stays the host's:
// the door only reads, writes and polls it, so it never changes a flag on
// it, never shuts it down and never closes it; the host can go on using it
// once the door has ended.
// Also the start of a caller's session: raw mode, the speaker, and the
// Enter from the host's menu that may follow the door's first prompt.

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/line/telnet.h"
#include "platform/posix/line/telnet_choice.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

int line_in_fd = STDIN_FILENO;
int line_out_fd = STDOUT_FILENO;
bool line_telnet_on = false;

const char LINE_OPTIONS_HELP[] =
    "  --socket=N     the caller's line is socket N from the host\n"
    "  --telnet[=on|off]  the line carries telnet or not (or PARLIX_TELNET=on|off)\n";

namespace {

bool line_is_socket = false;
telnet_phase telnet_now = TELNET_DATA;

// What a descriptor the host named is, found without changing anything on
// it (fstat, getsockopt's reading side, getpeername).
enum socket_found { SOCKET_OK, NO_NUMBER, NOT_OPEN, NOT_A_SOCKET, NOT_STREAM, NOT_CONNECTED };
const char* const FOUND_TEXT[] = {"a connected stream socket",
                                  "not a descriptor number",
                                  "not open",
                                  "not a socket",
                                  "not a stream socket",
                                  "not connected"};

socket_found probe_socket(long descriptor) {
    struct stat info;
    if (descriptor < 0 || descriptor > INT_MAX) return NO_NUMBER;
    const int fd = int(descriptor);
    if (fstat(fd, &info) != 0) return NOT_OPEN;
    if (!S_ISSOCK(info.st_mode)) return NOT_A_SOCKET;
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return NOT_STREAM;
    struct sockaddr_storage peer;
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &length) != 0) return NOT_CONNECTED;
    return SOCKET_OK;
}

// --socket's value: digits only ("5x" is no number, not descriptor 5).
long option_number(const char* text) {
    if (*text < '0' || *text > '9') return -1;
    char* end = nullptr;
    errno = 0;
    long number = strtol(text, &end, 10);
    return errno != 0 || *end != '\0' ? -1 : number;
}

const char* socket_option = nullptr;  // --socket's value
telnet_word telnet_option = TELNET_UNSAID;

// PARLIX_TELNET, and the choice made with it.
const char TELNET_NAME[] = "PARLIX_TELNET";
char telnet_setting[8];
bool telnet_setting_cut = false;
telnet_word telnet_environment = TELNET_UNSAID;
telnet_choice telnet = {false, TELNET_BY_LINE, nullptr};

// What was chosen, and why, for report_line.
enum { BY_DEFAULT, BY_OPTION, BY_DROP } named_by = BY_DEFAULT;
long named = -1;
socket_found found = NOT_OPEN;

}  // namespace

int16_t line_option(const char* argument, const char* next) {
    if (strncmp(argument, "--socket=", 9) == 0) {
        socket_option = argument + 9;
    } else if (strcmp(argument, "--socket") == 0) {
        if (next == nullptr) return OPTION_NEEDS_VALUE;
        socket_option = next;
        return OPTION_TAKEN_NEXT;
    } else if (strcmp(argument, "--telnet") == 0) {
        telnet_option = TELNET_SAID_ON;
    } else if (strncmp(argument, "--telnet=", 9) == 0) {
        telnet_option = read_telnet_word(argument + 9);
        if (telnet_option != TELNET_SAID_ON && telnet_option != TELNET_SAID_OFF) return OPTION_UNKNOWN;
    } else {
        return OPTION_UNKNOWN;
    }
    return OPTION_TAKEN;
}

namespace {

// Whether telnet is on the line, once it is known to be a socket or not.
void choose_telnet_for(const char* host_name) {
    int16_t set = environment_text(TELNET_NAME, telnet_setting, sizeof telnet_setting);
    telnet_setting_cut = set == ENVIRONMENT_TOO_LONG;
    telnet_environment = telnet_setting_cut       ? TELNET_SAID_BADLY
                         : set == ENVIRONMENT_SET ? read_telnet_word(telnet_setting)
                                                  : TELNET_UNSAID;
    telnet = choose_telnet(telnet_option, telnet_environment, host_name, line_is_socket);
    line_telnet_on = telnet.on;
}

}  // namespace

void choose_line(int16_t comm_type, int16_t comm_handle, const char* host_name, int16_t check) {
    const char* socket = socket_option;
    if (socket != nullptr) {
        named_by = BY_OPTION;
        named = option_number(socket);
    } else if (comm_type == 2) {
        named_by = BY_DROP;
        named = comm_handle;
    }
    if (named_by != BY_DEFAULT) found = probe_socket(named);
    if (found == SOCKET_OK) {
        line_in_fd = line_out_fd = int(named);
        line_is_socket = true;
        output_follow_line();
    } else if (named_by == BY_OPTION && !check) {
        char text[200];
        snprintf(text, sizeof text, "parlix: --socket=%.40s names no connected stream socket: %s\n", socket,
                 FOUND_TEXT[found]);
        shell_write(SHELL_ERROR, text);
        finish(2);
    }
    choose_telnet_for(host_name);
}

namespace {

// ", with telnet (why)" or ", without telnet (why)".
void describe_telnet(char* text, size_t capacity) {
    const char* with = telnet.on ? ", with telnet (" : ", without telnet (";
    switch (telnet.why) {
    case TELNET_BY_OPTION:
        snprintf(text, capacity, "%s--telnet=%s)", with, telnet.on ? "on" : "off");
        break;
    case TELNET_BY_ENVIRONMENT:
        snprintf(text, capacity, "%s%s=%s)", with, TELNET_NAME, telnet.on ? "on" : "off");
        break;
    case TELNET_BY_HOST:
        snprintf(text, capacity, "%sDOOR32.SYS line 4 names %s, whose socket comes with telnet taken out)", with,
                 telnet.host);
        break;
    default:
        snprintf(text, capacity, "%sthe default on %s)", with, line_is_socket ? "a socket" : "standard I/O");
        break;
    }
}

}  // namespace

void report_line(check_finding tell) {
    char text[300];
    char telnet_text[120];
    describe_telnet(telnet_text, sizeof telnet_text);
    bool bad = named_by == BY_OPTION && found != SOCKET_OK;
    if (bad) {
        snprintf(text, sizeof text,
                 "--socket=%.40s names no connected stream socket: %s; a run ends with status 2", socket_option,
                 FOUND_TEXT[found]);
    } else if (found == SOCKET_OK) {
        snprintf(text, sizeof text, "socket %ld (%s)%s", named,
                 named_by == BY_OPTION ? "--socket" : "DOOR32.SYS comm type 2", telnet_text);
    } else if (named_by == BY_DROP) {
        snprintf(text, sizeof text,
                 "standard input and output (DOOR32.SYS comm type 2, but its handle %ld is %s)%s", named,
                 FOUND_TEXT[found], telnet_text);
    } else {
        snprintf(text, sizeof text, "standard input and output%s", telnet_text);
    }
    tell(bad, "line", text);
    // A value the sysop set and the door cannot read, when the option does
    // not stand in for it.
    if (telnet_environment == TELNET_SAID_BADLY && telnet.why != TELNET_BY_OPTION) {
        snprintf(text, sizeof text, "%s=%s%s is neither on nor off, and is not used", TELNET_NAME, telnet_setting,
                 telnet_setting_cut ? "..." : "");
        tell(1, "telnet", text);
    }
}

// ---- The Enter that picked the door ---------------------------------------

namespace {

const int64_t HOST_ENTER_NS = 1000000000;  // a second from the reason prompt
bool host_enter_watched = false;           // until the first other key
int64_t host_enter_until_ns = 0;
int host_enter_waiting = 0;     // bytes that were on the line at the prompt
bool host_enter_early = false;  // the byte last read was one of them
bool host_enter_cr = false;     // the last line end dropped was a CR

}  // namespace

void first_prompt_shown() {
    // A pipe or a file is a script: its line ends are meant.
    struct stat info;
    if (!isatty(line_in_fd) && !(fstat(line_in_fd, &info) == 0 && S_ISSOCK(info.st_mode))) return;
    int waiting = 0;
    host_enter_waiting = ioctl(line_in_fd, FIONREAD, &waiting) == 0 && waiting > 0 ? waiting : 0;
    host_enter_until_ns = monotonic_ns() + HOST_ENTER_NS;
    host_enter_watched = true;
}

bool host_enter_dropped(int16_t key) {
    if (!host_enter_watched) return false;
    // Bytes that were waiting came before the prompt, however late they are
    // read; the rest of a CR dropped (its LF or NUL) goes with it.
    const bool line_end = key == '\r' || key == '\n' || key == 0;
    if (line_end && (host_enter_early || (host_enter_cr && key != '\r') || monotonic_ns() < host_enter_until_ns)) {
        host_enter_cr = key == '\r';
        return true;
    }
    host_enter_watched = false;
    return false;
}

int16_t line_byte(unsigned char byte) {
    host_enter_early = host_enter_waiting > 0;
    if (host_enter_early) host_enter_waiting--;
    return line_telnet_on ? telnet_take(&telnet_now, byte) : int16_t(byte);
}

// Both hold back the signals that end the door while they set up what the
// ending undoes, so an ending never finds it half done.
void start_caller_line() {
    critical_section guard;
    if (!line_is_socket) enter_raw_mode();
}

void start_speaker() {
    critical_section guard;
    speaker_start();
}
