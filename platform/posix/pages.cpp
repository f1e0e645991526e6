// The pages running on this host, for the sysop at a shell: --pages lists
// them, --answer ends one as a key pressed at the caller's line would, and
// --chat answers one with a chat (chat_line.cpp has both ends of it).
//
// While a door pages it keeps a record in the data folder, "parlix-page.ID",
// and beside it the Unix socket an answer comes through, whose name the
// record gives: "parlix-page.ID.", random digits and ".answer". ID is the
// node's number when the drop file names one; otherwise (and when a running
// page already has that number) it is "c" and the door's process id, which
// no other running door has.
//
// Every name a door makes is new: its record's temporary file and its
// socket get random names, made exclusively and never through a link, so
// that nothing another user put in a shared folder beforehand can take
// them. The socket is made first, so a record is answerable once it is
// seen; a record whose door could make no socket says so (its socket is
// empty), and --pages tells the sysop that page cannot be answered.
//
// The record is written whole into the temporary file (readable by the
// door's user only), locked, and only then linked in under its name, so
// that it is seen whole or not at all, and only when it can be claimed; the
// door holds the lock until it ends. A record whose lock is free belongs to
// a door that is gone (killed, say): it is stale, never shown or answered,
// and whoever looks next removes it with the socket it names.
//
// Nothing is ever signalled, and no process id in a record is trusted. An
// answer reaches a door only through the socket the door itself made: the
// door takes it only from its own user or root, and only for its own id,
// and acknowledges it; --answer is satisfied only by that acknowledgement,
// from a socket whose far end runs as the record's owner. Records are
// looked at only when they belong to the user looking (or, for root, to
// that user or to the data folder's owner), so a record planted by another
// user in a shared folder is never acted on; a record or a socket is never
// reached through a link, and what belongs to another user is never removed.

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "terminal/text.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char PREFIX[] = "parlix-page.";
const char SOCKET_SUFFIX[] = ".answer";
const char TEMP_SUFFIX[] = ".new";
const char HEADER[] = "PARLIX PAGE 1\nstate ";
const size_t STATE_OFFSET = sizeof HEADER - 1;
// The state is one word, padded with spaces to STATE_WIDTH so that it is
// rewritten in place: sounding, silenced (after ESC), chatting (with the
// sysop, see chat_line.cpp), ended (the alarm ran out, while the last
// screen is held: a chat may still begin then, an answer no more).
const size_t STATE_WIDTH = 8;
const char SOUNDING[] = "sounding";
const char SILENCED[] = "silenced";
const char ENDED[] = "ended";
const char CHATTING[] = "chatting";
static_assert(sizeof SOUNDING - 1 == STATE_WIDTH && sizeof SILENCED - 1 <= STATE_WIDTH &&
                  sizeof ENDED - 1 <= STATE_WIDTH && sizeof CHATTING - 1 <= STATE_WIDTH,
              "a state fits its place in the record");
// The requests: "ANSWER ID", and "CHAT ID MODE" for a chat.
const char ANSWER[] = "ANSWER ";
const char CHAT[] = "CHAT ";
const char* const CHAT_MODES[] = {"colour", "plain", "lines"};  // SYSOP_COLOUR, _PLAIN, _LINES
// The replies: taken, or not taken now (a page in a chat, or an answer
// after the alarm ran out).
const char ACKNOWLEDGED[] = "OK\n";
const char TURNED_AWAY[] = "NO\n";
static_assert(sizeof TURNED_AWAY == sizeof ACKNOWLEDGED, "a reply is read as one");
const size_t TEXT_WIDTH = PAGE_TEXT_WIDTH;  // the longest alias, name or reason a door is given
const size_t ID_SIZE = 16;
const size_t NAME_SIZE = 64;
const size_t RANDOM_DIGITS = 12;  // in a new name
const int NEW_NAME_TRIES = 16;
const size_t RECORD_SIZE = 2048;
// The longest record (see compose_record): the header and the state, four
// lines of a number or an id of at most 20 characters, the socket's name
// and the three texts.
static_assert(RECORD_SIZE > sizeof HEADER + STATE_WIDTH + 4 * (sizeof "started " + 20) + sizeof "socket " +
                                NAME_SIZE + 3 * (sizeof "reason " + TEXT_WIDTH),
              "a record is written and read whole");
