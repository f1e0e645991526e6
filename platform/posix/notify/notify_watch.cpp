// The watcher of a page's notifier and its log.
//
// With PARLIX_NOTIFY_LOG set, the middle process starts a watcher in the
// notifier's session instead of the notifier itself: the watcher starts the
// notifier with its output and error on a pipe, collects what it writes (the
// first OUTPUT_KEPT bytes) and how it ends for NOTIFY_SECONDS, and appends one
// line to the log; a notifier still running then gets a second line when it
// ends. The door waits for none of it. The log is opened by the door before
// the fork, created owner-only, and refused when it is a symbolic link, not
// a regular file or another user's file.

#include "platform/platform.h"
#include "platform/posix/notify/notify.h"
#include "platform/posix/posix.h"
#include "terminal/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// PARLIX_NOTIFY_LOG, or nullptr when it is unset or empty.
const char* notify_log_setting() {
    const char* path = getenv("PARLIX_NOTIFY_LOG");
    return path == nullptr || *path == '\0' ? nullptr : path;
}

void add_bytes(line_text* line, const char* bytes, size_t count) {
    if (count > sizeof line->bytes - 1 - line->used) count = sizeof line->bytes - 1 - line->used;
    memcpy(line->bytes + line->used, bytes, count);
    line->used += count;
    line->bytes[line->used] = '\0';
}

// The core's format_decimal holds 32 bits; a notifier's output is counted
// past them (gigabytes of it), so its numbers are written here.
void add_number(line_text* line, unsigned long long value) {
    char digits[24];
    size_t at = sizeof digits;
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    add_bytes(line, digits + at, sizeof digits - at);
}

void add_escaped(line_text* line, const char* text) { add_escaped(line, text, strlen(text)); }

void take_output(int fd, outcome* how) {
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) how->output_open = false;
        if (got <= 0) return;
        size_t room = OUTPUT_KEPT - how->kept;
        size_t keep = size_t(got) < room ? size_t(got) : room;
        memcpy(how->output + how->kept, chunk, keep);
        how->kept += keep;
        how->written += size_t(got);
    }
}

// Watches `pid` until it ends or, when `until_ns` is not 0, until the
// monotonic clock reads it, taking what it writes on `output` (which is
// non-blocking). Output still in the pipe when it ends is taken too.
void watch(pid_t pid, int output, int64_t until_ns, outcome* how) {
    // Once the pipe is closed, the end is looked for soon after and then
    // less and less often.
    int64_t closed_slice = 1000000;
    while (!how->ended) {
        int status;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            how->ended = true;
            how->status = status;
            if (how->output_open) take_output(output, how);
            return;
        }
        if (done < 0 && errno != EINTR) return;
        int64_t now = monotonic_ns();
        if (until_ns != 0 && now >= until_ns) return;
        // Short slices: a child of the notifier may keep the pipe open after
        // the notifier itself has ended.
        int64_t slice = 50 * 1000000LL;
        if (!how->output_open) {
            if (closed_slice < slice) slice = closed_slice;
            closed_slice *= 2;
        }
        if (until_ns != 0 && until_ns - now < slice) slice = until_ns - now;
        int wait_ms = int((slice + 999999) / 1000000);
        if (how->output_open) {
            struct pollfd ready = {output, POLLIN, 0};
            if (poll(&ready, 1, wait_ms) > 0) take_output(output, how);
        } else {
            poll(nullptr, 0, wait_ms);
        }
    }
}

// Whether the notifier could not be started, from its report pipe, once it
// has ended.
void take_exec_error(int report, outcome* how) {
    int error = 0;
    ssize_t got;
    while ((got = read(report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == ssize_t(sizeof error)) how->exec_error = error;
}

const char* start_error_text(int error) {
    switch (error) {
    case ENOENT:
        return "no such program";
    case EACCES:
        return "permission denied";
    case ENOEXEC:
        return "the system cannot run that file (a script without a #! line?)";
    case E2BIG:
        return "its arguments are too long";
    case ENOMEM:
        return "out of memory";
    default:
        return "the system refused it";
    }
}

// Moves a new descriptor to 3 or above, so that it can never be taken for a
// standard one; false (and closed) when it cannot be.
bool above_standard(int* fd) {
    if (*fd > 2) return true;
    int moved = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
    close(*fd);
    *fd = moved;
    return moved >= 0;
}

// A pipe whose ends are both 3 or above and close-on-exec.
bool new_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    if (above_standard(&ends[0]) && above_standard(&ends[1])) return true;
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    return false;
}

}  // namespace

void add(line_text* line, const char* text) { add_bytes(line, text, strlen(text)); }

void add_escaped(line_text* line, const char* bytes, size_t count) {
    line->used = append_shown(line->bytes, line->used, sizeof line->bytes, bytes, count, SHOWN_CUT);
}

