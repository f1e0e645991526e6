// Telling the sysop of a page by other means than the speaker: when
// PARLIX_NOTIFY names a program, it is started once per page with the page's
// facts, and the door goes on with the alarm at once.
//
// The notifier is the sysop's program, but what it is handed comes from the
// caller, so no shell ever sees it: the program is executed directly, with
// the alias, the real name and the reason as its three arguments and again
// as PARLIX_ALIAS, PARLIX_REAL_NAME and PARLIX_REASON in its environment,
// with PARLIX_NODE when the drop file names the node.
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
#include "platform/posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const PAGE_VARIABLES[] = {"PARLIX_ALIAS=", "PARLIX_REAL_NAME=", "PARLIX_REASON=", "PARLIX_NODE="};

// PARLIX_NODE is replaced only when the drop file names the node; otherwise
// whatever the host's start-up set is passed on.
bool is_page_variable(const char* entry, bool with_node) {
    for (const char* name : PAGE_VARIABLES) {
        if (!with_node && name == PAGE_VARIABLES[3]) continue;
        if (strncmp(entry, name, strlen(name)) == 0) return true;
    }
    return false;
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

[[noreturn]] void become_notifier(const std::vector<const char*>& candidates, char* const* argv,
                                  char* const* envp) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null_fd != fd && dup2(null_fd, fd) < 0) _exit(127);
    }
    close_descriptors_from(3);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const char* path : candidates) {
        execve(path, argv, envp);
    }
    _exit(127);
}

// The PATH lookup is done here rather than by execvp, which would hand a
// file without a #! line to /bin/sh.
std::vector<std::string> program_paths(const char* program) {
    std::vector<std::string> paths;
    if (strchr(program, '/') != nullptr) {
        paths.push_back(program);
        return paths;
    }
    const char* search = getenv("PATH");
    if (search == nullptr || *search == '\0') search = "/usr/local/bin:/usr/bin:/bin";
    for (const char* at = search;; ++at) {
        const char* end = strchr(at, ':');
        std::string folder = end ? std::string(at, end) : std::string(at);
        if (folder.empty()) folder = ".";
        paths.push_back(folder + "/" + program);
        if (end == nullptr) break;
        at = end;
    }
    return paths;
}

}  // namespace

void notify_page(const char* alias, const char* real_name, const char* reason, const char* node) {
    const char* program = getenv("PARLIX_NOTIFY");
    if (program == nullptr || *program == '\0') return;

    // Everything the children need is built now: after the fork they only
    // call the system.
    std::vector<std::string> paths = program_paths(program);
    std::vector<const char*> candidates;
    for (const std::string& path : paths) candidates.push_back(path.c_str());

    std::string arg0 = program;
    std::string args[3] = {alias, real_name, reason};
    char* argv[] = {&arg0[0], &args[0][0], &args[1][0], &args[2][0], nullptr};

    const bool with_node = *node != '\0';
    std::string page_env[4] = {std::string(PAGE_VARIABLES[0]) + alias,
                               std::string(PAGE_VARIABLES[1]) + real_name,
                               std::string(PAGE_VARIABLES[2]) + reason,
                               std::string(PAGE_VARIABLES[3]) + node};
    std::vector<char*> envp;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!is_page_variable(*entry, with_node)) envp.push_back(*entry);
    }
    for (int i = 0; i < (with_node ? 4 : 3); ++i) envp.push_back(&page_env[i][0]);
    envp.push_back(nullptr);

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
        if (notifier == 0) become_notifier(candidates, argv, envp.data());
        _exit(0);
    }
    if (middle > 0) {
        int status;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

int find_notifier(const char* program, char* path, size_t capacity) {
    for (const std::string& candidate : program_paths(program)) {
        struct stat info;
        if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) != 0) {
            continue;
        }
        if (candidate.size() >= capacity) return -1;
        memcpy(path, candidate.c_str(), candidate.size() + 1);
        return 0;
    }
    return -1;
}
