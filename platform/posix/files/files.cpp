// Files and folders on Linux. Reading and appending take a regular file
// only, so a FIFO or a device in a file's place can never keep the door
// waiting; a save goes to a new file of a random name in the destination's
// folder and takes its place in one rename, through a symbolic link too.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

static_assert(TEMP_PATH_WIDTH + 1 == PATH_MAX, "a new file's path may be as long as any");

// The new settings file while a save is under way: an ending in the middle
// of the save removes it, so only PARLIX.DAT (old or new) stays behind.
char pending_temp[TEMP_PATH_WIDTH + 1];
volatile sig_atomic_t pending_temp_set = 0;

void forget_pending_temp(const char* path) {
    if (pending_temp_set && strcmp(path, pending_temp) == 0) pending_temp_set = 0;
}

int16_t as_handle(int fd) {
    if (fd < 0) return -1;
    if (fd > INT16_MAX) {
        close(fd);
        return -1;
    }
    return int16_t(fd);
}

// Where a path leads, its symbolic links followed as link_may_be_followed
// lets them (follow_links, below).
link_walk follow_links(const char* path, char* target, struct stat* refused);

// Opens a regular file only, without waiting: O_NONBLOCK keeps the open of a
// FIFO or a device from waiting for a peer, and whatever is not a regular
// file (a FIFO, a device, a folder) is refused before anything is read from
// or written to it. The descriptor then blocks as usual.
int open_regular(const char* path, int flags, mode_t mode) {
    int fd = open_through_links(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat info;
    int status_flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status_flags < 0 ||
        fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The file a save replaces: the path itself, or, when it is a symbolic link
// (how the nodes of a board share one PARLIX.DAT), the file the link and any
// links after it lead to, so the link stays and every node sees the save.
// False when that file cannot be told: a link whose target is missing (a
// share that is not mounted) is not a missing file, and nothing is put there.
bool replacement_target(const char* path, char* target) {
    size_t length = strnlen(path, PATH_MAX);
    if (length == 0 || length >= PATH_MAX) return false;
    struct stat info;
    if (lstat(path, &info) != 0) {
        if (errno != ENOENT) return false;
    } else if (S_ISLNK(info.st_mode)) {
        return follow_links(path, target, nullptr) == LINKS_FOLLOWED && realpath(path, target) != nullptr;
    }
    memcpy(target, path, length + 1);
    return true;
}

// The length of the folder part of `path`, its final separator included
// (0 for a name in the current folder).
size_t folder_length(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? 0 : size_t(slash - path) + 1;
}

}  // namespace

bool random_bytes(unsigned char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(bytes + done, count - done, GRND_NONBLOCK);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    if (done == count) return true;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (done < count) {
        ssize_t got = read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    close(fd);
    return done == count;
}

bool folder_of(const char* path, char* folder) {
    const char* slash = strrchr(path, '/');
    size_t length = slash == nullptr ? 0 : slash == path ? 1 : size_t(slash - path);
    if (length >= PATH_MAX) return false;
    if (length == 0) {
        strcpy(folder, ".");
    } else {
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
    return true;
}

namespace {

bool effective_access(const char* path, int mode) { return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0; }

// The sticky-folder rule (link_may_be_followed) as the walk asks it, of the
// link `link` whose lstat is `info`.
link_verdict sticky_folder_rule(const char* link, const struct stat& info) {
    char folder[PATH_MAX];
    struct stat folder_info;
    if (!folder_of(link, folder) || stat(folder, &folder_info) != 0) return LINK_UNTOLD;
    return link_may_be_followed(folder_info, info) ? LINK_FOLLOW : LINK_REFUSE;
}

// Where `path` leads, in `target` of PATH_MAX bytes: the path itself, or the
// name the last of its symbolic links leads to (a link to a missing file
// creates that file). The links are those at the path's end and at the end
// of what each of them names, the ones the kernel's protection judges too.
// LINK_REFUSED, with the link in `target` and its lstat in `refused` (when
// that is not nullptr), for one that is not followed; LINKS_BROKEN for a
// loop of links or a name too long.
link_walk follow_links(const char* path, char* target, struct stat* refused) {
    return walk_links(path, LAST_NAME_LINKS, sticky_folder_rule, target, refused, nullptr);
}

// A file's stamp from its status: what changes when another save takes its
// place (a new inode) or a write changes it (its size, its time).
void stamp_from(const struct stat& info, file_stamp* stamp) {
    const uint64_t parts[] = {uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size),
                              uint64_t(info.st_mtim.tv_sec)};
    static_assert(FILE_STAMP_WORDS == 2 * (sizeof parts / sizeof parts[0]) + 1, "the stamp's words");
    for (size_t i = 0; i < sizeof parts / sizeof parts[0]; ++i) {
        stamp->words[2 * i] = uint32_t(parts[i]);
        stamp->words[2 * i + 1] = uint32_t(parts[i] >> 32);
    }
    stamp->words[FILE_STAMP_WORDS - 1] = uint32_t(info.st_mtim.tv_nsec);
    stamp->kind = FILE_STAMPED;
}

// Whether the file at `target` (no link: replacement_target's result) is
// still the one `stamp` names, or still missing for FILE_ABSENT. 0 when it
// is, FILE_CHANGED when it surely is not, -1 when that cannot be told.
int16_t still_as_stamped(const char* target, const file_stamp* stamp) {
    if (stamp == nullptr || stamp->kind == FILE_UNSTAMPED) return 0;
    struct stat info;
    if (lstat(target, &info) != 0) {
        if (errno != ENOENT) return -1;
        return stamp->kind == FILE_ABSENT ? 0 : FILE_CHANGED;
    }
    if (stamp->kind == FILE_ABSENT) return FILE_CHANGED;
    file_stamp now;
    stamp_from(info, &now);
    return memcmp(now.words, stamp->words, sizeof now.words) == 0 ? 0 : FILE_CHANGED;
}

// The owner and group a save into `target` leaves: those of the file there,
// or, for a new file made by root, of the folder it goes in (so that root's
// save of a board's settings stays the board's). False when the door
// cannot tell; `owner` is (uid_t)-1 where the door's own user is kept.
bool saved_owner(const char* target, uid_t* owner, gid_t* group) {
    *owner = uid_t(-1);
    *group = gid_t(-1);
    struct stat info;
    if (stat(target, &info) != 0) {
        if (errno != ENOENT) return false;
        if (geteuid() != 0) return true;
        char folder[PATH_MAX];
        if (!folder_of(target, folder) || stat(folder, &info) != 0) return false;
    }
    *owner = info.st_uid;
    *group = info.st_gid;
    return true;
}

// Gives the new file `fd` the owner and group of the one it replaces (see
// saved_owner). Root must manage it, or the save would lock the board's own
// user out; another user keeps the group when it is one of its own, and
// otherwise the file is its own, as it always was.
bool give_owner(int fd, uid_t owner, gid_t group) {
    if (owner == uid_t(-1)) return true;
    if (geteuid() == 0) return fchown(fd, owner, group) == 0;
    if (group != getegid() && fchown(fd, uid_t(-1), group) != 0) {
        // Not one of the user's groups: the file is the user's own.
    }
    return true;
}

}  // namespace

bool link_may_be_followed(const struct stat& folder, const struct stat& link) {
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

int open_through_links(const char* path, int flags, unsigned mode) {
    // The file is opened at the name the links lead to, without following
    // a link there: a link put in its place after the walk (another user's,
    // in /tmp) fails that open, and the walk judges it as any other.
    for (int attempt = 0; attempt < 40; ++attempt) {
        char target[PATH_MAX];
        link_walk found = follow_links(path, target, nullptr);
        if (found != LINKS_FOLLOWED) {
            errno = found == LINK_REFUSED ? EACCES : ELOOP;
            return -1;
        }
        int fd = open(target, flags | O_NOFOLLOW, mode_t(mode));
        if (fd >= 0 || errno != ELOOP) return fd;
    }
    errno = ELOOP;
    return -1;
}

void planted_link_words(const char* path, char* text, size_t capacity) {
    char link[PATH_MAX];
    struct stat info;
    if (follow_links(path, link, &info) != LINK_REFUSED) {
        snprintf(text, capacity, "a symbolic link on its way is not followed");
        return;
    }
    char shown[PATH_MAX];
    char name[64];
    char owner[96];
    name_of_user(info.st_uid, name, sizeof name);
    if (name[0] != '\0') {
        snprintf(owner, sizeof owner, "user %s (uid %lu)", name, (unsigned long)info.st_uid);
    } else {
        snprintf(owner, sizeof owner, "uid %lu", (unsigned long)info.st_uid);
    }
    snprintf(text, capacity,
             "the symbolic link %s belongs to %s, in a sticky folder that everybody may write, where the door "
             "follows only its own user's links and the folder owner's",
             full_path(link, shown, sizeof shown) == 0 ? shown : link, owner);
}

const char* unshared_file_trouble(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return "is a symbolic link, which the door does not follow";
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    if (info.st_uid != geteuid()) return "belongs to another user";
    if (info.st_nlink != 1) return "has another hard link (a name that may be another user's)";
    return nullptr;
}

void remove_pending_temp() {
    if (pending_temp_set) unlink(pending_temp);
}

int16_t file_open(const char* path, int16_t mode) {
    int fd = -1;
    if (mode == FILE_READ) {
        // A folder opens for reading on Linux but is no file, and a FIFO or
        // a device could keep the door waiting for ever.
        fd = open_regular(path, O_RDONLY, 0);
    } else if (mode == FILE_WRITE) {
        fd = open_through_links(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } else if (mode == FILE_APPEND) {
        // The sysop log: a FIFO in its place would hold the door in open()
        // for good, and a device or a folder is no log. A symbolic link is
        // followed (as link_may_be_followed lets it), since sysops link their
        // logs on purpose. A new log holds every caller's reason: it is its
        // owner's alone, as PARLIX.DAT is.
        fd = open_regular(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    return as_handle(fd);
}

int16_t file_read(int16_t handle, char* buffer, uint16_t count) {
    if (count > INT16_MAX) count = INT16_MAX;  // so the count fits the result
    for (;;) {
        ssize_t got = read(handle, buffer, count);
        if (got >= 0) return int16_t(got);
        if (errno != EINTR) return -1;
    }
}

int16_t file_write(int16_t handle, const char* bytes, uint16_t count) {
    // The result could not tell a write of more than 32767 bytes from a
    // failure, so such a write is refused before anything is written.
    if (count > INT16_MAX) return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t written = write(handle, bytes + done, count - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += size_t(written);
    }
    return int16_t(count);
}

int16_t file_sync(int16_t handle) { return fsync(handle) == 0 ? 0 : -1; }

int16_t file_close(int16_t handle) { return close(handle) == 0 ? 0 : -1; }

int16_t file_exists(const char* path) {
    // lstat, not stat: a symbolic link whose target is missing is there.
    struct stat info;
    if (lstat(path, &info) == 0) return 1;
    return (errno == ENOENT || errno == ENOTDIR) ? 0 : 1;
}

int16_t file_open_temp(const char* destination, char* path, size_t capacity) {
    char target[PATH_MAX];
    if (capacity == 0 || !replacement_target(destination, target)) return -1;
    path[0] = '\0';
    size_t folder = folder_length(target);
    const char prefix[] = "PARLIX.";
    const char suffix[] = ".TMP";
    const size_t random_digits = 16;
    if (folder + sizeof prefix - 1 + random_digits + sizeof suffix > capacity ||
        folder + sizeof prefix - 1 + random_digits + sizeof suffix > sizeof pending_temp) {
        return -1;
    }
    // The new file takes the permission bits of the one it replaces (only
    // those: never setuid, setgid or sticky); a new PARLIX.DAT holds the
    // passwords in plain text and is its owner's alone.
    struct stat old_info;
    bool replaces = stat(target, &old_info) == 0;
    uid_t owner;
    gid_t group;
    if (!saved_owner(target, &owner, &group)) return -1;

    // The name is recorded, and the file created, with the ending signals
    // held back: an ending can come before the file exists or after its name
    // is known, never in between, so it never leaves the file behind. The
    // name is random, so nobody who may write the folder can take it first.
    critical_section guard;
    memcpy(path, target, folder);
    memcpy(path + folder, prefix, sizeof prefix - 1);
    char* digits = path + folder + sizeof prefix - 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[random_digits / 2];
        if (!random_bytes(bytes, sizeof bytes)) break;
        for (size_t i = 0; i < sizeof bytes; ++i) {
            digits[2 * i] = "0123456789abcdef"[bytes[i] >> 4];
            digits[2 * i + 1] = "0123456789abcdef"[bytes[i] & 15];
        }
        memcpy(digits + random_digits, suffix, sizeof suffix);
        memcpy(pending_temp, path, strlen(path) + 1);
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pending_temp_set = 1;
        // The owner first: a change of owner may clear permission bits.
        if (!give_owner(fd, owner, group) || (replaces && fchmod(fd, old_info.st_mode & 0777) != 0) ||
            as_handle(fd) < 0) {
            if (fd <= INT16_MAX) close(fd);
            unlink(path);
            pending_temp_set = 0;
            break;
        }
        return int16_t(fd);
    }
    path[0] = '\0';
    return -1;
}

void file_stamp_of(int16_t handle, file_stamp* stamp) {
    struct stat info;
    stamp->kind = FILE_UNSTAMPED;
    if (fstat(handle, &info) == 0) stamp_from(info, stamp);
}

int16_t saved_file_owner(const char* path, char* text, size_t capacity) {
    if (capacity > 0) text[0] = '\0';
    char target[PATH_MAX];
    uid_t owner;
    gid_t group;
    if (geteuid() != 0 || capacity == 0 || !replacement_target(path, target) ||
        !saved_owner(target, &owner, &group)) {
        return 0;
    }
    char user[64], named[64];
    name_of_user(owner, user, sizeof user);
    if (user[0] == '\0') snprintf(user, sizeof user, "%u", unsigned(owner));
    name_of_group(group, named, sizeof named);
    if (named[0] == '\0') snprintf(named, sizeof named, "%u", unsigned(group));
    snprintf(text, capacity, "user %s, group %s", user, named);
    return 1;
}

int16_t file_replace(const char* from, const char* to, file_stamp* stamp) {
    char target[PATH_MAX];
    if (!replacement_target(to, target)) return -1;
    {
        // Renamed and forgotten together: an ending in between would remove
        // a file of that name that is no longer ours. The file in its place
        // is looked at last thing, so that a save made by another since
        // this one's was read is kept.
        critical_section guard;
        int16_t still = still_as_stamped(target, stamp);
        if (still != 0) return still;
        struct stat fresh;
        bool stamped = lstat(from, &fresh) == 0;
        if (rename(from, target) != 0) return -1;
        forget_pending_temp(from);
        if (stamp != nullptr) {
            stamp->kind = FILE_UNSTAMPED;
            if (stamped) stamp_from(fresh, stamp);
        }
    }
    // Make the rename itself last across a crash: sync the folder's entry.
    size_t length = folder_length(target);
    char folder[PATH_MAX];
    if (length == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        memcpy(folder, target, length);
        folder[length] = '\0';
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 0;
}

int16_t file_remove(const char* path) {
    critical_section guard;
    int removed = unlink(path);
    forget_pending_temp(path);
    return removed == 0 ? 0 : -1;
}

// ---- Folders ---------------------------------------------------------------

const char* path_separators() { return "/"; }

int16_t is_folder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int16_t find_in_folder(const char* folder, const char* name, char* path, size_t capacity) {
    DIR* listing = opendir(folder);
    if (listing == nullptr) return -1;
    // Of several names that differ only in case, the one as asked for wins,
    // then the first in byte order, so that the choice never depends on the
    // order the folder happens to list them in.
    char best[PATH_MAX] = "";
    while (struct dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, name) != 0) continue;
        char candidate[PATH_MAX];
        int length = snprintf(candidate, sizeof candidate, "%s%s", folder, entry->d_name);
        if (length < 0 || size_t(length) >= sizeof candidate) continue;
        struct stat info;
        if (stat(candidate, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (strcmp(entry->d_name, name) == 0) {
            strcpy(best, candidate);
            break;
        }
        if (best[0] == '\0' || strcmp(candidate, best) < 0) strcpy(best, candidate);
    }
    closedir(listing);
    size_t length = strlen(best);
    if (length == 0 || length >= capacity) return -1;
    memcpy(path, best, length + 1);
    return 0;
}

int16_t file_modified(const char* path, uint32_t* seconds) {
    struct stat info;
    if (stat(path, &info) != 0) return -1;
    *seconds = static_cast<uint32_t>(info.st_mtime);
    return 0;
}

namespace {

int16_t trouble_of(int error) {
    switch (error) {
    case ENOENT:
        return PATH_MISSING;
    case ENOTDIR:
        return PATH_NOT_FOLDER;
    case EACCES:
    case EPERM:
    case EROFS:
        return PATH_NO_PERMISSION;
    case ENAMETOOLONG:
        return PATH_TOO_LONG;
    default:
        return PATH_NOT_FILE;
    }
}

}  // namespace

int16_t path_trouble(const char* path, int16_t mode) {
    if (path[0] == '\0') return PATH_NO_NAME;
    if (strnlen(path, PATH_MAX) >= PATH_MAX) return PATH_TOO_LONG;
    char target[PATH_MAX];
    link_walk found = follow_links(path, target, nullptr);
    if (found == LINK_REFUSED) return PATH_PLANTED_LINK;
    const int wanted = mode == FILE_READ ? R_OK : W_OK;
    struct stat info;
    if (stat(path, &info) == 0) {
        if (!S_ISREG(info.st_mode)) return PATH_NOT_FILE;
        return effective_access(path, wanted) ? PATH_USABLE : PATH_NO_PERMISSION;
    }
    int16_t trouble = trouble_of(errno);
    if (mode == FILE_READ || trouble != PATH_MISSING) return trouble;
    char folder[PATH_MAX];
    if (found != LINKS_FOLLOWED) return PATH_NOT_FILE;
    if (!folder_of(target, folder)) return PATH_TOO_LONG;
    if (stat(folder, &info) != 0) return errno == ENOENT ? PATH_FOLDER_MISSING : trouble_of(errno);
    if (!S_ISDIR(info.st_mode)) return PATH_NOT_FOLDER;
    return effective_access(folder, W_OK | X_OK) ? PATH_USABLE : PATH_NO_PERMISSION;
}

int16_t full_path(const char* path, char* out, size_t capacity) {
    char joined[PATH_MAX];
    const char* rest = path;
    size_t used = 0;
    if (path[0] != '/') {
        if (getcwd(joined, sizeof joined) == nullptr) return -1;
        used = strlen(joined);
    }
    // Each part: "." and empty parts are dropped, the rest joined with "/".
    while (*rest != '\0') {
        const char* end = strchr(rest, '/');
        size_t length = end == nullptr ? strlen(rest) : size_t(end - rest);
        bool kept = !(length == 0 || (length == 1 && rest[0] == '.'));
        if (kept) {
            if (used + 1 + length >= sizeof joined) return -1;
            if (used == 0 || joined[used - 1] != '/') joined[used++] = '/';
            memcpy(joined + used, rest, length);
            used += length;
        }
        if (end == nullptr) break;
        rest = end + 1;
        if (*rest == '\0' && (used == 0 || joined[used - 1] != '/'))
            joined[used++] = '/';  // a folder keeps its separator
    }
    if (used == 0) joined[used++] = '/';
    joined[used] = '\0';
    if (used >= capacity) return -1;
    memcpy(out, joined, used + 1);
    return 0;
}
