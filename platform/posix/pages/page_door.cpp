// The record the door keeps while it pages, and the answers and chat
// requests it takes through the record's socket (page_record.h tells how).

#include "platform/platform.h"
#include "platform/posix/pages/page_record.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char TEMP_SUFFIX[] = ".new";
const int NEW_NAME_TRIES = 16;
const int64_t CONNECTION_WAIT_NS = 1000000000;  // a door waits this long for a connection's words

// A new name: `before`, random digits and `after`, in `name` (NAME_SIZE
// bytes). False when there are no random bytes or it does not fit.
bool new_name(char* name, const char* before, const char* after) {
    unsigned char bytes[RANDOM_DIGITS / 2];
    if (!random_bytes(bytes, sizeof bytes)) return false;
    char digits[RANDOM_DIGITS + 1];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        digits[2 * i] = HEX[bytes[i] >> 4];
        digits[2 * i + 1] = HEX[bytes[i] & 15];
    }
    digits[RANDOM_DIGITS] = '\0';
    int used = snprintf(name, NAME_SIZE, "%s%s%s", before, digits, after);
    return used > 0 && size_t(used) < NAME_SIZE;
}

int folder_fd = -1;
struct stat folder_info;
int record_fd = -1;
int listen_fd = -1;
char page_id[ID_SIZE];
char folder_path[TEXT_WIDTH + 2];
char own_record[NAME_SIZE];
char own_socket[NAME_SIZE];
char own_temp[NAME_SIZE];
volatile sig_atomic_t record_made = 0;
volatile sig_atomic_t socket_made = 0;
volatile sig_atomic_t temp_made = 0;

// A connection that may be bringing an answer.
int pending_fd = -1;
int64_t pending_since = 0;
char pending_words[32];
size_t pending_length = 0;

// `text` as one line of the record. A value never holds a line end of its
// own (drop-file values are lines, and the reason is typed), but the record
// must stay one value a line whatever it is given.
const char* one_line(char (&line)[TEXT_WIDTH + 1], const char* text) {
    snprintf(line, sizeof line, "%s", text);
    for (char* c = line; *c != '\0'; ++c) {
        if (*c == '\n') *c = ' ';
    }
    return line;
}

// The record's text; the state comes first, at a fixed place.
size_t compose_record(char* text, size_t capacity, const char* id, const char* node, const char* alias,
                      const char* real_name, const char* reason, long long started) {
    char lines[3][TEXT_WIDTH + 1];
    int used = snprintf(text, capacity,
                        "%s%s\nid %s\nnode %s\npid %ld\nstarted %lld\nsocket %s\nalias %s\nname %s\nreason %s\n",
                        HEADER, SOUNDING, id, node, long(getpid()), started, own_socket, one_line(lines[0], alias),
                        one_line(lines[1], real_name), one_line(lines[2], reason));
    return used < 0 || size_t(used) >= capacity ? 0 : size_t(used);
}

// Binds a listening socket of a new name for the page `id` into
// own_socket, which only the door's user (and root) may connect to (the
// door checks anyway); own_socket stays "" when none can be made.
void open_answer_socket(const char* id) {
    char before[NAME_SIZE];
    snprintf(before, sizeof before, "%s%s.", PREFIX, id);
    for (int attempt = 0; attempt < NEW_NAME_TRIES && new_name(own_socket, before, SOCKET_SUFFIX); ++attempt) {
        struct sockaddr_un address;
        if (!socket_address(&address, folder_path, folder_fd, own_socket)) break;
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        mode_t previous = umask(077);
        // bind makes the name as O_EXCL does: never through a link, and
        // never over anything already there.
        bool bound = bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
        int error = errno;
        umask(previous);
        if (bound) {
            socket_made = 1;
            if (listen(fd, 8) == 0) {
                listen_fd = fd;
                return;
            }
            unlinkat(folder_fd, own_socket, 0);
            socket_made = 0;
        }
        close(fd);
        if (bound || error != EADDRINUSE) break;
    }
    own_socket[0] = '\0';
}

void drop_pending() {
    if (pending_fd >= 0) close(pending_fd);
    pending_fd = -1;
    pending_length = 0;
}

void close_answer_socket() {
    drop_pending();
    if (listen_fd >= 0) close(listen_fd);
    listen_fd = -1;
    if (socket_made) unlinkat(folder_fd, own_socket, 0);
    socket_made = 0;
}

// Links the record, whole and locked in the temporary file `fd`, in under
// `id`, with a socket of its own. False, with nothing left, when the id is
// another running page's or the name is taken.
bool claim(int fd, const char* id, const char* node, const char* alias, const char* real_name, const char* reason,
           long long started) {
    char name[NAME_SIZE];
    record_name(name, id);
    remove_if_stale(folder_fd, folder_info, name, id);
    open_answer_socket(id);
    char text[RECORD_SIZE];
    size_t length = compose_record(text, sizeof text, id, node, alias, real_name, reason, started);
    if (length != 0 && ftruncate(fd, 0) == 0 && pwrite(fd, text, length, 0) == ssize_t(length)) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (linkat(folder_fd, own_temp, folder_fd, name, 0) == 0) {
                memcpy(own_record, name, sizeof name);
                snprintf(page_id, sizeof page_id, "%s", id);
                record_made = 1;
                return true;
            }
            if (errno != EEXIST || !remove_if_stale(folder_fd, folder_info, name, id)) break;
        }
    }
    close_answer_socket();
    return false;
}