const int MOST_PAGES = 256;
const int64_t ANSWER_WAIT_NS = 5000000000;      // --answer waits this long for the acknowledgement
const int64_t CONNECTION_WAIT_NS = 1000000000;  // a door waits this long for a connection's words
const int ANSWER_WAIT_SECONDS = int(ANSWER_WAIT_NS / 1000000000);

// An id as a door makes it: a node's number (1 to 5 digits, no leading
// zero), or "c" and a process id.
bool id_well_formed(const char* id) {
    const char* digits = id[0] == 'c' ? id + 1 : id;
    size_t length = strlen(digits);
    size_t most = digits == id ? 5 : 10;
    if (length == 0 || length > most || (digits == id && digits[0] == '0')) return false;
    for (const char* at = digits; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return false;
    }
    return true;
}

void record_name(char* name, const char* id) { snprintf(name, NAME_SIZE, "%s%s", PREFIX, id); }
// The name every page's socket had before records named their sockets.
void former_socket_name(char* name, const char* id) {
    snprintf(name, NAME_SIZE, "%s%s%s", PREFIX, id, SOCKET_SUFFIX);
}

const char HEX[] = "0123456789abcdef";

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

// Whether `name` is a name the page `id` may give its socket: a new one
// ("parlix-page.ID.", the random digits, ".answer") or the former one. A
// record can make nobody reach or remove anything else.
bool socket_name_of(const char* name, const char* id) {
    char former[NAME_SIZE];
    former_socket_name(former, id);
    if (strcmp(name, former) == 0) return true;
    const size_t head = sizeof PREFIX - 1 + strlen(id);
    if (strlen(name) != head + 1 + RANDOM_DIGITS + sizeof SOCKET_SUFFIX - 1 || strncmp(name, former, head) != 0 ||
        name[head] != '.') {
        return false;
    }
    for (size_t i = 0; i < RANDOM_DIGITS; ++i) {
        if (strchr(HEX, name[head + 1 + i]) == nullptr || name[head + 1 + i] == '\0') return false;
    }
    return strcmp(name + head + 1 + RANDOM_DIGITS, SOCKET_SUFFIX) == 0;
}

// The address of `name` in the folder open as `folder_fd` (whose path is
// `folder`): the path itself when it fits, else through /proc.
bool socket_address(struct sockaddr_un* address, const char* folder, int folder_fd, const char* name) {
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    const size_t room = sizeof address->sun_path;
    int used = *folder == '\0' ? snprintf(address->sun_path, room, "%s", name)
                               : snprintf(address->sun_path, room, "%s/%s", folder, name);
    if (used > 0 && size_t(used) < room) return true;
    used = snprintf(address->sun_path, room, "/proc/self/fd/%d/%s", folder_fd, name);
    return used > 0 && size_t(used) < room;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `folder` is itself (not through a link) a socket of `owner`.
bool socket_of(int folder, const char* name, uid_t owner) {
    struct stat info;
    return *name != '\0' && fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == owner;
}

// Whose records count: the user's own, and for root also the data folder's
// owner's (the user the doors run as).
bool trusted(uid_t owner, const struct stat& folder) {
    uid_t me = geteuid();
    return owner == me || (me == 0 && owner == folder.st_uid);
}

// ---- Reading a record -----------------------------------------------------------

struct page {
    char id[ID_SIZE];
    char node[ID_SIZE];
    char state[STATE_WIDTH + 1];
    char socket[NAME_SIZE];  // "" when its door could make none
    char alias[TEXT_WIDTH + 1];
    char real_name[TEXT_WIDTH + 1];
    char reason[TEXT_WIDTH + 1];
    long long started;
    bool answerable;  // its socket is there, a socket of the record's owner
    uid_t owner;
};

// Copies the value of the line "key value" from the record into `to`.
bool field(const char* text, const char* key, char* to, size_t capacity) {
    size_t key_length = strlen(key);
    for (const char* line = text; *line != '\0';) {
        const char* end = strchr(line, '\n');
        if (end == nullptr) return false;
        if (strncmp(line, key, key_length) == 0 && line[key_length] == ' ') {
            size_t length = size_t(end - line) - key_length - 1;
            if (length >= capacity) length = capacity - 1;
            memcpy(to, line + key_length + 1, length);
            to[length] = '\0';
            return true;
        }
        line = end + 1;
    }
    return false;
}

// Opens the record `name` in `folder` to read it, never through a link: its
// descriptor, or -1 when it is no regular file of a user whose records
// count, or too long to be a record.
int open_record(int folder, const struct stat& folder_info, const char* name, struct stat* info) {
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, info) == 0 && S_ISREG(info->st_mode) && trusted(info->st_uid, folder_info) &&
        info->st_size < off_t(RECORD_SIZE)) {
        return fd;
    }
    close(fd);
    return -1;
}

