// The one walk along a path's symbolic links. Two rules judge the links it
// meets, and they differ on purpose: files.cpp's (link_may_be_followed)
// stops another user's link in a sticky folder that everybody may write,
// for the files the door reads and writes, judging the links at the path's
// last name only, as the kernel's own protection does; trust.cpp's stops
// any link that is neither the door's user's nor root's, on every name of
// the way to PARLIX.CFG, since that file can name a program the door starts.

#include "platform/posix/posix.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most symbolic links followed on the way, as the kernel allows.
const int LINKS_MOST = 40;

// Drops the last name of the walked path `walked` and keeps the slash
// before it: "/a/b" is "/a/", "/a/" is "/", "a" is "", and "/" stays.
void drop_last_name(char* walked) {
    size_t length = strlen(walked);
    if (length > 1 && walked[length - 1] == '/') --length;
    while (length > 0 && walked[length - 1] != '/') --length;
    walked[length] = '\0';
}

}  // namespace

link_walk walk_links(const char* path, link_reach reach, link_rule rule, char* target, struct stat* refused,
                     bool* followed) {
    const bool every = reach == EVERY_NAME_LINKS;
    // `rest` is what is still to walk; `target` what is walked. Every name
    // on the way is walked from the root (or the current folder) with "."
    // and ".." taken as they are; the last name is walked as the path
    // spells it, its folder kept as written.
    char rest[PATH_MAX];
    char link[PATH_MAX];
    size_t length = strnlen(path, PATH_MAX);
    if (length >= PATH_MAX) return LINKS_BROKEN;
    memcpy(rest, path, length + 1);
    if (!every || rest[0] == '/') {
        strcpy(target, every ? "/" : "");
    } else if (getcwd(target, PATH_MAX) == nullptr) {
        return LINKS_BROKEN;
    }
    if (followed != nullptr) *followed = false;
    int links = 0;
    for (size_t at = 0;;) {
        size_t end = at;
        if (every) {
            while (rest[at] == '/') ++at;
            for (end = at; rest[end] != '\0' && rest[end] != '/';) ++end;
        } else {
            end = at + strlen(rest + at);
        }
        if (end == at) return LINKS_FOLLOWED;
        const char* name = rest + at;
        const size_t part = end - at;
        at = end;
        if (every && name[0] == '.' && (part == 1 || (part == 2 && name[1] == '.'))) {
            if (part == 2) drop_last_name(target);
            continue;
        }
        size_t used = strlen(target);
        const bool slash = used > 0 && target[used - 1] != '/';
        if (used + slash + part >= PATH_MAX) return LINKS_BROKEN;
        if (slash) target[used++] = '/';
        memcpy(target + used, name, part);
        target[used + part] = '\0';

        struct stat info;
        if (lstat(target, &info) != 0) {
            if (!every) return LINKS_FOLLOWED;  // a link to a missing file creates that file
            return errno == ENOENT || errno == ENOTDIR ? LINK_NAME_MISSING : LINKS_BROKEN;
        }
        if (!S_ISLNK(info.st_mode)) continue;
        link_verdict verdict = rule(target, info);
        if (verdict == LINK_UNTOLD) return LINKS_BROKEN;
        if (verdict == LINK_REFUSE) {
            if (refused != nullptr) *refused = info;
            return LINK_REFUSED;
        }
        if (++links > LINKS_MOST) return LINKS_BROKEN;
        ssize_t got = readlink(target, link, sizeof link - 1);
        if (got <= 0) return LINKS_BROKEN;
        size_t left = strlen(rest + at);
        if (size_t(got) + left >= sizeof link) return LINKS_BROKEN;
        memcpy(link + got, rest + at, left + 1);
        memcpy(rest, link, size_t(got) + left + 1);
        at = 0;
        if (followed != nullptr) *followed = true;
        // The link's own name goes; what it names is walked from its
        // folder, or from the root.
        if (rest[0] == '/') {
            strcpy(target, every ? "/" : "");
        } else {
            drop_last_name(target);
        }
    }
}
