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
// line, nor hold the line open after the door has gone. A notifier that wants
// a log opens its own. One that is missing, fails or hangs is never waited
// for, and the caller sees nothing of it.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The page's facts in the notifier's environment, in the order of
// notify_page's parameters.
const char* const PAGE_VARIABLES[] = {
    "PARLIX_ALIAS=", "PARLIX_REAL_NAME=", "PARLIX_REASON=", "PARLIX_NODE=", "PARLIX_PAGE_ID="};
const int PAGE_FACTS = sizeof PAGE_VARIABLES / sizeof PAGE_VARIABLES[0];

// Searched for a bare name when PATH is unset or empty.
const char* const DEFAULT_PATH = "/usr/local/bin:/usr/bin:/bin";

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

// Everything below runs in the forked processes, so it sticks to
// async-signal-safe calls and the memory prepared before the fork.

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

[[noreturn]] void become_notifier(char* const* candidates, char* const* argv, char* const* envp) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null_fd != fd && dup2(null_fd, fd) < 0) _exit(127);
    }
    close_descriptors_from(3);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (char* const* path = candidates; *path != nullptr; ++path) {
        execve(*path, argv, envp);
    }
    _exit(127);
}

}  // namespace

void notify_page(const char* alias, const char* real_name, const char* reason, const char* node) {
    const char* program = getenv("PARLIX_NOTIFY");
    if (program == nullptr || *program == '\0') return;

    const char* facts[PAGE_FACTS] = {alias, real_name, reason, node, page_record_id()};
    for (const char*& fact : facts) {
        if (fact == nullptr) fact = "";
    }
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

    // Everything the children need is built now, in one block mapped for
    // this page alone: after the fork they only call the system. Its size
    // is worked out first: the three null-ended lists of pointers, then
    // their text (a candidate is at most its folder, or ".", a slash, the
    // name and a terminator).
    size_t pointers = (candidates + 1) + 5 + (inherited + PAGE_FACTS + 1);
    size_t text = 0;
    if (search != nullptr) text += strlen(search) + candidates * (strlen(program) + 3);
    for (int i = 0; i < PAGE_FACTS; ++i) text += strlen(PAGE_VARIABLES[i]) + strlen(facts[i]) + 1;
    size_t size = pointers * sizeof(char*) + text;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;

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

    // No signal handler of the door may run in a child: it would restore
    // the terminal and flush the door's output a second time. Signals are
    // blocked across the fork, the children drop the door's handlers, and
    // a signal that arrives meanwhile reaches the door when it unblocks.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);

    pid_t middle = fork();
    if (middle == 0) {
        struct sigaction plain;
        memset(&plain, 0, sizeof plain);
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        for (int s = 1; s < NSIG; ++s) sigaction(s, &plain, nullptr);
        setsid();
        pid_t notifier = fork();
        if (notifier == 0) become_notifier(paths, argv, envp);
        _exit(0);
    }
    if (middle > 0) {
        int status;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    munmap(block, size);
}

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