void add_outcome(line_text* line, const outcome* how, bool hung) {
    if (hung) {
        add(line, "still running after ");
        add_number(line, NOTIFY_SECONDS);
        add(line, " seconds");
    } else if (how->exec_error != 0) {
        add(line, "could not be started: ");
        add(line, start_error_text(how->exec_error));
    } else if (WIFEXITED(how->status)) {
        add(line, "exit status ");
        add_number(line, unsigned(WEXITSTATUS(how->status)));
    } else if (WIFSIGNALED(how->status)) {
        add(line, "ended by signal ");
        add_number(line, unsigned(WTERMSIG(how->status)));
    }
    if (how->exec_error != 0) return;
    if (how->written == 0) {
        add(line, hung ? ", no output so far" : ", no output");
        return;
    }
    add(line, hung ? "; output so far" : "; output");
    if (how->written > how->kept) {
        add(line, " (the first ");
        add_number(line, how->kept);
        add(line, " of ");
        add_number(line, how->written);
        add(line, " bytes)");
    }
    add(line, ": ");
    add_escaped(line, how->output, how->kept);
}

bool went_wrong(const outcome* how) {
    return !how->ended || how->exec_error != 0 || !WIFEXITED(how->status) || WEXITSTATUS(how->status) != 0;
}

bool start_watched(const start_block& start, pid_t* pid, int* output, int* report, outcome* how) {
    int out[2], rep[2];
    if (!new_pipe(out)) return false;
    if (!new_pipe(rep)) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    // No handler of this process may run in the child (see notify_page).
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    *pid = fork();
    if (*pid == 0) {
        plain_signals();
        setsid();
        become_notifier(start, out[1], rep[1]);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    close(out[1]);
    close(rep[1]);
    if (*pid < 0) {
        close(out[0]);
        close(rep[0]);
        return false;
    }
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    *output = out[0];
    *report = rep[0];
    *how = outcome();
    how->output_open = true;
    watch(*pid, out[0], monotonic_ns() + NOTIFY_SECONDS * 1000000000LL, how);
    if (how->ended) take_exec_error(rep[0], how);
    return true;
}

namespace {

void write_line(int fd, const line_text* heading, const char* more, const outcome* how, bool hung) {
    line_text line = *heading;
    add(&line, more);
    add_outcome(&line, how, hung);
    // One write of the whole line: with O_APPEND, lines of several nodes
    // never mix.
    if (line.used == sizeof line.bytes - 1) line.used--;
    line.bytes[line.used++] = '\n';
    write_all(fd, line.bytes, line.used);
}

}  // namespace

[[noreturn]] void become_watcher(const start_block& start, int log, const line_text* heading) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(0);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null_fd != fd && dup2(null_fd, fd) < 0) _exit(0);
    }
    if (log != 3 && dup3(log, 3, O_CLOEXEC) < 0) _exit(0);
    close_descriptors_from(4);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    pid_t pid;
    int output, report;
    outcome how;
    if (!start_watched(start, &pid, &output, &report, &how)) {
        line_text line = *heading;
        add(&line, "could not be started: no process for it\n");
        write_all(3, line.bytes, line.used);
        _exit(0);
    }
    write_line(3, heading, "", &how, !how.ended);
    if (!how.ended) {
        watch(pid, output, 0, &how);
        take_exec_error(report, &how);
        write_line(3, heading, "ended later: ", &how, false);
    }
    _exit(0);
}

// The log named by PARLIX_NOTIFY_LOG, opened for appending without waiting
// and without following a symbolic link; -1 when it is unset or may not be
// used (unshared_file_trouble, as a wav: recording). A new log is its
// owner's alone.
int open_notify_log() {
    const char* path = notify_log_setting();
    if (path == nullptr) return -1;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 || !above_standard(&fd)) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || unshared_file_trouble(info) != nullptr ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void log_heading(line_text* heading, const char* program, const char* alias, const char* node) {
    *heading = line_text();
    char when[32];
    log_time(when, sizeof when);
    add(heading, when);
    add(heading, " notifier ");
    add_escaped(heading, program);
    add(heading, ", page from ");
    add_escaped(heading, alias == nullptr ? "" : alias);
    if (node != nullptr && *node != '\0') {
        add(heading, " on node ");
        add_escaped(heading, node);
    }
    add(heading, ": ");
}

namespace {

// Why the log named by PARLIX_NOTIFY_LOG could not be used, or nullptr when
// it could. Looks only: creates and opens nothing.
const char* notify_log_trouble(const char* path) {
    struct stat info;
    if (lstat(path, &info) == 0) {
        const char* trouble = unshared_file_trouble(info);
        if (trouble != nullptr) return trouble;
        if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return "may not be written";
        return nullptr;
    }
    if (errno != ENOENT) return "cannot be looked at";
    char folder[PATH_MAX];
    if (!folder_of(path, folder)) return "is too long";
    if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
        static char missing[160] = "";
        if (missing[0] == '\0') {
            strcpy(missing, "cannot be created: its folder is missing; make it with ");
            strncat(missing, MAKE_FOLDER_HOW, sizeof missing - strlen(missing) - 1);
        }
        return missing;
    }
    if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0)
        return "cannot be created (its folder may not be written)";
    return nullptr;
}

}  // namespace

void report_notify_log(check_finding tell) {
    const char* path = notify_log_setting();
    if (path == nullptr) return;
    line_text line = line_text();
    const char* trouble = notify_log_trouble(path);
    add(&line, path);
    add(&line, " ");
    add(&line, trouble != nullptr ? trouble : "gets a line on each page's notifier");
    tell(trouble != nullptr, "notifier log", line.bytes);
}