// The page recorded in the open record `fd` under `id`; false when it is
// no whole record of that id. Its socket is a name of that id's whatever
// the record holds.
bool read_record(int fd, const char* id, page* p) {
    memset(p, 0, sizeof *p);
    former_socket_name(p->socket, id);
    char text[RECORD_SIZE];
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return false;
    text[got] = '\0';
    char started[32] = "";
    bool ok = strncmp(text, HEADER, STATE_OFFSET) == 0 && field(text, "state", p->state, sizeof p->state) &&
              field(text, "id", p->id, sizeof p->id) && strcmp(p->id, id) == 0 &&
              field(text, "node", p->node, sizeof p->node) && field(text, "started", started, sizeof started) &&
              field(text, "alias", p->alias, sizeof p->alias) &&
              field(text, "name", p->real_name, sizeof p->real_name) &&
              field(text, "reason", p->reason, sizeof p->reason);
    for (size_t end = strlen(p->state); end > 0 && p->state[end - 1] == ' '; --end) p->state[end - 1] = '\0';
    // A record of a door from before records named their sockets has the
    // former name; a name no door gives is none.
    field(text, "socket", p->socket, sizeof p->socket);
    if (!socket_name_of(p->socket, id)) p->socket[0] = '\0';
    p->started = strtoll(started, nullptr, 10);
    return ok;
}

// Removes the record `name` (and the socket it names) when it is one whose
// records count, its lock is free and the name still leads to the file
// found unlocked. True when it was stale.
bool remove_if_stale(int folder, const struct stat& folder_info, const char* name, const char* id) {
    struct stat found, now;
    int fd = open_record(folder, folder_info, name, &found);
    if (fd < 0) return false;
    bool stale = flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (stale) {
        // The socket first; every door's socket has a new name, so the one
        // the record names is surely the dead door's.
        page p;
        read_record(fd, id, &p);
        if (socket_of(folder, p.socket, found.st_uid)) unlinkat(folder, p.socket, 0);
        if (fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(found, now)) {
            unlinkat(folder, name, 0);
        }
    }
    close(fd);
    return stale;
}

// Reads the running page recorded under `name`; false for anything else
// (removing it when it is stale).
bool read_page(int folder, const struct stat& folder_info, const char* name, page* p) {
    const char* id = name + sizeof PREFIX - 1;
    if (strncmp(name, PREFIX, sizeof PREFIX - 1) != 0 || !id_well_formed(id)) return false;
    struct stat info;
    int fd = open_record(folder, folder_info, name, &info);
    if (fd < 0) return false;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        close(fd);
        remove_if_stale(folder, folder_info, name, id);
        return false;
    }
    bool ok = read_record(fd, id, p);
    close(fd);
    p->owner = info.st_uid;
    p->answerable = socket_of(folder, p->socket, p->owner);
    return ok;
}

// ---- The door's own page ----------------------------------------------------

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

