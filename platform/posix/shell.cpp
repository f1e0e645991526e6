// What the Linux door tells the sysop at a shell: --help, --version and
// --check text, a bad option, and what --check finds on this platform
// (handed to the core, which writes the lines). Its probes
// write nothing, sound nothing and wait for nothing (but a sound card's
// bound of a second, as at a run's first tone).

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "request/config_file.h"
#include "terminal/text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Where a PARLIX_ value the platform reads came from, as a line of its
// own after the value's, when it is set at all.
void tell_origin(check_finding tell, const char* name) {
    const char* origin = setting_origin(name);
    char how[CONFIG_LINE_NAME_SIZE + 8];
    snprintf(how, sizeof how, "from %s", origin);
    if (*origin != '\0') tell(0, name, how);
}

}  // namespace

bool write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

void log_time(char* when, size_t capacity) {
    if (capacity == 0) return;
    when[0] = '\0';
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) strftime(when, capacity, "%Y-%m-%d %H:%M:%S", &local);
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
        write_all(fd, text, strlen(text));
        return;
    }
    for (const char* start = text;;) {
        const char* end = strchr(start, '\n');
        if (end == nullptr) {
            write_all(fd, start, strlen(start));
            return;
        }
        write_all(fd, start, size_t(end - start));
        write_all(fd, "\r\n", 2);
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

    if (report_notifier(tell)) tell_origin(tell, "PARLIX_NOTIFY");
    report_notify_log(tell);
    tell_origin(tell, "PARLIX_NOTIFY_LOG");
}
