// `parlix --check --notify`: the notifier started as a page starts it
// (notify_start.cpp), with a test notice, and watched as the log watches it
// (notify_watch.cpp), so that the sysop is told at once what the log would
// say.

#include "platform/platform.h"
#include "platform/posix/notify/notify.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

void send_test_notice(check_finding tell) {
    const char* program = notifier_setting();
    if (program == nullptr) {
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
    const char* trouble = how.exec_error != 0 ? notifier_trouble(program) : nullptr;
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