// Puts `state` in the record, in place: a reader sees the old or the new.
void write_state(const char* state) {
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

// ---- Looking at the records ---------------------------------------------------

// Node ids in their order, then the others in theirs.
int by_id(const void* a, const void* b) {
    const char* x = static_cast<const page*>(a)->id;
    const char* y = static_cast<const page*>(b)->id;
    if ((x[0] == 'c') != (y[0] == 'c')) return x[0] == 'c' ? 1 : -1;
    size_t lx = strlen(x), ly = strlen(y);
    return lx != ly ? (lx < ly ? -1 : 1) : strcmp(x, y);
}

struct page_list {
    page pages[MOST_PAGES];
    int count;
    int folder;
    struct stat folder_info;
    char folder_path[PATH_MAX];  // the folder as the sysop is told it: its full path
};

// Opens the data folder and reads every running page in it, in id order.
// False (after saying why) when the folder cannot be read.
bool list_pages(const char* data_dir, page_list* list) {
    const char* folder = *data_dir == '\0' ? "." : data_dir;
    list->count = 0;
    list->folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list->folder < 0 || fstat(list->folder, &list->folder_info) != 0) {
        char line[PATH_MAX + 128];
        snprintf(line, sizeof line, "parlix: cannot read the data folder %s: %s\n", folder, strerror(errno));
        shell_write(SHELL_ERROR, line);
        return false;
    }
    if (realpath(folder, list->folder_path) == nullptr) snprintf(list->folder_path, PATH_MAX, "%s", folder);
    int listing = dup(list->folder);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) close(listing);
        return true;
    }
    while (struct dirent* entry = readdir(entries)) {
        if (list->count == MOST_PAGES) break;
        if (read_page(list->folder, list->folder_info, entry->d_name, &list->pages[list->count])) ++list->count;
    }
    closedir(entries);
    qsort(list->pages, size_t(list->count), sizeof(page), by_id);
    return true;
}

// Appends `text` to `out` in the form that is safe on a terminal (see
// shown_character), while more than a character's form of room is left.
void append_escaped(char* out, size_t capacity, const char* text) {
    size_t used = strlen(out);
    char one[SHOWN_SIZE];
    for (size_t taken; used + 8 < capacity && (taken = shown_character(text, one)) != 0; text += taken) {
        size_t length = strlen(one);
        memcpy(out + used, one, length);
        used += length;
    }
    out[used] = '\0';
}

// The seconds a page begun at `started` has been paging at `now`: none for
// a start after now (the clock was set back), never more than now.
long long seconds_paging(long long started, long long now) {
    if (now < 0) now = 0;
    if (started < 0) started = 0;
    return started > now ? 0 : now - started;
}

// The user `uid` in words: the name, or "uid N" when it has none.
void user_name(char* out, size_t capacity, uid_t uid) {
    const struct passwd* user = getpwuid(uid);
    if (user != nullptr && user->pw_name != nullptr && user->pw_name[0] != '\0') {
        out[0] = '\0';
        append_escaped(out, capacity, user->pw_name);
    } else {
        snprintf(out, capacity, "uid %lu", static_cast<unsigned long>(uid));
    }
}

// Where nothing was found, and whose pages were looked for: "in FOLDER
// (only pages run as USER are VERB)", for root also those of the folder's
// owner.
void say_where(char* out, size_t capacity, const page_list& list, const char* verb) {
    char me[128], owner[128];
    user_name(me, sizeof me, geteuid());
    strcat(out, " in ");
    append_escaped(out, capacity, list.folder_path);
    size_t used = strlen(out);
    if (geteuid() == 0 && list.folder_info.st_uid != 0) {
        user_name(owner, sizeof owner, list.folder_info.st_uid);
        snprintf(out + used, capacity - used, " (only pages run as %s or as the folder's owner %s are %s)", me,
                 owner, verb);
    } else {
        snprintf(out + used, capacity - used, " (only pages run as %s are %s)", me, verb);
    }
}

void say_error(const char* a, const char* b = "", const char* c = "") {
    shell_write(SHELL_ERROR, "parlix: ");
    shell_write(SHELL_ERROR, a);
    shell_write(SHELL_ERROR, b);
    shell_write(SHELL_ERROR, c);
    shell_write(SHELL_ERROR, "\n");
}

