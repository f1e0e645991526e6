// What the Linux door tells the sysop at a shell: --help, --version and
// --check text, a bad option, and what --check finds on this platform
// (handed to the core, which writes the lines). Its probes
// write nothing, sound nothing and wait for nothing (but a sound card's
// bound of a second, as at a run's first tone).

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "request/config_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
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

// Where a PARLIX_ value the platform reads came from, as a line of its
// own after the value's, when it is set at all.
void tell_origin(check_finding tell, const char* name) {
    const char* origin = setting_origin(name);
    char how[CONFIG_LINE_NAME_SIZE + 8];
    snprintf(how, sizeof how, "from %s", origin);
    if (*origin != '\0') tell(0, name, how);
}

}  // namespace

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

const char MAKE_FOLDER_HOW[] = "mkdir -p, as the user the host runs doors as";

const char ENVIRONMENT_HELP[] =
    "  PARLIX_SPEAKER=auto|pcspkr[:DEVICE]|console|alsa[:DEVICE]|wav:FILE|none\n"
    "  PARLIX_NOTIFY=PROGRAM, PARLIX_NOTIFY_LOG=FILE, PARLIX_UNANSWERED_STATUS=N\n"
    "  PARLIX_CHAT_LOG=FILE (a chat's transcript)\n";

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

void report_data_folder(const char* folder, check_finding tell) {
    struct stat info;
    if (stat(*folder != '\0' ? folder : ".", &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (info.st_mode & S_IWOTH) {
        tell(0, "warning",
             (info.st_mode & S_ISVTX)
                 ? "everybody may write the data folder (it is sticky: nobody else can remove PARLIX.DAT, and "
                   "another user's link there is not followed); keep it the board's alone"
                 : "everybody may write the data folder: any user can replace PARLIX.DAT or put a link in its "
                   "place; keep it the board's alone");
    } else if (info.st_mode & S_IWGRP) {
        tell(0, "warning",
             "the data folder's group may write it: a user of that group can put a file or a link where "
             "PARLIX.DAT is kept; keep it the board's alone");
    }
}

void report_platform(check_finding tell) {
    report_line(tell);

    char speaker[PATH_MAX + 200];
    tell(probe_speaker(speaker, sizeof speaker) != 0, "speaker", speaker);
    tell_origin(tell, "PARLIX_SPEAKER");

    const char* program = getenv("PARLIX_NOTIFY");
    if (program == nullptr || *program == '\0') {
        tell(0, "notifier", "none (PARLIX_NOTIFY is not set)");
    } else {
        char path[PATH_MAX];
        bool bad = find_notifier(program, path, sizeof path) != 0;
        char how[PATH_MAX + 160];
        const char* trouble = bad ? nullptr : start_trouble(path);
        if (bad && strchr(program, '/') == nullptr) {
            // A bare name is looked for in PATH, as a page looks for it.
            const char* search = getenv("PATH");
            snprintf(how, sizeof how, "PARLIX_NOTIFY=%s is not found in PATH (%s): give its full path", program,
                     search != nullptr && *search != '\0' ? search : DEFAULT_PATH);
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
        tell_origin(tell, "PARLIX_NOTIFY");
    }
    report_notify_log(tell);
    tell_origin(tell, "PARLIX_NOTIFY_LOG");
}
