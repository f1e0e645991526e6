// Where the Linux door's caller is: standard input and output, or a socket
// the host handed down (DOOR32.SYS comm type 2, or --socket=N), with telnet
// on it. The host's socket stays the host's: the door only reads, writes
// and polls it, so it never changes a flag on it, never shuts it down and
// never closes it; the host can go on using it once the door has ended.
// Also the start of a caller's session: raw mode and the speaker.

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/telnet.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

int line_in_fd = STDIN_FILENO;
int line_out_fd = STDOUT_FILENO;
bool line_telnet_on = false;

const char LINE_OPTIONS_HELP[] =
    "  --socket=N     the caller's line is socket N from the host (telnet on it)\n"
    "  --telnet       standard I/O carries a raw telnet connection\n";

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
bool telnet_option = false;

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
        telnet_option = true;
    } else {
        return OPTION_UNKNOWN;
    }
    return OPTION_TAKEN;
}

void choose_line(int16_t comm_type, int16_t comm_handle, int16_t check) {
    const char* socket = socket_option;
    line_telnet_on = telnet_option;
    if (socket != nullptr) {
        named_by = BY_OPTION;
        named = option_number(socket);
    } else if (comm_type == 2) {
        named_by = BY_DROP;
        named = comm_handle;
    } else {
        return;
    }
    found = probe_socket(named);
    if (found == SOCKET_OK) {
        line_in_fd = line_out_fd = int(named);
        line_is_socket = true;
        line_telnet_on = true;
        output_follow_line();
    } else if (named_by == BY_OPTION && !check) {
        char text[200];
        snprintf(text, sizeof text, "parlix: --socket=%.40s names no connected stream socket: %s\n", socket,
                 FOUND_TEXT[found]);
        shell_write(SHELL_ERROR, text);
        finish(2);
    }
}

void report_line(check_finding tell) {
    char text[200];
    bool bad = named_by == BY_OPTION && found != SOCKET_OK;
    const char* telnet = line_telnet_on ? ", with telnet" : "";
    if (bad) {
        snprintf(text, sizeof text,
                 "--socket=%.40s names no connected stream socket: %s; a run ends with status 2", socket_option,
                 FOUND_TEXT[found]);
    } else if (found == SOCKET_OK) {
        snprintf(text, sizeof text, "socket %ld%s (%s)", named, telnet,
                 named_by == BY_OPTION ? "--socket" : "DOOR32.SYS comm type 2");
    } else if (named_by == BY_DROP) {
        snprintf(text, sizeof text,
                 "standard input and output%s (DOOR32.SYS comm type 2, but its handle %ld is %s)", telnet, named,
                 FOUND_TEXT[found]);
    } else {
        snprintf(text, sizeof text, "standard input and output%s",
                 line_telnet_on ? ", with telnet (--telnet)" : "");
    }
    tell(bad, "line", text);
}

int16_t line_byte(unsigned char byte) { return line_telnet_on ? telnet_take(&telnet_now, byte) : int16_t(byte); }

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