// Connects to the socket of the page `p` in the folder `list` has open,
// never through a link: only to the socket its record names, when that is
// a socket of the record's owner. The connected descriptor, or -1.
int connect_to(const page_list& list, const char* data_dir, const page& p) {
    int named = openat(list.folder, p.socket, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (named < 0) return -1;
    struct stat info;
    int fd = -1;
    if (fstat(named, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == p.owner) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Through the descriptor just checked; by its path where there is
        // no /proc.
        struct sockaddr_un address;
        memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", named);
        bool connected = fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
        if (!connected && fd >= 0 && (errno == ENOENT || errno == ENOTDIR) &&
            socket_address(&address, *data_dir == '\0' ? "" : data_dir, list.folder, p.socket)) {
            connected = connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
        }
        if (!connected && fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    close(named);
    return fd;
}

// What became of a request (send_request).
const int REQUEST_FAILED = -1;     // the connection failed or ended first
const int REQUEST_UNANSWERED = 0;  // no reply within ANSWER_WAIT_NS
const int REQUEST_TAKEN = 1;
const int REQUEST_TURNED_AWAY = 2;

// Sends the answer (`chat` 0) or the chat request (1, or 2 with --lines)
// to the page on `fd` and waits for the door's reply.
int send_request(int fd, const page& p, int16_t chat) {
    // The far end must be the door that made the record.
    struct ucred peer;
    socklen_t size = sizeof peer;
    char words[ID_SIZE + sizeof ANSWER + 16];
    int length = chat ? snprintf(words, sizeof words, "%s%s %s\n", CHAT, p.id, sysop_chat_mode(chat == 2))
                      : snprintf(words, sizeof words, "%s%s\n", ANSWER, p.id);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != p.owner ||
        send(fd, words, size_t(length), MSG_NOSIGNAL) != length) {
        return -1;
    }
    char reply[8];
    size_t got = 0;
    const int64_t deadline = monotonic_ns() + ANSWER_WAIT_NS;
    while (got < sizeof ACKNOWLEDGED - 1) {
        int64_t left = deadline - monotonic_ns();
        if (left <= 0) return REQUEST_UNANSWERED;
        struct pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, int(left / 1000000) + 1) < 0) {
            if (errno == EINTR) continue;
            return REQUEST_FAILED;
        }
        if (wait.revents == 0) continue;
        ssize_t n = recv(fd, reply + got, sizeof ACKNOWLEDGED - 1 - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return REQUEST_FAILED;
        got += size_t(n);
    }
    if (memcmp(reply, ACKNOWLEDGED, got) == 0) return REQUEST_TAKEN;
    return memcmp(reply, TURNED_AWAY, got) == 0 ? REQUEST_TURNED_AWAY : REQUEST_FAILED;
}

}  // namespace

// ---- posix.h ------------------------------------------------------------------

void remove_page_record() {
    if (folder_fd < 0) return;
    if (socket_made) unlinkat(folder_fd, own_socket, 0);
    if (record_made) unlinkat(folder_fd, own_record, 0);
    if (temp_made) unlinkat(folder_fd, own_temp, 0);
    socket_made = record_made = temp_made = 0;
}

const char* page_record_id() { return record_made ? page_id : ""; }

// ---- platform.h ---------------------------------------------------------------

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
        drop_pending();
    }
    return 0;
}

int16_t show_pages(const char* data_dir) {
    static page_list list;
    if (!list_pages(data_dir, &list)) return 1;
    close(list.folder);
    if (list.count == 0) {
        char line[2 * PATH_MAX];
        snprintf(line, sizeof line, "no page is running");
        say_where(line, sizeof line, list, "shown");
        strcat(line, "\n");
        shell_write(SHELL_OUT, line);
    }
    // A header naming the columns, for the sysop at a terminal; a pipe gets
    // the plain lines.
    if (list.count > 0 && isatty(STDOUT_FILENO))
        shell_write(SHELL_OUT, "ID\tNODE\tCALLER\tPAGING\tSTATE\tREASON\n");
    long long now = (long long)time(nullptr);
    for (int i = 0; i < list.count; ++i) {
        const page& p = list.pages[i];
        // Room for every field escaped at its longest (four bytes a byte).
        char line[2048] = "";
        append_escaped(line, sizeof line, p.id);
        strcat(line, p.node[0] != '\0' ? "\tnode " : "\tno node");
        append_escaped(line, sizeof line, p.node);
        strcat(line, "\t");
        append_escaped(line, sizeof line, p.alias);
        strcat(line, " (");
        append_escaped(line, sizeof line, p.real_name);
        size_t used = strlen(line);
        snprintf(line + used, sizeof line - used, ")\t%llds\t", seconds_paging(p.started, now));
        append_escaped(line, sizeof line, p.state);
        if (!p.answerable && strcmp(p.state, ENDED) != 0) strcat(line, " (cannot be answered)");
        strcat(line, "\t");
        append_escaped(line, sizeof line, p.reason);
        strcat(line, "\n");
        shell_write(SHELL_OUT, line);
    }
    return 0;
}

