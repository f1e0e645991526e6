// What the Linux door tells the sysop at a shell (--help, --check, a bad
// option), and the folder and file probes the command line and --check
// need: none of them opens anything for writing or anything that could wait.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

void write_fd(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nobody reads: nothing more to tell
        bytes += written;
        count -= size_t(written);
    }
}

// The folder `path` is in, as a path to it ("." for a bare name), in
// `folder` of PATH_MAX bytes; false when it does not fit.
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

bool effective_access(const char* path, int mode) {
    return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0;
}

void report(bool problem, const char* what, const char* how) {
    if (problem) shell_write(SHELL_OUT, "PROBLEM ");
    shell_write(SHELL_OUT, what);
    shell_write(SHELL_OUT, ": ");
    shell_write(SHELL_OUT, how);
    shell_write(SHELL_OUT, "\n");
}

}  // namespace

bool for_the_shell(int argument_count, char** arguments) {
    for (int i = 1; i < argument_count; ++i) {
        const char* a = arguments[i];
        if (strcmp(a, "--") == 0) break;
        if (strcmp(a, "--check") == 0 || strcmp(a, "--help") == 0 || strcmp(a, "--version") == 0) return true;
    }
    return false;
}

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

int16_t file_writable(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) {
        // The log is appended only to a regular file.
        return S_ISREG(info.st_mode) && effective_access(path, W_OK) ? 1 : 0;
    }
    if (errno != ENOENT) return 0;
    char folder[PATH_MAX];
    return folder_of(path, folder) && stat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
                   effective_access(folder, W_OK | X_OK)
               ? 1
               : 0;
}

void shell_write(int16_t stream, const char* text) {
    const int fd = stream == SHELL_ERROR ? STDERR_FILENO : STDOUT_FILENO;
    // A terminal in the door's raw mode does not return the carriage at LF;
    // any other terminal, a pipe or a file gets LF as the shell expects.
    struct termios mode;
    if (tcgetattr(fd, &mode) != 0 || ((mode.c_oflag & OPOST) && (mode.c_oflag & ONLCR))) {
        write_fd(fd, text, strlen(text));
        return;
    }
    for (const char* start = text;;) {
        const char* end = strchr(start, '\n');
        if (end == nullptr) {
            write_fd(fd, start, strlen(start));
            return;
        }
        write_fd(fd, start, size_t(end - start));
        write_fd(fd, "\r\n", 2);
        start = end + 1;
    }
}

int16_t report_platform() {
    int16_t problems = 0;

    char speaker[PATH_MAX + 200];
    bool bad = describe_speaker(speaker, sizeof speaker) != 0;
    problems += bad;
    report(bad, "speaker", speaker);

    const char* program = getenv("PARLIX_NOTIFY");
    if (program == nullptr || *program == '\0') {
        report(false, "notifier", "none (PARLIX_NOTIFY is not set)");
    } else {
        char path[PATH_MAX];
        bad = find_notifier(program, path, sizeof path) != 0;
        problems += bad;
        char how[PATH_MAX + 64];
        if (bad) {
            snprintf(how, sizeof how, "PARLIX_NOTIFY=%s is no executable file", program);
        } else {
            snprintf(how, sizeof how, "%s would be started at each page", path);
        }
        report(bad, "notifier", how);
    }

    // The same rule as the door's own reading of it.
    const char* idle = getenv("PARLIX_IDLE_SECONDS");
    char how[PATH_MAX + 64];
    snprintf(how, sizeof how, "300 seconds");
    bad = false;
    if (idle != nullptr && *idle != '\0') {
        char* end = nullptr;
        errno = 0;
        long long seconds = strtoll(idle, &end, 10);
        if (errno != 0 || *end != '\0' || seconds < 0) {
            bad = true;
            snprintf(how, sizeof how, "PARLIX_IDLE_SECONDS=%.200s is not a number of seconds; 300 are used", idle);
        } else if (seconds == 0) {
            snprintf(how, sizeof how, "none (PARLIX_IDLE_SECONDS=0: a silent caller is waited for for ever)");
        } else {
            snprintf(how, sizeof how, "%lld seconds", seconds);
        }
    }
    problems += bad;
    report(bad, "idle limit", how);
    return problems;
}
