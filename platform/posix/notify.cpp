// Telling the sysop of a page by other means than the speaker: when
// PARLIX_NOTIFY names a program, it is started once per page with the page's
// facts, and the door goes on with the alarm at once.
//
// The notifier is the sysop's program, but what it is handed comes from the
// caller, so no shell ever sees it: the program is executed directly, with
// the alias, the real name and the reason as its three arguments and again
// as PARLIX_ALIAS, PARLIX_REAL_NAME and PARLIX_REASON in its environment,
// with PARLIX_NODE beside them when the page names a node (otherwise a
// PARLIX_NODE the host set is passed on). The other three, when the door
// itself inherited them, are not. PARLIX_PAGE_ID is the id that
// `parlix --answer=ID` answers the page by, when the page keeps a record
// (an inherited one is never passed on).
// PARLIX_NOTIFY is a path (or a bare name looked up in PATH), never a command
// line: it is not split at spaces.
//
// It is started through a double fork. The middle process puts it in a
// session of its own and exits at once, so the door reaps it straight away
// and the notifier, now a child of init, never becomes the door's zombie.
// In its own session it has no controlling terminal and is out of reach of
// the hang-up signal that a closing line sends the door's process group, so
// a notifier still running when the door ends goes on undisturbed. Its
// standard input, output and error are /dev/null and every other descriptor
// is closed: it can neither read the caller's keys nor write to the caller's
// line, nor hold the line open after the door has gone. One that is missing,
// fails or hangs is never waited for, and the caller sees nothing of it.
//
// With PARLIX_NOTIFY_LOG set, the middle process starts a watcher in the
// notifier's session instead of the notifier itself: the watcher starts the
// notifier with its output and error on a pipe, collects what it writes (the
// first OUTPUT_KEPT bytes) and how it ends for NOTIFY_SECONDS, and appends one
// line to the log; a notifier still running then gets a second line when it
// ends. The door waits for none of it. The log is opened by the door before
// the fork, created owner-only, and refused when it is a symbolic link, not
// a regular file or another user's file.
//
// `parlix --check --notify` starts the notifier the same way with a test
// notice and tells the sysop at once what the log would say.

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "terminal/text.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long a notifier's end is waited for before its log line (or the
// answer to --check --notify) is written, and how much of what it writes is
// kept for it.
const int NOTIFY_SECONDS = 10;
const size_t OUTPUT_KEPT = 300;

// The page's facts in the notifier's environment, in the order of
// notify_page's parameters.
const char* const PAGE_VARIABLES[] = {
    "PARLIX_ALIAS=", "PARLIX_REAL_NAME=", "PARLIX_REASON=", "PARLIX_NODE=", "PARLIX_PAGE_ID="};
const int PAGE_FACTS = sizeof PAGE_VARIABLES / sizeof PAGE_VARIABLES[0];

// PARLIX_NODE is replaced only when the drop file names the node; otherwise
// whatever the host's start-up set is passed on.
bool is_page_variable(const char* entry, bool with_node) {
    for (int i = 0; i < PAGE_FACTS; ++i) {
        if (i == 3 && !with_node) continue;
        if (strncmp(entry, PAGE_VARIABLES[i], strlen(PAGE_VARIABLES[i])) == 0) return true;
    }
    return false;
}

// Copies `text` without its terminator to `to`; returns the end.
char* put(char* to, const char* text) {
    size_t length = strlen(text);
    memcpy(to, text, length);
    return to + length;
}

// What a notifier is started with: the candidate paths, its arguments and
// its environment, in one block mapped for one start.
struct start_block {
    void* block;
    size_t size;
    char** paths;
    char** argv;
    char** envp;
};