namespace {

// --answer (`chat` 0) and --chat (1, or 2 with --lines).
int16_t reach_page(const char* data_dir, const char* id, int16_t chat) {
    static page_list list;
    if (id != nullptr && !id_well_formed(id)) {
        char shown[256] = "";
        append_escaped(shown, sizeof shown, id);
        say_error("no page has the id '", shown, "' (see parlix --pages)");
        return 1;
    }
    if (!list_pages(data_dir, &list)) return 1;
    const page* target = nullptr;
    for (int i = 0; i < list.count; ++i) {
        if (id == nullptr || strcmp(list.pages[i].id, id) == 0) target = &list.pages[i];
    }
    if (id == nullptr && list.count > 1) {
        char ids[1024] = "";
        for (int i = 0; i < list.count && strlen(ids) + ID_SIZE + 3 < sizeof ids; ++i) {
            if (i > 0) strcat(ids, ", ");
            strcat(ids, list.pages[i].id);
        }
        say_error("several pages are running (", ids,
                  chat ? "); chat with one with --chat=ID" : "); answer one with --answer=ID");
        close(list.folder);
        return 2;
    }
    if (target == nullptr) {
        char line[2 * PATH_MAX];
        snprintf(line, sizeof line, "no page is running%s%s", id == nullptr ? "" : " with the id ",
                 id == nullptr ? "" : id);
        say_where(line, sizeof line, list, "looked at");
        say_error(line);
        close(list.folder);
        return 1;
    }

    if (strcmp(target->state, CHATTING) == 0) {
        say_error("page ", target->id, " is in a chat already");
        close(list.folder);
        return 1;
    }

    // A page whose alarm ran out takes a chat while its last screen is
    // held, and no answer.
    int answered = REQUEST_FAILED;
    if ((chat || strcmp(target->state, ENDED) != 0) && target->socket[0] != '\0') {
        int fd = connect_to(list, data_dir, *target);
        if (fd >= 0) {
            answered = send_request(fd, *target, chat);
            if (answered == REQUEST_TAKEN && chat) {
                close(list.folder);
                return sysop_chat(fd, chat == 2);
            }
            close(fd);
        }
    }
    if (answered == REQUEST_TAKEN) {
        close(list.folder);
        shell_write(SHELL_OUT, "answered page ");
        shell_write(SHELL_OUT, target->id);
        shell_write(SHELL_OUT, "\n");
        return 0;
    }
    // Why not, as the record tells now.
    char name[NAME_SIZE];
    record_name(name, target->id);
    page now;
    const bool still = read_page(list.folder, list.folder_info, name, &now);
    close(list.folder);
    if (!still) {
        say_error("page ", target->id, " ended before it could be answered");
    } else if (strcmp(now.state, CHATTING) == 0) {
        say_error("page ", target->id, " is in a chat already");
    } else if (strcmp(now.state, ENDED) == 0) {
        say_error("page ", target->id,
                  chat ? " ended unanswered (its alarm ran out)"
                       : " ended unanswered (its alarm ran out); while its last screen is held, --chat still "
                         "reaches the caller");
    } else if (answered == REQUEST_TURNED_AWAY) {
        say_error("page ", target->id, " takes no answer now");
    } else if (answered == REQUEST_UNANSWERED) {
        char seconds[64];
        snprintf(seconds, sizeof seconds, " did not acknowledge the answer within %d seconds; it is still ",
                 ANSWER_WAIT_SECONDS);
        char state[STATE_WIDTH * SHOWN_SIZE + 1] = "";
        append_escaped(state, sizeof state, now.state);
        shell_write(SHELL_ERROR, "parlix: page ");
        shell_write(SHELL_ERROR, target->id);
        shell_write(SHELL_ERROR, seconds);
        shell_write(SHELL_ERROR, state);
        shell_write(SHELL_ERROR, "\n");
    } else if (!now.answerable) {
        say_error("page ", target->id, " cannot be answered: its door could make no answer socket");
    } else {
        say_error("page ", target->id, " closed the connection without taking the answer");
    }
    return 1;
}

}  // namespace

int16_t answer_page(const char* data_dir, const char* id) { return reach_page(data_dir, id, 0); }

int16_t chat_page(const char* data_dir, const char* id, int16_t lines) {
    return reach_page(data_dir, id, lines ? 2 : 1);
}
