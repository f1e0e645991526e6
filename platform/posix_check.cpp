// What the Linux door tells the sysop at a shell (--help, --check, a bad
// option), and the folder and file probes the command line and --check
// need: none of them opens anything for writing or anything that could wait.

#include "platform/platform.h"
#include "platform/posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The folder `path` is in, as a path to it ("." for a bare name).
std::string folder_of(const char* path) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return std::string(path, slash);
}

bool effective_access(const char* path, int mode) {
    return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0;
}

void report(bool problem, const char* what, const char* how) {
    std::string text = problem ? "PROBLEM " : "";
    text = text + what + ": " + how + "\n";
    shell_write(SHELL_OUT, text.c_str());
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
    std::string best;
    while (struct dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, name) != 0) continue;
        std::string candidate = std::string(folder) + entry->d_name;
        struct stat info;
        if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (strcmp(entry->d_name, name) == 0) {
            best = candidate;
            break;
        }
        if (best.empty() || candidate < best) best = candidate;
    }
    closedir(listing);
    if (best.empty() || best.size() >= capacity) return -1;
    memcpy(path, best.c_str(), best.size() + 1);
    return 0;
}

int16_t file_writable(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) {
        // The log is appended only to a regular file.
        return S_ISREG(info.st_mode) && effective_access(path, W_OK) ? 1 : 0;
    }
    if (errno != ENOENT) return 0;
    std::string folder = folder_of(path);
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                   effective_access(folder.c_str(), W_OK | X_OK)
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
        std::string how = bad ? std::string("PARLIX_NOTIFY=") + program + " is no executable file"
                              : std::string(path) + " would be started at each page";
        report(bad, "notifier", how.c_str());
    }

    // The same rule as the door's own reading of it.
    const char* idle = getenv("PARLIX_IDLE_SECONDS");
    std::string how = "300 seconds";
    bad = false;
    if (idle != nullptr && *idle != '\0') {
        char* end = nullptr;
        errno = 0;
        long long seconds = strtoll(idle, &end, 10);
        if (errno != 0 || *end != '\0' || seconds < 0) {
            bad = true;
            how = std::string("PARLIX_IDLE_SECONDS=") + idle + " is not a number of seconds; 300 are used";
        } else if (seconds == 0) {
            how = "none (PARLIX_IDLE_SECONDS=0: a silent caller is waited for for ever)";
        } else {
            how = std::to_string(seconds) + " seconds";
        }
    }
    problems += bad;
    report(bad, "idle limit", how.c_str());
    return problems;
}
