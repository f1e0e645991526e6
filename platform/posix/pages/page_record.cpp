// A page's record and socket: their names, and reading a record, for the
// door that pages and for the sysop's commands alike (page_record.h).

#include "platform/platform.h"
#include "platform/posix/pages/page_record.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The name every page's socket had before records named their sockets.
void former_socket_name(char* name, const char* id) {
    snprintf(name, NAME_SIZE, "%s%s%s", PREFIX, id, SOCKET_SUFFIX);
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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whose records count: the user's own, and for root also the data folder's
// owner's (the user the doors run as).
bool trusted(uid_t owner, const struct stat& folder) {
    uid_t me = geteuid();
    return owner == me || (me == 0 && owner == folder.st_uid);
}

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

}  // namespace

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

bool socket_of(int folder, const char* name, uid_t owner) {
    struct stat info;
    return *name != '\0' && fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == owner;
}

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
