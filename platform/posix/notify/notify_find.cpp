// Which file PARLIX_NOTIFY names, and whether the system can start it: the
// one reading of PARLIX_NOTIFY and of PATH, the one search of PATH (a page
// tries the files it gives in its order, and --check looks at them in the
// same), and --check's finding on the notifier.
//
// PARLIX_NOTIFY is a path (or a bare name looked up in PATH), never a
// command line: it is not split at spaces. A bare name is looked up here
// rather than by execvp, which would hand a file without a #! line to
// /bin/sh.

#include "platform/platform.h"
#include "platform/posix/notify/notify.h"
#include "platform/posix/posix.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Searched for a notifier's bare name when PATH is unset or empty.
const char DEFAULT_PATH[] = "/usr/local/bin:/usr/bin:/bin";

// The folders a bare name is looked for in.
const char* search_path() {
    const char* search = getenv("PATH");
    return search == nullptr || *search == '\0' ? DEFAULT_PATH : search;
}

// The file the notifier `program` would be started from: 0 and its path,
// or -1 when there is no executable file to start.
int find_notifier(const char* program, char* path, size_t capacity) {
    notifier_search search = search_begin(program);
    for (long length; (length = search_next(&search, path, capacity)) >= 0;) {
        struct stat info;
        if (size_t(length) < capacity && stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
            faccessat(AT_FDCWD, path, X_OK, AT_EACCESS) == 0) {
            return 0;
        }
    }
    return -1;
}

// A program or a script whose "#!" names an interpreter that is there can
// be started. Only its first line is read; nothing is run. nullptr also
// when that cannot be told (a program this user may run but not read).
const char* start_trouble(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    char head[PATH_MAX + 2];
    ssize_t got = read(fd, head, sizeof head - 1);
    close(fd);
    if (got < 0) return nullptr;
    head[got] = '\0';
    if (got >= 4 && memcmp(head, "\177ELF", 4) == 0) return nullptr;
    if (got < 2 || head[0] != '#' || head[1] != '!') {
        return "the system cannot start it: it begins with neither \"#!\" and an interpreter nor a program's "
               "header";
    }
    // The interpreter: after "#!" and any blanks, up to a blank or the line's end.
    char* name = head + 2;
    while (*name == ' ' || *name == '\t') ++name;
    size_t length = strcspn(name, " \t\n");
    if (name[length] == '\0' && size_t(got) == sizeof head - 1) return nullptr;  // a line too long to tell
    name[length] = '\0';
    if (length == 0) return "the system cannot start it: its \"#!\" line names no interpreter";
    struct stat info;
    if (stat(name, &info) != 0 || !S_ISREG(info.st_mode) || faccessat(AT_FDCWD, name, X_OK, AT_EACCESS) != 0)
        return "the system cannot start it: the interpreter its \"#!\" line names is no executable file";
    return nullptr;
}

}  // namespace

const char* notifier_setting() {
    const char* program = getenv("PARLIX_NOTIFY");
    return program == nullptr || *program == '\0' ? nullptr : program;
}

notifier_search search_begin(const char* program) {
    return {program, strchr(program, '/') == nullptr ? search_path() : nullptr, false};
}

long search_next(notifier_search* search, char* path, size_t capacity) {
    if (search->done) return -1;
    const char* program = search->program;
    const size_t name = strlen(program);
    if (search->folders == nullptr) {
        search->done = true;
        if (name < capacity) memcpy(path, program, name + 1);
        return long(name);
    }
    const char* folder = search->folders;
    const char* end = strchr(folder, ':');
    if (end == nullptr) end = folder + strlen(folder);
    const char* start = end == folder ? "." : folder;
    const size_t length = end == folder ? 1 : size_t(end - folder);
    if (length + 1 + name < capacity) {
        memcpy(path, start, length);
        path[length] = '/';
        memcpy(path + length + 1, program, name + 1);
    }
    if (*end == '\0') {
        search->done = true;
    } else {
        search->folders = end + 1;
    }
    return long(length + 1 + name);
}

const char* notifier_trouble(const char* program) {
    char path[PATH_MAX];
    return find_notifier(program, path, sizeof path) == 0 ? start_trouble(path) : nullptr;
}

bool report_notifier(check_finding tell) {
    const char* program = notifier_setting();
    if (program == nullptr) {
        tell(0, "notifier", "none (PARLIX_NOTIFY is not set)");
        return false;
    }
    char path[PATH_MAX];
    bool bad = find_notifier(program, path, sizeof path) != 0;
    char how[PATH_MAX + 160];
    const char* trouble = bad ? nullptr : start_trouble(path);
    if (bad && strchr(program, '/') == nullptr) {
        // A bare name is looked for in PATH, as a page looks for it.
        snprintf(how, sizeof how, "PARLIX_NOTIFY=%s is not found in PATH (%s): give its full path", program,
                 search_path());
    } else if (bad) {
        snprintf(how, sizeof how, "PARLIX_NOTIFY=%s is no executable file", program);
    } else if (trouble != nullptr) {
        bad = true;
        snprintf(how, sizeof how, "%s is executable, but %s", path, trouble);
    } else {
        char shown[PATH_MAX];
        snprintf(how, sizeof how, "%s would be started at each page",
                 full_path(path, shown, sizeof shown) == 0 ? shown : path);
    }
    tell(bad, "notifier", how);
    return true;
}
