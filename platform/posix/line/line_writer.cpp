// The Linux door's output to the caller's line (standard output, or the
// host's socket). A regular file gets blocks of OUTPUT_BLOCK_SIZE bytes;
// anything else is the caller's line and gets every write at once. A line
// that takes no output for the idle limit is gone, as an idle caller is, and
// so is one whose write fails: the door then ends as a hang-up does.

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/line/telnet.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool output_buffered = false;
volatile sig_atomic_t output_broken = 0;
char output_block[OUTPUT_BLOCK_SIZE];
size_t output_fill = 0;

// How long an ending by signal waits for the line to take its last bytes.
const int64_t ENDING_WRITE_LIMIT_NS = 300 * 1000000;

// A blocking write to a terminal, a pipe or a socket can wait for ever on a
// reader that has stopped. This timer sends SIGALRM (told from a stray one
// by its si_code) no later than a write's deadline: the write returns
// early, with what it wrote or with EINTR, and write_all looks at the clock.
// It keeps firing every tick after the first, so a write entered just after
// a tick is still cut short. Nothing is changed on the descriptor itself,
// which the host may share.
//
// The timer is set when a write needs it, not for every write: one set for
// the limit from now covers every write begun before it fires, since each
// write's own deadline is later. When it fires during a write, the write
// sets it again for what is left of its own deadline; when it fires between
// writes, it is stopped there (output_timer_fired). So a run writing its
// screens sets it about once per idle limit, not twice for every write.
timer_t output_timer;
bool have_output_timer = false;
const long OUTPUT_TICK_NS = 100 * 1000000;
volatile sig_atomic_t timed_write = 0;  // a write with a deadline is under way
volatile sig_atomic_t timer_set = 0;    // the timer runs, first due at timer_due_ns
volatile int64_t timer_due_ns = 0;

void set_output_timer(int64_t first_ns) {
    struct itimerspec when;
    memset(&when, 0, sizeof when);
    if (first_ns > 0) {
        when.it_value.tv_sec = time_t(first_ns / 1000000000);
        when.it_value.tv_nsec = long(first_ns % 1000000000);
        when.it_interval.tv_nsec = OUTPUT_TICK_NS;
    }
    timer_settime(output_timer, 0, &when, nullptr);
}

// Before each write with a deadline: sets the timer unless it is already
// due between now and the deadline.
void bound_write(int64_t deadline_ns) {
    if (!have_output_timer) return;
    const int64_t now = monotonic_ns();
    if (timer_set && timer_due_ns > now && timer_due_ns <= deadline_ns) return;
    const int64_t first = deadline_ns > now ? deadline_ns - now : 1;
    timer_set = 0;
    set_output_timer(first);
    timer_due_ns = now + first;
    timer_set = 1;
}

// Writes everything, riding out EINTR, partial writes and a non-blocking
// descriptor that is momentarily full. False when the line is gone: a write
// fails, or nothing has gone out for `limit_ns` (0: no limit).
bool write_all(int fd, const char* bytes, size_t count, int64_t limit_ns) {
    int64_t deadline = limit_ns > 0 ? monotonic_ns() + limit_ns : 0;
    // An ending by signal may write from inside an interrupted write.
    const sig_atomic_t was_timed = timed_write;
    timed_write = limit_ns > 0;
    bool whole = true;
    while (count > 0) {
        if (limit_ns > 0) bound_write(deadline);
        ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                whole = false;
                break;
            }
            int64_t left = deadline - monotonic_ns();
            if (limit_ns > 0 && left <= 0) {
                whole = false;
                break;
            }
            if (errno != EINTR) {
                int64_t ms = (left + 999999) / 1000000;
                struct pollfd wait_for = {fd, POLLOUT, 0};
                poll(&wait_for, 1, limit_ns > 0 ? (ms > INT_MAX ? INT_MAX : int(ms)) : -1);
            }
            continue;
        }
        bytes += written;
        count -= size_t(written);
        if (limit_ns > 0) deadline = monotonic_ns() + limit_ns;
    }
    timed_write = was_timed;
    return whole;
}

[[noreturn]] void line_is_gone() {
    output_broken = 1;
    finish(0);
}

}  // namespace

void output_timer_fired() {
    if (timed_write || !timer_set) return;
    timer_set = 0;
    set_output_timer(0);
}

void output_start() {
    struct sigevent tick;
    memset(&tick, 0, sizeof tick);
    tick.sigev_notify = SIGEV_SIGNAL;
    tick.sigev_signo = SIGALRM;
    have_output_timer = timer_create(CLOCK_MONOTONIC, &tick, &output_timer) == 0;
    output_follow_line();
}

void output_follow_line() {
    struct stat out_info;
    output_buffered = fstat(line_out_fd, &out_info) == 0 && S_ISREG(out_info.st_mode);
}

void flush_output() {
    if (!output_buffered || output_broken || output_fill == 0) return;
    size_t fill = output_fill;
    output_fill = 0;
    if (!write_all(line_out_fd, output_block, fill, idle_limit_ns)) output_broken = 1;
}

void write_ending_text(const char* bytes, size_t length) {
    if (length == 0 || output_broken) return;
    if (output_buffered) {
        if (output_fill + length > sizeof output_block) flush_output();
        memcpy(output_block + output_fill, bytes, length);
        output_fill += length;
        return;
    }
    // The handler that got here holds SIGALRM back; the timer needs it.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
    if (!write_all(line_out_fd, bytes, length, ENDING_WRITE_LIMIT_NS)) output_broken = 1;
}

namespace {

void send(const char* bytes, size_t count) {
    if (!output_buffered) {
        if (!write_all(line_out_fd, bytes, count, idle_limit_ns)) line_is_gone();
        return;
    }
    critical_section guard;
    while (count > 0) {
        size_t room = sizeof output_block - output_fill;
        size_t take = count < room ? count : room;
        memcpy(output_block + output_fill, bytes, take);
        output_fill += take;
        bytes += take;
        count -= take;
        if (output_fill == sizeof output_block) {
            output_fill = 0;
            if (!write_all(line_out_fd, output_block, sizeof output_block, idle_limit_ns)) line_is_gone();
        }
    }
}

}  // namespace

void out_write(const char* bytes, size_t count) {
    while (count > 0) {
        size_t span = line_telnet_on ? telnet_span(bytes, count) : count;
        send(bytes, span);
        if (line_telnet_on && static_cast<unsigned char>(bytes[span - 1]) == TELNET_IAC) send(bytes + span - 1, 1);
        bytes += span;
        count -= span;
    }
}
