// PARLIX.CFG on Linux: its values join the door's environment, and it is
// opened only when nobody but the door's user (or root) could have written
// what it says, since it can name a program the door starts.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool trusted_owner(uid_t owner) { return owner == 0 || owner == geteuid(); }

// The rule for every link on the way to PARLIX.CFG (see links.cpp).
link_verdict trusted_link_rule(const char*, const struct stat& info) {
    return trusted_owner(info.st_uid) ? LINK_FOLLOW : LINK_REFUSE;
}

// `path` with every symbolic link on the way resolved into `out` (PATH_MAX
// bytes), each link checked to be the door's user's or root's. 0, or the
// reason it cannot be trusted or reached. `followed` tells whether a link
// was followed (a link to nothing is no missing file).
int16_t resolve_trusted(const char* path, char* out, bool* followed) {
    size_t length = strnlen(path, PATH_MAX);
    if (length == 0 || length == PATH_MAX) return CONFIG_MISSING;
    switch (walk_links(path, EVERY_NAME_LINKS, trusted_link_rule, out, nullptr, followed)) {
    case LINKS_FOLLOWED:
        return 0;
    case LINK_REFUSED:
        return CONFIG_LINK;
    case LINK_NAME_MISSING:
        return *followed ? CONFIG_UNREADABLE : CONFIG_MISSING;
    case LINKS_BROKEN:
        break;
    }
    return CONFIG_UNREADABLE;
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