// Builds everything the children need now, so that after the fork they only
// call the system. False when there is no memory for it.
bool prepare_start(const char* program, const char* const* given, start_block* start) {
    const char* facts[PAGE_FACTS];
    for (int i = 0; i < PAGE_FACTS; ++i) facts[i] = given[i] == nullptr ? "" : given[i];
    // The node and the id are told only when there is one; the others even
    // when empty.
    bool told[PAGE_FACTS] = {true, true, true, *facts[3] != '\0', *facts[4] != '\0'};

    // A bare name is looked up in PATH here rather than by execvp, which
    // would hand a file without a #! line to /bin/sh.
    const char* search = nullptr;
    size_t candidates = 1;
    if (strchr(program, '/') == nullptr) {
        search = getenv("PATH");
        if (search == nullptr || *search == '\0') search = DEFAULT_PATH;
        for (const char* at = search; *at != '\0'; ++at) {
            if (*at == ':') ++candidates;
        }
    }
    size_t inherited = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) ++inherited;

    // The block's size is worked out first: the three null-ended lists of
    // pointers, then their text (a candidate is at most its folder, or ".",
    // a slash, the name and a terminator).
    size_t pointers = (candidates + 1) + 5 + (inherited + PAGE_FACTS + 1);
    size_t text = 0;
    if (search != nullptr) text += strlen(search) + candidates * (strlen(program) + 3);
    for (int i = 0; i < PAGE_FACTS; ++i) text += strlen(PAGE_VARIABLES[i]) + strlen(facts[i]) + 1;
    size_t size = pointers * sizeof(char*) + text;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;

    char** paths = static_cast<char**>(block);
    char** argv = paths + candidates + 1;
    char** envp = argv + 5;
    char* at = reinterpret_cast<char*>(envp + inherited + PAGE_FACTS + 1);

    // execve changes none of the texts it is handed.
    if (search == nullptr) {
        paths[0] = const_cast<char*>(program);
        paths[1] = nullptr;
    } else {
        size_t count = 0;
        for (const char* folder = search;; ++folder) {
            const char* end = strchr(folder, ':');
            if (end == nullptr) end = folder + strlen(folder);
            paths[count++] = at;
            if (end == folder) {
                *at++ = '.';
            } else {
                memcpy(at, folder, size_t(end - folder));
                at += end - folder;
            }
            *at++ = '/';
            at = put(at, program);
            *at++ = '\0';
            if (*end == '\0') break;
            folder = end;
        }
        paths[count] = nullptr;
    }

    argv[0] = const_cast<char*>(program);
    for (int i = 0; i < 3; ++i) argv[i + 1] = const_cast<char*>(facts[i]);
    argv[4] = nullptr;

    char** next = envp;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!is_page_variable(*entry, told[3])) *next++ = *entry;
    }
    for (int i = 0; i < PAGE_FACTS; ++i) {
        if (!told[i]) continue;
        *next++ = at;
        at = put(at, PAGE_VARIABLES[i]);
        at = put(at, facts[i]);
        *at++ = '\0';
    }
    *next = nullptr;
    *start = {block, size, paths, argv, envp};
    return true;
}

// A line of text built without the heap or stdio (it is also built in the
// forked watcher).
struct line_text {
    char bytes[2048];
    size_t used;
};

void add_bytes(line_text* line, const char* bytes, size_t count) {
    if (count > sizeof line->bytes - 1 - line->used) count = sizeof line->bytes - 1 - line->used;
    memcpy(line->bytes + line->used, bytes, count);
    line->used += count;
    line->bytes[line->used] = '\0';
}

void add(line_text* line, const char* text) { add_bytes(line, text, strlen(text)); }

void add_number(line_text* line, unsigned long long value) {
    char digits[24];
    size_t at = sizeof digits;
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    add_bytes(line, digits + at, sizeof digits - at);
}

// Adds `count` bytes that did not come from the door, escaped as the example
// notifiers escape text (see shown_character): nothing it adds can act on a
// terminal or end a line.
void add_escaped(line_text* line, const char* bytes, size_t count) {
    char one[SHOWN_SIZE];
    for (size_t i = 0; i < count;) {
        i += shown_character(bytes + i, count - i, one);
        add(line, one);
    }
}