// Makes the record's temporary file, of a new name: its descriptor, or -1.
int open_temp() {
    char before[NAME_SIZE];
    snprintf(before, sizeof before, ".%s%ld.", PREFIX, long(getpid()));
    for (int attempt = 0; attempt < NEW_NAME_TRIES && new_name(own_temp, before, TEMP_SUFFIX); ++attempt) {
        temp_made = 1;
        int fd = openat(folder_fd, own_temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        temp_made = 0;
        if (errno != EEXIST) break;
    }
    return -1;
}

// The state the record holds, for a chat that is not begun after all.
const char* record_state = SOUNDING;

// Puts `state` in the record, in place: a reader sees the old or the new.
void write_state(const char* state) {
    record_state = state;
    char padded[STATE_WIDTH];
    memset(padded, ' ', sizeof padded);
    memcpy(padded, state, strlen(state));
    if (record_fd >= 0 && pwrite(record_fd, padded, sizeof padded, STATE_OFFSET) < 0) return;
}

// What the pending connection has said: PAGE_ANSWER or PAGE_CHAT for this
// page (a chat's mode in *mode), 0 not yet, -1 nothing that will be one.
int read_pending(int16_t* mode) {
    for (;;) {
        ssize_t got = recv(pending_fd, pending_words + pending_length, sizeof pending_words - 1 - pending_length,
                           MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) return -1;
        pending_length += size_t(got);
        pending_words[pending_length] = '\0';
        if (memchr(pending_words, '\n', pending_length) != nullptr) break;
        if (pending_length == sizeof pending_words - 1) return -1;
    }
    const char* end = static_cast<const char*>(memchr(pending_words, '\n', pending_length));
    if (end == nullptr) return monotonic_ns() - pending_since > CONNECTION_WAIT_NS ? -1 : 0;
    char wanted[sizeof pending_words];
    snprintf(wanted, sizeof wanted, "%s%s\n", ANSWER, page_id);
    if (strlen(wanted) == size_t(end - pending_words) + 1 && memcmp(wanted, pending_words, strlen(wanted)) == 0)
        return PAGE_ANSWER;
    for (int16_t m = SYSOP_COLOUR; m <= SYSOP_LINES; ++m) {
        snprintf(wanted, sizeof wanted, "%s%s %s\n", CHAT, page_id, CHAT_MODES[m]);
        if (strlen(wanted) == size_t(end - pending_words) + 1 &&
            memcmp(wanted, pending_words, strlen(wanted)) == 0) {
            *mode = m;
            return PAGE_CHAT;
        }
    }
    return -1;
}
}  // namespace

void remove_page_record() {
    if (folder_fd < 0) return;
    if (socket_made) unlinkat(folder_fd, own_socket, 0);
    if (record_made) unlinkat(folder_fd, own_record, 0);
    if (temp_made) unlinkat(folder_fd, own_temp, 0);
    socket_made = record_made = temp_made = 0;
}

const char* page_record_id() { return record_made ? page_id : ""; }

void page_begins(const char* data_dir, const char* alias, const char* real_name, const char* reason,
                 const char* node) {
    if (folder_fd >= 0) return;
    critical_section hold;  // every name made here is removed by any ending
    if (snprintf(folder_path, sizeof folder_path, "%s", data_dir) >= int(sizeof folder_path)) return;
    folder_fd = open(*data_dir == '\0' ? "." : data_dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return;
    if (fstat(folder_fd, &folder_info) != 0) return;
    int fd = open_temp();
    if (fd < 0) return;
    long long started = (long long)time(nullptr);
    char own_id[ID_SIZE];
    snprintf(own_id, sizeof own_id, "c%ld", long(getpid()));
    const bool locked = fchmod(fd, 0600) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (locked && !(id_well_formed(node) && claim(fd, node, node, alias, real_name, reason, started))) {
        claim(fd, own_id, node, alias, real_name, reason, started);
    }
    unlinkat(folder_fd, own_temp, 0);
    temp_made = 0;
    if (!record_made) {
        close(fd);
        return;
    }
    record_fd = fd;
}

void page_silenced() { write_state(SILENCED); }

// The socket stays: while the last screen is held a chat may still begin
// (page_answered turns an answer away then).
void page_ended() { write_state(ENDED); }

int16_t page_answered(int16_t accepted) {
    if (listen_fd < 0) return 0;
    for (int tries = 0; tries < 4; ++tries) {
        if (pending_fd < 0) {
            pending_fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (pending_fd < 0) return 0;
            pending_since = monotonic_ns();
            pending_length = 0;
            struct ucred peer;
            socklen_t size = sizeof peer;
            if (getsockopt(pending_fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
                (peer.uid != geteuid() && peer.uid != 0)) {
                drop_pending();
                continue;
            }
        }
        int16_t mode = SYSOP_PLAIN;
        int said = read_pending(&mode);
        if (said == 0) return 0;
        if (said > 0 && (said & accepted) == 0) {
            send(pending_fd, TURNED_AWAY, sizeof TURNED_AWAY - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            said = -1;
        }
        // A chat is in the record before it is acknowledged (a reader sees
        // the old state or the new, as for page_silenced).
        const char* before = record_state;
        if (said == PAGE_CHAT) write_state(CHATTING);
        if (said > 0 && send(pending_fd, ACKNOWLEDGED, sizeof ACKNOWLEDGED - 1, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                            ssize_t(sizeof ACKNOWLEDGED - 1)) {
            if (said == PAGE_CHAT) {
                chat_connection_begins(pending_fd, mode);
                pending_fd = -1;
                pending_length = 0;
            }
            return int16_t(said);
        }
        // The sysop's command went before it heard: the page goes on as it
        // was, and may still be answered.
        if (said == PAGE_CHAT) write_state(before);
        drop_pending();
    }
    return 0;
}
