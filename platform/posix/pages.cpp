// The pages running on this host, for the sysop at a shell: --pages lists
// them, --answer ends one as a key pressed at the caller's line would, and
// --chat answers one with a chat (chat_line.cpp has both ends of it).
//
// While a door pages it keeps a record in the data folder, "parlix-page.ID",
// and beside it the Unix socket an answer comes through,
// "parlix-page.ID.answer". ID is the node's number when the drop file names
// one; otherwise (and when a running page already has that number) it is "c"
// and the door's process id, which no other running door has.
//
// The record is written whole into a new file of the door's own (created
// exclusively, never through a link, readable by the door's user only),
// locked, and only then linked in under its name, so that it is seen whole
// or not at all, and only when it can be claimed; the door holds the lock
// until it ends. A record whose lock is free belongs to a door that is gone
// (killed, say): it is stale, never shown or answered, and whoever looks
// next removes it with its socket.
//
// Nothing is ever signalled, and no process id in a record is trusted. An
// answer reaches a door only through the socket the door itself made: the
// door takes it only from its own user or root, and only for its own id,
// and acknowledges it; --answer is satisfied only by that acknowledgement,
// from a socket whose far end runs as the record's owner. Records are
// looked at only when they belong to the user looking (or, for root, to
// that user or to the data folder's owner), so a record planted by another
// user in a shared folder is never acted on.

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
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char PREFIX[] = "parlix-page.";
const char SOCKET_SUFFIX[] = ".answer";
const char HEADER[] = "PARLIX PAGE 1\nstate ";
const size_t STATE_OFFSET = sizeof HEADER - 1;
const char SOUNDING[] = "sounding";
const char SILENCED[] = "silenced";
static_assert(sizeof SOUNDING == sizeof SILENCED, "the state is rewritten in place");
const char ANSWER[] = "ANSWER ";
const char ACKNOWLEDGED[] = "OK\n";
// ---- Chats: a request "CHAT ID MODE", and the state while it lasts.
const char CHAT[] = "CHAT ";
const char CHATTING[] = "chatting";
static_assert(sizeof SOUNDING == sizeof CHATTING, "the state is rewritten in place");
// The reply to a request the door does not take now (a page in a chat).
const char TURNED_AWAY[] = "NO\n";
static_assert(sizeof TURNED_AWAY == sizeof ACKNOWLEDGED, "a reply is read as one");
const char* const CHAT_MODES[] = {"colour", "plain", "lines"};  // SYSOP_COLOUR, _PLAIN, _LINES
// ---- (end of the chat's words)
const size_t TEXT_WIDTH = PAGE_TEXT_WIDTH;  // the longest alias, name or reason a door is given
const size_t ID_SIZE = 16;
const size_t NAME_SIZE = 64;
const size_t RECORD_SIZE = 2048;
// The longest record (see compose_record): the header and the state, four
// lines of a number or an id of at most 20 characters, and the three texts.
static_assert(RECORD_SIZE > sizeof HEADER + sizeof SOUNDING + 4 * (sizeof "started " + 20) +
                                3 * (sizeof "reason " + TEXT_WIDTH),
              "a record is written and read whole");
const int MOST_PAGES = 256;
const int64_t ANSWER_WAIT_NS = 5000000000;      // --answer waits this long for the acknowledgement
const int64_t CONNECTION_WAIT_NS = 1000000000;  // a door waits this long for a connection's words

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
void socket_name(char* name, const char* id) { snprintf(name, NAME_SIZE, "%s%s%s", PREFIX, id, SOCKET_SUFFIX); }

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

// ---- The door's own page ----------------------------------------------------

int folder_fd = -1;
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

// Removes the record `name` (and its socket) when its lock is free and the
// name still leads to the file found unlocked. True when it was stale.
bool remove_if_stale(int folder, const char* name, const char* id) {
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat found, now;
    bool stale = fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (stale) {
        // The socket first: while the record is there no new door can own
        // that id, so the socket is surely the dead door's.
        char socket[NAME_SIZE];
        socket_name(socket, id);
        unlinkat(folder, socket, 0);
        if (fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(found, now)) {
            unlinkat(folder, name, 0);
        }
    }
    close(fd);
    return stale;
}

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
                        "%s%s\nid %s\nnode %s\npid %ld\nstarted %lld\nalias %s\nname %s\nreason %s\n", HEADER,
                        SOUNDING, id, node, long(getpid()), started, one_line(lines[0], alias),
                        one_line(lines[1], real_name), one_line(lines[2], reason));
    return used < 0 || size_t(used) >= capacity ? 0 : size_t(used);
}