void add_escaped(line_text* line, const char* text) { add_escaped(line, text, strlen(text)); }

// Everything below the prepare step runs in the forked processes too, so it
// sticks to async-signal-safe calls and the memory prepared before the fork.

void close_descriptors_from(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    struct rlimit limit;
    int last = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        last = limit.rlim_cur > 65536 ? 65536 : int(limit.rlim_cur);
    }
    for (int fd = first; fd < last; ++fd) close(fd);
}

void write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        count -= size_t(written);
    }
}

// The door's handlers and mask are no child's: every signal back to its
// default.
void plain_signals() {
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &plain, nullptr);
}

// Becomes the notifier. Its standard input is /dev/null, its output and
// error `output` (3 or above) or /dev/null when that is -1. When execve
// fails, its errno is written to `report` (3 or above, close-on-exec), when
// there is one.
[[noreturn]] void become_notifier(const start_block& start, int output, int report) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    for (int fd = 0; fd <= 2; ++fd) {
        int from = fd == 0 || output < 0 ? null_fd : output;
        if (from != fd && dup2(from, fd) < 0) _exit(127);
    }
    if (report >= 0) {
        if (report != 3 && dup3(report, 3, O_CLOEXEC) < 0) _exit(127);
        report = 3;
    }
    close_descriptors_from(report >= 0 ? 4 : 3);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = ENOENT;
    for (char* const* path = start.paths; *path != nullptr; ++path) {
        execve(*path, start.argv, start.envp);
        // A missing candidate says less than any other reason it gave.
        if (errno != ENOENT && errno != ENOTDIR) error = errno;
    }
    if (report >= 0) write_all(report, reinterpret_cast<const char*>(&error), sizeof error);
    _exit(127);
}

// How a notifier went, as far as it has been watched.
struct outcome {
    bool ended;
    int status;      // waitpid's, once ended
    int exec_error;  // errno of a notifier that could not be started, or 0
    char output[OUTPUT_KEPT];
    size_t kept;
    unsigned long long written;  // all it wrote, kept or not
    bool output_open;
};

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

// How it went, in words: the part of a log line after its heading.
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

// Starts the notifier in a child of this process, in a session of its own,
// with its output and error on a pipe, and watches it for NOTIFY_SECONDS.
// The pipes' ends are handed back (the caller closes them); false when the
// notifier could not be forked.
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

// The watcher of a page's notifier: only the log and the pipes are open in
// it. Writes the log's line (and a second one when the notifier ends after
// NOTIFY_SECONDS) and ends.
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
    const char* path = getenv("PARLIX_NOTIFY_LOG");
    if (path == nullptr || *path == '\0') return -1;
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

