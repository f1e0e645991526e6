// Starting the notifier: when PARLIX_NOTIFY names a program, it is started
// once per page with the page's facts, and the door goes on with the alarm
// at once.
//
// The notifier is the sysop's program, but what it is handed comes from the
// caller, so no shell ever sees it: the program is executed directly, with
// the alias, the real name and the reason as its three arguments and again
// as PARLIX_ALIAS, PARLIX_REAL_NAME and PARLIX_REASON in its environment,
// with PARLIX_NODE beside them when the page names a node (otherwise a
// PARLIX_NODE the host set is passed on). The other three, when the door
// itself inherited them, are not. PARLIX_PAGE_ID is the id that
// `parlix --answer=ID` answers the page by, when the page keeps a record
// (an inherited one is never passed on). notify_find.cpp finds the file
// PARLIX_NOTIFY names.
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
// notifier's session instead of the notifier itself (notify_watch.cpp).

#include "platform/platform.h"
#include "platform/posix/notify/notify.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The page's facts in the notifier's environment, in the order of
// notify_page's parameters.
const char* const PAGE_VARIABLES[] = {
    "PARLIX_ALIAS=", "PARLIX_REAL_NAME=", "PARLIX_REASON=", "PARLIX_NODE=", "PARLIX_PAGE_ID="};
static_assert(sizeof PAGE_VARIABLES / sizeof PAGE_VARIABLES[0] == PAGE_FACTS, "a variable for each fact");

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

}  // namespace

bool prepare_start(const char* program, const char* const* given, start_block* start) {
    const char* facts[PAGE_FACTS];
    for (int i = 0; i < PAGE_FACTS; ++i) facts[i] = given[i] == nullptr ? "" : given[i];
    // The node and the id are told only when there is one; the others even
    // when empty.
    bool told[PAGE_FACTS] = {true, true, true, *facts[3] != '\0', *facts[4] != '\0'};

    // The candidates and their lengths first (search_next writes nothing in
    // no room).
    size_t candidates = 0;
    size_t text = 0;
    notifier_search search = search_begin(program);
    for (long length; (length = search_next(&search, nullptr, 0)) >= 0; ++candidates) text += size_t(length) + 1;
    size_t inherited = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) ++inherited;

    // The block's size: the three null-ended lists of pointers, then their
    // text.
    size_t pointers = (candidates + 1) + 5 + (inherited + PAGE_FACTS + 1);
    for (int i = 0; i < PAGE_FACTS; ++i) text += strlen(PAGE_VARIABLES[i]) + strlen(facts[i]) + 1;
    size_t size = pointers * sizeof(char*) + text;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;

    char** paths = static_cast<char**>(block);
    char** argv = paths + candidates + 1;
    char** envp = argv + 5;
    char* at = reinterpret_cast<char*>(envp + inherited + PAGE_FACTS + 1);

    // execve changes none of the texts it is handed.
    const char* const end = static_cast<char*>(block) + size;
    size_t count = 0;
    search = search_begin(program);
    for (long length; (length = search_next(&search, at, size_t(end - at))) >= 0; at += length + 1)
        paths[count++] = at;
    paths[count] = nullptr;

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

void plain_signals() {
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &plain, nullptr);
}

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

void notify_page(const char* alias, const char* real_name, const char* reason, const char* node) {
    const char* program = notifier_setting();
    if (program == nullptr) return;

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