// Links the record, whole and locked in the temporary file, in under `id`.
bool claim(int fd, const char* id, const char* node, const char* alias, const char* real_name, const char* reason,
           long long started) {
    char text[RECORD_SIZE];
    size_t length = compose_record(text, sizeof text, id, node, alias, real_name, reason, started);
    if (length == 0 || ftruncate(fd, 0) != 0 || pwrite(fd, text, length, 0) != ssize_t(length)) return false;
    char name[NAME_SIZE];
    record_name(name, id);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (linkat(folder_fd, own_temp, folder_fd, name, 0) == 0) {
            memcpy(own_record, name, sizeof name);
            snprintf(page_id, sizeof page_id, "%s", id);
            record_made = 1;
            return true;
        }
        if (errno != EEXIST || !remove_if_stale(folder_fd, name, id)) return false;
    }
    return false;
}

void open_answer_socket() {
    socket_name(own_socket, page_id);
    // The id is this door's now: whatever has the socket's name was left by
    // a door that had it before.
    unlinkat(folder_fd, own_socket, 0);
    struct sockaddr_un address;
    if (!socket_address(&address, folder_path, folder_fd, own_socket)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Only the door's user (and root) may connect; the door checks anyway.
    mode_t previous = umask(077);
    socket_made = 1;
    bool bound = bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
    umask(previous);
    if (!bound) socket_made = 0;
    if (!bound || listen(fd, 8) != 0) {
        close(fd);
        return;
    }
    listen_fd = fd;
}

void drop_pending() {
    if (pending_fd >= 0) close(pending_fd);
    pending_fd = -1;
    pending_length = 0;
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

struct page {
    char id[ID_SIZE];
    char node[ID_SIZE];
    char alias[TEXT_WIDTH + 1];
    char real_name[TEXT_WIDTH + 1];
    char reason[TEXT_WIDTH + 1];
    long long started;
    bool silenced;
    bool chatting;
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

// Whose records count: the user's own, and for root also the data folder's
// owner's (the user the doors run as).
bool trusted(uid_t owner, const struct stat& folder) {
    uid_t me = geteuid();
    return owner == me || (me == 0 && owner == folder.st_uid);
}

// Reads the running page recorded under `name`; false for anything else
// (removing it when it is stale).
bool read_page(int folder, const struct stat& folder_info, const char* name, page* p) {
    const char* id = name + sizeof PREFIX - 1;
    if (strncmp(name, PREFIX, sizeof PREFIX - 1) != 0 || !id_well_formed(id)) return false;
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    char text[RECORD_SIZE];
    ssize_t got = -1;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && trusted(info.st_uid, folder_info) &&
              info.st_size < off_t(sizeof text);
    if (ok && flock(fd, LOCK_SH | LOCK_NB) == 0) {
        close(fd);
        remove_if_stale(folder, name, id);
        return false;
    }
    if (ok) got = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (got <= 0) return false;
    text[got] = '\0';
    memset(p, 0, sizeof *p);
    char started[32] = "";
    ok = strncmp(text, HEADER, STATE_OFFSET) == 0 && field(text, "id", p->id, sizeof p->id) &&
         strcmp(p->id, id) == 0 && field(text, "node", p->node, sizeof p->node) &&
         field(text, "started", started, sizeof started) && field(text, "alias", p->alias, sizeof p->alias) &&
         field(text, "name", p->real_name, sizeof p->real_name) &&
         field(text, "reason", p->reason, sizeof p->reason);
    p->started = atoll(started);
    p->silenced = strncmp(text + STATE_OFFSET, SILENCED, sizeof SILENCED - 1) == 0;
    p->chatting = strncmp(text + STATE_OFFSET, CHATTING, sizeof CHATTING - 1) == 0;
    p->owner = info.st_uid;
    return ok;
}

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

void say_error(const char* a, const char* b = "", const char* c = "") {
    shell_write(SHELL_ERROR, "parlix: ");
    shell_write(SHELL_ERROR, a);
    shell_write(SHELL_ERROR, b);
    shell_write(SHELL_ERROR, c);
    shell_write(SHELL_ERROR, "\n");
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
    snprintf(own_temp, sizeof own_temp, ".%s%ld.new", PREFIX, long(getpid()));
    temp_made = 1;
    int fd = openat(folder_fd, own_temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        temp_made = 0;
        return;
    }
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
    open_answer_socket();
}

void page_silenced() {
    // The state is a few bytes in place: a reader sees the old or the new.
    if (record_fd >= 0 && pwrite(record_fd, SILENCED, sizeof SILENCED - 1, STATE_OFFSET) < 0) return;
}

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
        if (said == PAGE_CHAT && record_fd >= 0) {
            ssize_t written = pwrite(record_fd, CHATTING, sizeof CHATTING - 1, STATE_OFFSET);
            (void)written;
        }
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
    if (list.count == 0) shell_write(SHELL_OUT, "no page is running\n");
    long long now = (long long)time(nullptr);
    for (int i = 0; i < list.count; ++i) {
        const page& p = list.pages[i];
        // Room for every text escaped at its longest (four bytes a byte).
        char line[2048];
        long long seconds = now - p.started < 0 ? 0 : now - p.started;
        snprintf(line, sizeof line, "%s\t%s%s\t", p.id, p.node[0] != '\0' ? "node " : "no node", p.node);
        append_escaped(line, sizeof line, p.alias);
        strcat(line, " (");
        append_escaped(line, sizeof line, p.real_name);
        size_t used = strlen(line);
        snprintf(line + used, sizeof line - used, ")\t%llds\t%s\t", seconds,
                 p.chatting ? CHATTING : p.silenced ? SILENCED : SOUNDING);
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
        say_error("several pages are running (", ids, "); answer one with --answer=ID");
        close(list.folder);
        return 2;
    }
    if (target == nullptr) {
        say_error(id == nullptr ? "no page is running" : "no page is running with the id ",
                  id == nullptr ? "" : id);
        close(list.folder);
        return 1;
    }
    if (target->chatting) {
        say_error("page ", target->id, " is in a chat already");
        close(list.folder);
        return 1;
    }

    char name[NAME_SIZE];
    socket_name(name, target->id);
    struct sockaddr_un address;
    const char* folder = *data_dir == '\0' ? "" : data_dir;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool answered = false;
    bool turned_away = false;
    if (fd >= 0 && socket_address(&address, folder, list.folder, name) &&
        connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0) {
        // The far end must be the door that made the record.
        struct ucred peer;
        socklen_t size = sizeof peer;
        char words[ID_SIZE + sizeof ANSWER + 16];
        int length = chat ? snprintf(words, sizeof words, "%s%s %s\n", CHAT, target->id, sysop_chat_mode(chat == 2))
                          : snprintf(words, sizeof words, "%s%s\n", ANSWER, target->id);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == target->owner &&
            send(fd, words, size_t(length), MSG_NOSIGNAL) == length) {
            char reply[8];
            size_t got = 0;
            const int64_t deadline = monotonic_ns() + ANSWER_WAIT_NS;
            while (got < sizeof ACKNOWLEDGED - 1) {
                int64_t left = deadline - monotonic_ns();
                struct pollfd wait = {fd, POLLIN, 0};
                if (left <= 0 || poll(&wait, 1, int(left / 1000000) + 1) < 0) {
                    if (errno == EINTR && left > 0) continue;
                    break;
                }
                if (wait.revents == 0) continue;
                ssize_t n = recv(fd, reply + got, sizeof ACKNOWLEDGED - 1 - got, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += size_t(n);
            }
            answered = got == sizeof ACKNOWLEDGED - 1 && memcmp(reply, ACKNOWLEDGED, got) == 0;
            turned_away = got == sizeof TURNED_AWAY - 1 && memcmp(reply, TURNED_AWAY, got) == 0;
        }
    }
    close(list.folder);
    if (answered && chat) return sysop_chat(fd, chat == 2);
    if (fd >= 0) close(fd);
    if (turned_away) {
        say_error("page ", target->id, " takes no answer now: it is in a chat, or its alarm has run out");
        return 1;
    }
    if (!answered) {
        say_error("page ", target->id, " ended before it could be answered");
        return 1;
    }
    shell_write(SHELL_OUT, "answered page ");
    shell_write(SHELL_OUT, target->id);
    shell_write(SHELL_OUT, "\n");
    return 0;
}

}  // namespace

int16_t answer_page(const char* data_dir, const char* id) { return reach_page(data_dir, id, 0); }

int16_t chat_page(const char* data_dir, const char* id, int16_t lines) {
    return reach_page(data_dir, id, lines ? 2 : 1);
}