// The beginning of each of a page's lines in the log: when, which notifier
// and whose page.
void log_heading(line_text* heading, const char* program, const char* alias, const char* node) {
    *heading = line_text();
    char when[32] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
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
    const char* slash = strrchr(path, '/');
    char folder[PATH_MAX];
    size_t length = slash == nullptr ? 0 : slash == path ? 1 : size_t(slash - path);
    if (length >= sizeof folder) return "is too long";
    if (length == 0) {
        strcpy(folder, ".");
    } else {
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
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

void notify_page(const char* alias, const char* real_name, const char* reason, const char* node) {
    const char* program = getenv("PARLIX_NOTIFY");
    if (program == nullptr || *program == '\0') return;

    const char* facts[PAGE_FACTS] = {alias, real_name, reason, node, page_record_id()};
    start_block start;
    if (!prepare_start(program, facts, &start)) return;
    int log = open_notify_log();
    static line_text heading;
    if (log >= 0) log_heading(&heading, program, alias, node);

    // No signal handler of the door may run in a child: it would restore
    // the terminal and flush the door's output a second time. Signals are
    // blocked across the fork, the children drop the door's handlers, and
    // a signal that arrives meanwhile reaches the door when it unblocks.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);

    pid_t middle = fork();
    if (middle == 0) {
        plain_signals();
        setsid();
        pid_t child = fork();
        if (child == 0) {
            if (log >= 0) become_watcher(start, log, &heading);
            become_notifier(start, -1, -1);
        }
        _exit(0);
    }
    if (middle > 0) {
        int status;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (log >= 0) close(log);
    munmap(start.block, start.size);
}

void send_test_notice(check_finding tell) {
    const char* program = getenv("PARLIX_NOTIFY");
    if (program == nullptr || *program == '\0') {
        tell(1, "test notice", "not sent (PARLIX_NOTIFY is not set)");
        return;
    }
    const char* facts[PAGE_FACTS] = {"Sysop", "Parlix Request", "A test notice from parlix --check --notify", "",
                                     ""};
    // A host may have started the door with SIGCHLD ignored, and then no
    // child's end could be waited for.
    signal(SIGCHLD, SIG_DFL);
    // The core shows it escaped; the notifier's output is escaped here
    // already, as it may hold any byte.
    static line_text line;
    add(&line, program);
    add(&line, ": ");
    start_block start;
    pid_t pid;
    int output, report;
    outcome how;
    if (!prepare_start(program, facts, &start) || !start_watched(start, &pid, &output, &report, &how)) {
        add(&line, "could not be started: no memory or process for it");
        tell(1, "test notice", line.bytes);
        return;
    }
    // One that hangs is stopped, with whatever it started in its session.
    if (!how.ended) {
        kill(-pid, SIGKILL);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(output);
    close(report);
    munmap(start.block, start.size);
    // Why the system could not start it, in the words plain --check uses.
    char found[PATH_MAX];
    const char* trouble = how.exec_error != 0 && find_notifier(program, found, sizeof found) == 0
                              ? start_trouble(found)
                              : nullptr;
    if (trouble != nullptr) {
        add(&line, "is executable, but ");
        add(&line, trouble);
        tell(1, "test notice", line.bytes);
        return;
    }
    add_outcome(&line, &how, !how.ended);
    if (!how.ended) add(&line, "; it was stopped");
    tell(went_wrong(&how), "test notice", line.bytes);
}

void report_notify_log(check_finding tell) {
    const char* path = getenv("PARLIX_NOTIFY_LOG");
    if (path == nullptr || *path == '\0') return;
    line_text line = line_text();
    const char* trouble = notify_log_trouble(path);
    add(&line, path);
    add(&line, " ");
    add(&line, trouble != nullptr ? trouble : "gets a line on each page's notifier");
    tell(trouble != nullptr, "notifier log", line.bytes);
}

const char DEFAULT_PATH[] = "/usr/local/bin:/usr/bin:/bin";

int find_notifier(const char* program, char* path, size_t capacity) {
    // The same candidates, in the same order, as a page tries.
    const char* search = nullptr;
    if (strchr(program, '/') == nullptr) {
        search = getenv("PATH");
        if (search == nullptr || *search == '\0') search = DEFAULT_PATH;
    }
    for (const char* folder = search;;) {
        size_t used = 0;
        if (search == nullptr) {
            used = strlen(program);
            if (used >= capacity) return -1;
            memcpy(path, program, used + 1);
        } else {
            const char* end = strchr(folder, ':');
            if (end == nullptr) end = folder + strlen(folder);
            const char* start = end == folder ? "." : folder;
            size_t length = end == folder ? 1 : size_t(end - folder);
            size_t name = strlen(program);
            if (length + 1 + name < capacity) {
                memcpy(path, start, length);
                path[length] = '/';
                memcpy(path + length + 1, program, name + 1);
                used = length + 1 + name;
            }
            folder = *end == '\0' ? nullptr : end + 1;
        }
        struct stat info;
        if (used > 0 && stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
            faccessat(AT_FDCWD, path, X_OK, AT_EACCESS) == 0) {
            return 0;
        }
        if (search == nullptr || folder == nullptr) return -1;
    }
}
