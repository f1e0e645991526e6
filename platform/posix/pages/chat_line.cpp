// A chat between a page's caller and the sysop, on Linux: both ends of the
// connection that parlix --chat makes to the page's answer socket.
//
// The door's end (the platform.h calls the core's chat is made of) never
// waits on the sysop: it reads what has come, and what goes to the sysop
// waits in a bounded buffer that is sent as the far end takes it. A far end
// that takes nothing for the idle limit is stalled, and the core ends it.
//
// The sysop's end (parlix --chat) is a relay: the keys of the sysop's
// terminal, in raw mode, go to the door as they are typed (the terminal's
// erase key as Backspace), and what the door sends is written to the
// terminal as it comes; the door does everything else. With --lines, each
// line of standard input goes to the door as typed and ended with Enter,
// and what the door sends (the caller's finished lines) goes to standard
// output; the end of standard input ends the chat.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- The door's end ---------------------------------------------------------

int chat_fd = -1;
int16_t chat_mode = SYSOP_PLAIN;
bool chat_gone = false;

unsigned char incoming[256];
size_t incoming_at = 0;
size_t incoming_length = 0;

char outgoing[SYSOP_BUFFER_SIZE];
size_t outgoing_length = 0;
int64_t waiting_since = 0;  // when what is queued last stopped going out

char ending_text[SYSOP_ENDING_MOST + 1];
volatile sig_atomic_t ending_length = 0;

// The socket's own buffer is kept small, so that the bound that matters is
// the door's own.
const int SOCKET_BUFFER = 4096;
// What is queued is given this long to go out when the chat ends.
const int CLOSING_WAIT_MS = 200;

void send_queued() {
    if (chat_fd < 0 || chat_gone) {
        outgoing_length = 0;
        return;
    }
    while (outgoing_length > 0) {
        ssize_t sent = send(chat_fd, outgoing, outgoing_length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waiting_since == 0) waiting_since = monotonic_ns();
            return;
        }
        if (sent <= 0) {
            chat_gone = true;
            outgoing_length = 0;
            return;
        }
        memmove(outgoing, outgoing + sent, outgoing_length - size_t(sent));
        outgoing_length -= size_t(sent);
        waiting_since = outgoing_length > 0 ? monotonic_ns() : 0;
    }
}

}  // namespace

void chat_connection_begins(int fd, int16_t mode) {
    chat_fd = fd;
    chat_mode = mode;
    chat_gone = false;
    incoming_at = incoming_length = outgoing_length = 0;
    waiting_since = 0;
    int size = SOCKET_BUFFER;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

void close_sysop_chat() {
    if (chat_fd < 0) return;
    if (ending_length > 0) send(chat_fd, ending_text, size_t(ending_length), MSG_DONTWAIT | MSG_NOSIGNAL);
    ending_length = 0;
    close(chat_fd);
    chat_fd = -1;
}

int16_t sysop_mode() { return chat_mode; }

int16_t sysop_byte() {
    if (incoming_at < incoming_length) return incoming[incoming_at++];
    if (chat_fd < 0 || chat_gone) return SYSOP_GONE;
    for (;;) {
        ssize_t got = recv(chat_fd, incoming, sizeof incoming, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SYSOP_NONE;
        if (got <= 0) {
            chat_gone = true;
            return SYSOP_GONE;
        }
        incoming_at = 1;
        incoming_length = size_t(got);
        return incoming[0];
    }
}

void sysop_write(const char* bytes, size_t count) {
    size_t room = sizeof outgoing - outgoing_length;
    if (count > room) count = room;
    memcpy(outgoing + outgoing_length, bytes, count);
    outgoing_length += count;
    send_queued();
}

int16_t sysop_stalled() {
    send_queued();
    return outgoing_length > 0 && waiting_since != 0 && idle_limit_ns > 0 &&
           monotonic_ns() - waiting_since >= idle_limit_ns;
}

void set_sysop_ending_text(const char* bytes) {
    ending_length = 0;
    size_t length = strnlen(bytes, SYSOP_ENDING_MOST);
    memcpy(ending_text, bytes, length);
    ending_length = sig_atomic_t(length);
}

void sysop_close() {
    const int64_t deadline = monotonic_ns() + int64_t(CLOSING_WAIT_MS) * 1000000;
    for (send_queued(); outgoing_length > 0 && chat_fd >= 0 && !chat_gone; send_queued()) {
        int64_t left = deadline - monotonic_ns();
        if (left <= 0) break;
        struct pollfd out = {chat_fd, POLLOUT, 0};
        poll(&out, 1, int(left / 1000000) + 1);
    }
    ending_length = 0;
    close_sysop_chat();
}

int16_t chat_wait(int16_t milliseconds) {
    const int64_t start = monotonic_ns();
    send_queued();
    struct pollfd ends[2] = {{line_in_fd, POLLIN, 0}, {-1, 0, 0}};
    if (chat_fd >= 0 && !chat_gone) ends[1] = {chat_fd, short(POLLIN | (outgoing_length > 0 ? POLLOUT : 0)), 0};
    if (poll(ends, 2, milliseconds) > 0 && (ends[1].revents & POLLOUT)) send_queued();
    int64_t waited = (monotonic_ns() - start) / 1000000;
    return int16_t(waited > milliseconds ? milliseconds : waited);
}

int16_t chat_log_open(char* heading, size_t capacity) {
    const char* path = getenv("PARLIX_CHAT_LOG");
    if (path == nullptr || *path == '\0' || capacity == 0) return -1;
    // Never through a link, never another user's file, never a FIFO that
    // would hold the door; a new transcript is its owner's alone.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat info;
    if (fd > INT16_MAX || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    char when[32];
    log_time(when, sizeof when);
    snprintf(heading, capacity, "%s page %s", when, page_record_id());
    return int16_t(fd);
}

// ---- The sysop's end ----------------------------------------------------------

namespace {

bool send_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t sent = send(fd, bytes, count, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        count -= size_t(sent);
    }
    return true;
}

}  // namespace

const char* sysop_chat_mode(int16_t lines) {
    if (lines) return "lines";
    const char* no_colour = getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) && (no_colour == nullptr || *no_colour == '\0') ? "colour" : "plain";
}

int16_t sysop_chat(int fd, int16_t lines) {
    if (!lines) enter_raw_mode();
    bool input_open = true;
    char buffer[4096];
    for (;;) {
        struct pollfd ends[2] = {{fd, POLLIN, 0}, {input_open ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ends[0].revents != 0) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || !write_all(STDOUT_FILENO, buffer, size_t(got))) break;
        }
        if (ends[1].revents != 0) {
            ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // The terminal closed, or the lines ended: the door ends the
                // chat and says so; a program still reads what comes.
                if (!lines) break;
                input_open = false;
                shutdown(fd, SHUT_WR);
                continue;
            }
            size_t kept = 0;
            for (ssize_t i = 0; i < got; i++) {
                unsigned char byte = static_cast<unsigned char>(buffer[i]);
                if (lines && byte == '\r') continue;
                if (lines && byte == '\n') byte = '\r';
                buffer[kept++] = char(lines ? byte : key_from_byte(byte));
            }
            if (!send_all(fd, buffer, kept)) break;
        }
    }
    close(fd);
    restore_terminal();
    return 0;
}
