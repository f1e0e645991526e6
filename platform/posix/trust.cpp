// PARLIX.CFG on Linux: its values join the door's environment, and it is
// opened only when nobody but the door's user (or root) could have written
// what it says, since it can name a program the door starts.

#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most symbolic links followed on the way, as the kernel allows.
const int LINKS_MOST = 40;

bool trusted_owner(uid_t owner) { return owner == 0 || owner == geteuid(); }

// `path` with every symbolic link on the way resolved into `out` (PATH_MAX
// bytes), each link checked to be the door's user's or root's. 0, or the
// reason it cannot be trusted or reached. `followed` tells whether a link
// was followed (a link to nothing is no missing file).
int16_t resolve_trusted(const char* path, char* out, bool* followed) {
    // `rest` is what is still to walk; `out` what is walked, with no link in it.
    char rest[PATH_MAX];
    char target[PATH_MAX];
    size_t length = strnlen(path, PATH_MAX);
    if (length == 0 || length == PATH_MAX) return CONFIG_MISSING;
    memcpy(rest, path, length + 1);
    if (rest[0] == '/') {
        strcpy(out, "/");
    } else if (getcwd(out, PATH_MAX) == nullptr) {
        return CONFIG_UNREADABLE;
    }
    *followed = false;
    int links = 0;
    size_t at = 0;
    while (rest[at] != '\0') {
        while (rest[at] == '/') ++at;
        size_t end = at;
        while (rest[end] != '\0' && rest[end] != '/') ++end;
        if (end == at) break;
        size_t part = end - at;
        size_t used = strlen(out);
        if ((part == 1 && rest[at] == '.') || (part == 2 && rest[at] == '.' && rest[at + 1] == '.')) {
            if (part == 2) {
                char* slash = strrchr(out, '/');
                if (slash == out) out[1] = '\0';
                else *slash = '\0';
            }
            at = end;
            continue;
        }
        if (used + 1 + part >= PATH_MAX) return CONFIG_UNREADABLE;
        if (used > 1) out[used++] = '/';
        memcpy(out + used, rest + at, part);
        out[used + part] = '\0';
        at = end;
        struct stat info;
        if (lstat(out, &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return *followed ? CONFIG_UNREADABLE : CONFIG_MISSING;
            return CONFIG_UNREADABLE;
        }
        if (!S_ISLNK(info.st_mode)) continue;
        if (!trusted_owner(info.st_uid)) return CONFIG_LINK;
        if (++links > LINKS_MOST) return CONFIG_UNREADABLE;
        ssize_t got = readlink(out, target, sizeof target - 1);
        if (got <= 0) return CONFIG_UNREADABLE;
        size_t left = strlen(rest + at);
        if (size_t(got) + left + 1 > sizeof target) return CONFIG_UNREADABLE;
        memcpy(target + got, rest + at, left + 1);
        memcpy(rest, target, size_t(got) + left + 1);
        at = 0;
        *followed = true;
        // The link's own name goes; its target is walked from its folder,
        // or from the root.
        if (rest[0] == '/') {
            strcpy(out, "/");
        } else {
            char* slash = strrchr(out, '/');
            if (slash == out) out[1] = '\0';
            else *slash = '\0';
        }
    }
    return 0;
}

}  // namespace

int16_t adopt_setting(const char* name, const char* value) { return setenv(name, value, 0) == 0 ? 0 : -1; }

int16_t open_trusted(const char* path, int16_t* trouble) {
    char resolved[PATH_MAX];
    bool followed = false;
    *trouble = resolve_trusted(path, resolved, &followed);
    if (*trouble != 0) return -1;
    // The walk left no link in the path; one put there since is not followed.
    int fd = open(resolved, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *trouble = errno == ENOENT && !followed ? CONFIG_MISSING : CONFIG_UNREADABLE;
        return -1;
    }
    struct stat info;
    int status_flags = fcntl(fd, F_GETFL);
    *trouble = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)                           ? CONFIG_UNREADABLE
               : !trusted_owner(info.st_uid)                                             ? CONFIG_OWNER
               : (info.st_mode & (S_IWGRP | S_IWOTH)) != 0                               ? CONFIG_WRITABLE
               : status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0 ? CONFIG_UNREADABLE
                                                                                         : 0;
    if (*trouble != 0 || fd > INT16_MAX) {
        if (*trouble == 0) *trouble = CONFIG_UNREADABLE;
        close(fd);
        return -1;
    }
    return int16_t(fd);
}
