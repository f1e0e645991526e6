// The Linux door's platform: the caller's line on standard input and output,
// files, the clock, and every way the program ends. The speaker and the
// alarm's pacing are in posix_sound.cpp.
//
// Every ending goes through finish(): exit_program, a line that is gone (a
// failed write, or one that takes no output for the idle limit), every
// signal that would end a program by default, and (through atexit) a stray
// exit(). It silences the speaker, flushes a buffered standard output and
// gives the terminal its settings back, using only async-signal-safe calls,
// so a signal handler can run it directly. Code that updates state finish()
// relies on holds a critical_section, and a signal that lands inside one
// waits for it. A stop signal gives the terminal back while the door sleeps.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- Endings ---------------------------------------------------------------

volatile sig_atomic_t critical_depth = 0;
volatile sig_atomic_t held_signal = 0;
volatile sig_atomic_t held_stop = 0;  // a stop signal that came inside a critical section
volatile sig_atomic_t ending = 0;
volatile sig_atomic_t ended_by_signal = 0;
bool alarm_ignored = false;  // SIGALRM was ignored when the door started

void flush_output();
void put_ending_text();
void enter_raw_mode();
bool terminal_is_raw();
void restore_terminal();

// The new settings file while a save is under way: an ending in the middle
// of the save removes it, so only PARLIX.DAT (old or new) stays behind.
char pending_temp[PATH_MAX];
volatile sig_atomic_t pending_temp_set = 0;

void forget_pending_temp(const char* path) {
    if (pending_temp_set && strcmp(path, pending_temp) == 0) pending_temp_set = 0;
}

// The speaker goes quiet first, so nothing the line does afterwards can keep
// it sounding.
[[noreturn]] void finish(int status) {
    ending = 1;  // from here on a signal is held back for good
    if (pending_temp_set) unlink(pending_temp);
    speaker_stop();
    if (ended_by_signal) put_ending_text();
    flush_output();
    restore_terminal();
    _exit(status & 0xff);
}

// A hang-up by signal ends like a caller who hangs up (status 0); the others
// give the shell's 128 + signal number, so the host can tell it was stopped.
[[noreturn]] void finish_by_signal(int signal_number) {
    ended_by_signal = 1;
    finish(signal_number == SIGHUP ? 0 : 128 + signal_number);
}

void on_signal(int signal_number, siginfo_t* info, void*) {
    // The output timer: the write it interrupted looks at the clock itself.
    // (A host that ignores SIGALRM has it ignored still, timer or not.)
    if (signal_number == SIGALRM && (alarm_ignored || (info != nullptr && info->si_code == SI_TIMER))) return;
    if (critical_depth > 0 || ending) {
        held_signal = signal_number;
        return;
    }
    finish_by_signal(signal_number);
}

// A stop (SIGTSTP, or SIGTTIN/SIGTTOU from a background job) leaves the
// caller a silent speaker and a terminal in its own settings while the door
// sleeps; on SIGCONT raw mode comes back. The speaker stays silent for the
// rest of the run. Ending signals wait until the door is running again.
void stop_now(int signal_number) {
    int saved_errno = errno;
    critical_depth = critical_depth + 1;
    speaker_stop();
    flush_output();
    bool was_raw = terminal_is_raw();
    restore_terminal();

    struct sigaction plain, ours;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal_number, &plain, &ours);
    sigset_t just_this, previous;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    raise(signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, &previous);  // stopped here until SIGCONT
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(signal_number, &ours, nullptr);

    if (was_raw) enter_raw_mode();
    errno = saved_errno;
    leave_critical();
}

void on_stop(int signal_number) {
    if (ending) return;  // the door is on its way out anyway
    if (critical_depth > 0) {
        held_stop = signal_number;
        return;
    }
    stop_now(signal_number);
}

void on_exit_call() {
    if (ending) return;
    ending = 1;
    if (pending_temp_set) unlink(pending_temp);
    speaker_stop();
    flush_output();
    restore_terminal();
}

// Signals that end a program by default and that nobody sends a program by
// its own fault: each ends the door through finish(). The first four are
// always taken; the others only when the host has not set them to be ignored.
const int always_taken[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
const int ending_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
                              SIGSTKFLT,
#endif
};
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool is_always_taken(int signal_number) {
    for (int s : always_taken) {
        if (s == signal_number) return true;
    }
    return false;
}

// Every signal the door handles, real-time ones included.
void handled_signals(sigset_t* set) {
    sigemptyset(set);
    for (int s : ending_signals) sigaddset(set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(set, s);
    for (int s : stop_signals) sigaddset(set, s);
}

bool ignored_by_host(int signal_number) {
    struct sigaction current;
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void install_signal_handlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = on_signal;
    handled_signals(&action.sa_mask);
    alarm_ignored = ignored_by_host(SIGALRM);
    for (int s : ending_signals) {
        if (!is_always_taken(s) && s != SIGALRM && ignored_by_host(s)) continue;
        // SIGALRM is also the output timer, which must interrupt a write.
        action.sa_flags = SA_SIGINFO | (s == SIGALRM ? 0 : SA_RESTART);
        sigaction(s, &action, nullptr);
    }
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
        if (!ignored_by_host(s)) sigaction(s, &action, nullptr);
    }

    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = on_stop;
    stop.sa_flags = SA_RESTART;
    handled_signals(&stop.sa_mask);
    for (int s : stop_signals) {
        if (!ignored_by_host(s)) sigaction(s, &stop, nullptr);
    }

    // A line that is gone shows up as a failed write, handled where it fails.
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// ---- Standard output -------------------------------------------------------

// A regular file gets 512-byte blocks; anything else is the caller's line and
// gets every write at once.
bool output_buffered = false;
volatile sig_atomic_t output_broken = 0;
char output_block[512];
size_t output_fill = 0;

// A line that takes no output for this long is gone, as an idle caller is;
// 0 waits for ever. Set from PARLIX_IDLE_SECONDS with the key wait's limit.
int64_t output_limit_ns = int64_t(300) * 1000000000;
// How long an ending by signal waits for the line to take its last bytes.
const int64_t ENDING_WRITE_LIMIT_NS = 300 * 1000000;

// A blocking write to a terminal, a pipe or a socket can wait for ever on a
// reader that has stopped. While a write is under way this timer sends
// SIGALRM (told from a stray one by its si_code): the write returns early,
// with what it wrote or with EINTR, and write_all looks at the clock. It
// keeps firing every tick after the first, so a write entered just after a
// tick is still cut short. Nothing is changed on the descriptor itself,
// which the host may share.
timer_t output_timer;
bool have_output_timer = false;
const long OUTPUT_TICK_NS = 100 * 1000000;

void set_output_timer(int64_t first_ns) {
    if (!have_output_timer) return;
    struct itimerspec when;
    memset(&when, 0, sizeof when);
    if (first_ns > 0) {
        when.it_value.tv_sec = time_t(first_ns / 1000000000);
        when.it_value.tv_nsec = long(first_ns % 1000000000);
        when.it_interval.tv_nsec = OUTPUT_TICK_NS;
    }
    timer_settime(output_timer, 0, &when, nullptr);
}

// Writes everything, riding out EINTR, partial writes and a non-blocking
// descriptor that is momentarily full. False when the line is gone: a write
// fails, or nothing has gone out for `limit_ns` (0: no limit).
bool write_all(int fd, const char* bytes, size_t count, int64_t limit_ns) {
    int64_t deadline = limit_ns > 0 ? monotonic_ns() + limit_ns : 0;
    if (count > 0 && limit_ns > 0) set_output_timer(limit_ns);
    bool whole = true;
    while (count > 0) {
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
    if (limit_ns > 0) set_output_timer(0);
    return whole;
}

void flush_output() {
    if (!output_buffered || output_broken || output_fill == 0) return;
    size_t fill = output_fill;
    output_fill = 0;
    if (!write_all(STDOUT_FILENO, output_block, fill, output_limit_ns)) output_broken = 1;
}

// What an ending by signal leaves on the line: the same colour as the
// core's own endings (set by the core once it knows the caller's terminal).
char ending_text[16];
volatile sig_atomic_t ending_text_length = 0;

void put_ending_text() {
    size_t length = size_t(ending_text_length);
    if (length == 0 || output_broken) return;
    if (output_buffered) {
        if (output_fill + length > sizeof output_block) flush_output();
        memcpy(output_block + output_fill, ending_text, length);
        output_fill += length;
        return;
    }
    // The handler that got here holds SIGALRM back; the timer needs it.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
    if (!write_all(STDOUT_FILENO, ending_text, length, ENDING_WRITE_LIMIT_NS)) output_broken = 1;
}

[[noreturn]] void line_is_gone() {
    output_broken = 1;
    finish(0);
}

// ---- The terminal ----------------------------------------------------------

struct termios saved_terminal;
volatile sig_atomic_t terminal_raw = 0;
int erase_char = -1;  // the terminal's own erase key, delivered as Backspace

// Keys typed before raw mode went through the caller's cooked settings: with
// ICRNL each Enter (CR) among them became LF. This many bytes were waiting
// when raw mode began, and cooked_enter says whether the last of them taken
// was such an Enter.
volatile sig_atomic_t cooked_left = 0;
bool cooked_enter = false;

// A CR typed ahead is back to CR. An LF right after it is the rest of a
// CR LF (typed ahead as LF LF) and stays LF, so it follows a CR as usual.
unsigned char typed_ahead(unsigned char byte) {
    cooked_left = cooked_left - 1;
    bool enter = byte == '\n' && !cooked_enter;
    cooked_enter = enter;
    return enter ? '\r' : byte;
}

// SIGTTOU is held back while the settings change: a door in a background
// process group would otherwise be stopped by the change (and, on its way
// to a stop, stopped again) instead of making it.
void set_terminal(const struct termios* settings) {
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    if (tcsetattr(STDIN_FILENO, TCSANOW, settings) != 0) terminal_raw = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Also run again on SIGCONT, from the stop handler: the caller's settings are
// taken afresh, as whatever ran meanwhile may have changed them.
void enter_raw_mode() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    struct termios raw = saved_terminal;
    // Keys arrive one by one and unseen, every byte as it is: Ctrl-C as 3,
    // Enter as 13, Ctrl-S and Ctrl-Q as keys (never as flow control, which
    // would stop the door's output), all eight bits, no parity marks, and a
    // break is no signal. Output is not post-processed, so the CR LF the core
    // writes goes out unchanged.
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK | BRKINT | PARMRK);
    raw.c_oflag &= ~OPOST;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: keys typed ahead belong to the caller. Marked
    // raw first, so an ending that lands in between gives the settings back.
    terminal_raw = 1;
    set_terminal(&raw);
    if (!terminal_raw) return;
    if (saved_terminal.c_cc[VERASE] != _POSIX_VDISABLE) erase_char = saved_terminal.c_cc[VERASE];
    // Out of canonical mode the count takes in every byte waiting, not only
    // whole lines.
    int waiting = 0;
    cooked_enter = false;
    const bool was_cooked = (saved_terminal.c_iflag & ICRNL) && !(saved_terminal.c_iflag & IGNCR);
    cooked_left = was_cooked && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0 ? waiting : 0;
}

bool terminal_is_raw() {
    return terminal_raw != 0;
}

void restore_terminal() {
    if (!terminal_raw) return;
    terminal_raw = 0;
    set_terminal(&saved_terminal);
}

// ---- Keys ------------------------------------------------------------------

int64_t idle_limit_ns = int64_t(300) * 1000000000;  // 0: wait for ever

void read_idle_limit() {
    const char* text = getenv("PARLIX_IDLE_SECONDS");
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    errno = 0;
    long long seconds = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || seconds < 0) return;
    const long long most = INT64_MAX / 1000000000;
    idle_limit_ns = (seconds > most ? most : seconds) * 1000000000;
    output_limit_ns = idle_limit_ns;
}

enum { KEY_NONE = 0, KEY_GOT = 1, LINE_GONE = -1 };

int16_t held_key = -1;   // a key that key_waiting has taken from the line
bool input_gone = false;  // end of input or a read error: every wait ends at once

// Takes the next key from the line, waiting for it up to the idle limit when
// `wait` is set, or not at all otherwise.
int next_key(bool wait, int16_t* key) {
    const bool limited = wait && idle_limit_ns > 0;
    const int64_t deadline = limited ? monotonic_ns() + idle_limit_ns : 0;
    for (;;) {
        int timeout_ms = 0;
        if (wait && !limited) {
            timeout_ms = -1;
        } else if (limited) {
            int64_t left = deadline - monotonic_ns();
            if (left <= 0) return KEY_NONE;
            int64_t ms = (left + 999999) / 1000000;
            timeout_ms = ms > INT_MAX ? INT_MAX : int(ms);
        }
        struct pollfd line = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&line, 1, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return LINE_GONE;
        }
        if (ready == 0) {
            if (!wait) return KEY_NONE;
            continue;  // the deadline test above decides
        }
        // One byte at a time: whatever follows belongs to whoever reads the
        // line after us.
        unsigned char byte;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) return LINE_GONE;
        if (cooked_left > 0) byte = typed_ahead(byte);
        *key = (erase_char >= 0 && byte == erase_char) ? 8 : byte;
        return KEY_GOT;
    }
}

// ---- Files -----------------------------------------------------------------

int16_t as_handle(int fd) {
    if (fd < 0) return -1;
    if (fd > INT16_MAX) {
        close(fd);
        return -1;
    }
    return int16_t(fd);
}

// Opens a regular file only, without waiting: O_NONBLOCK keeps the open of a
// FIFO or a device from waiting for a peer, and whatever is not a regular
// file (a FIFO, a device, a folder) is refused before anything is read from
// or written to it. The descriptor then blocks as usual.
int open_regular(const char* path, int flags, mode_t mode) {
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat info;
    int status_flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status_flags < 0 ||
        fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The file a save replaces: the path itself, or, when it is a symbolic link
// (how the nodes of a board share one PARLIX.DAT), the file the link and any
// links after it lead to, so the link stays and every node sees the save.
// False when that file cannot be told: a link whose target is missing (a
// share that is not mounted) is not a missing file, and nothing is put there.
bool replacement_target(const char* path, char* target) {
    size_t length = strnlen(path, PATH_MAX);
    if (length == 0 || length >= PATH_MAX) return false;
    struct stat info;
    if (lstat(path, &info) != 0) {
        if (errno != ENOENT) return false;
    } else if (S_ISLNK(info.st_mode)) {
        return realpath(path, target) != nullptr;
    }
    memcpy(target, path, length + 1);
    return true;
}

// The length of the folder part of `path`, its final separator included
// (0 for a name in the current folder).
size_t folder_length(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? 0 : size_t(slash - path) + 1;
}

// Bytes nobody can foretell, from the kernel's generator.
bool random_bytes(unsigned char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(bytes + done, count - done, GRND_NONBLOCK);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    if (done == count) return true;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (done < count) {
        ssize_t got = read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    close(fd);
    return done == count;
}

}  // namespace

// ---- Shared with posix_sound.cpp -------------------------------------------

int64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void enter_critical() {
    critical_depth = critical_depth + 1;
}

void leave_critical() {
    critical_depth = critical_depth - 1;
    if (critical_depth != 0 || ending) return;
    if (held_signal != 0) finish_by_signal(held_signal);
    if (held_stop != 0) {
        int stop = held_stop;
        held_stop = 0;
        stop_now(stop);
    }
}

// ---- platform.h ------------------------------------------------------------

void out_write(const char* bytes, size_t count) {
    if (!output_buffered) {
        if (!write_all(STDOUT_FILENO, bytes, count, output_limit_ns)) line_is_gone();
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
            if (!write_all(STDOUT_FILENO, output_block, sizeof output_block, output_limit_ns)) line_is_gone();
        }
    }
}

int16_t read_key() {
    if (held_key >= 0) {
        int16_t key = held_key;
        held_key = -1;
        return key;
    }
    if (input_gone) return KEY_HANGUP;
    int16_t key = 0;
    int got = next_key(true, &key);
    if (got == KEY_GOT) return key;
    if (got == LINE_GONE) input_gone = true;
    return KEY_HANGUP;
}

int16_t key_waiting() {
    if (held_key >= 0 || input_gone) return 1;
    int16_t key = 0;
    int got = next_key(false, &key);
    if (got == KEY_GOT) held_key = key;
    if (got == LINE_GONE) input_gone = true;
    return got != KEY_NONE;
}

void clear_local_screen() {
    // A Linux host gives the door no screen of its own; the caller's screen
    // is cleared by the core's own escape code.
}

void time_of_day(int16_t* hour, int16_t* minute) {
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) {
        *hour = 0;
        *minute = 0;
        return;
    }
    *hour = int16_t(local.tm_hour);
    *minute = int16_t(local.tm_min);
}

int16_t file_open(const char* path, int16_t mode) {
    int fd = -1;
    if (mode == FILE_READ) {
        // A folder opens for reading on Linux but is no file, and a FIFO or
        // a device could keep the door waiting for ever.
        fd = open_regular(path, O_RDONLY, 0);
    } else if (mode == FILE_WRITE) {
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (mode == FILE_APPEND) {
        // The sysop log: a FIFO in its place would hold the door in open()
        // for good, and a device or a folder is no log. A symbolic link is
        // followed, since sysops link their logs on purpose.
        fd = open_regular(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    return as_handle(fd);
}

int16_t file_read(int16_t handle, char* buffer, uint16_t count) {
    if (count > INT16_MAX) count = INT16_MAX;  // so the count fits the result
    for (;;) {
        ssize_t got = read(handle, buffer, count);
        if (got >= 0) return int16_t(got);
        if (errno != EINTR) return -1;
    }
}

int16_t file_write(int16_t handle, const char* bytes, uint16_t count) {
    // The result could not tell a write of more than 32767 bytes from a
    // failure, so such a write is refused before anything is written.
    if (count > INT16_MAX) return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t written = write(handle, bytes + done, count - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += size_t(written);
    }
    return int16_t(count);
}

int16_t file_sync(int16_t handle) {
    return fsync(handle) == 0 ? 0 : -1;
}

int16_t file_close(int16_t handle) {
    return close(handle) == 0 ? 0 : -1;
}

int16_t file_exists(const char* path) {
    // lstat, not stat: a symbolic link whose target is missing is there.
    struct stat info;
    if (lstat(path, &info) == 0) return 1;
    return (errno == ENOENT || errno == ENOTDIR) ? 0 : 1;
}

int16_t file_open_temp(const char* destination, char* path, size_t capacity) {
    char target[PATH_MAX];
    if (capacity == 0 || !replacement_target(destination, target)) return -1;
    path[0] = '\0';
    size_t folder = folder_length(target);
    const char prefix[] = "PARLIX.";
    const char suffix[] = ".TMP";
    const size_t random_digits = 16;
    if (folder + sizeof prefix - 1 + random_digits + sizeof suffix > capacity ||
        folder + sizeof prefix - 1 + random_digits + sizeof suffix > sizeof pending_temp) {
        return -1;
    }
    // The new file takes the permission bits of the one it replaces (only
    // those: never setuid, setgid or sticky); a new PARLIX.DAT holds the
    // passwords in plain text and is its owner's alone.
    struct stat old_info;
    bool replaces = stat(target, &old_info) == 0;

    // The name is recorded, and the file created, with the ending signals
    // held back: an ending can come before the file exists or after its name
    // is known, never in between, so it never leaves the file behind. The
    // name is random, so nobody who may write the folder can take it first.
    critical_section guard;
    memcpy(path, target, folder);
    memcpy(path + folder, prefix, sizeof prefix - 1);
    char* digits = path + folder + sizeof prefix - 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[random_digits / 2];
        if (!random_bytes(bytes, sizeof bytes)) break;
        for (size_t i = 0; i < sizeof bytes; ++i) {
            digits[2 * i] = "0123456789abcdef"[bytes[i] >> 4];
            digits[2 * i + 1] = "0123456789abcdef"[bytes[i] & 15];
        }
        memcpy(digits + random_digits, suffix, sizeof suffix);
        memcpy(pending_temp, path, strlen(path) + 1);
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pending_temp_set = 1;
        if ((replaces && fchmod(fd, old_info.st_mode & 0777) != 0) || as_handle(fd) < 0) {
            if (fd <= INT16_MAX) close(fd);
            unlink(path);
            pending_temp_set = 0;
            break;
        }
        return int16_t(fd);
    }
    path[0] = '\0';
    return -1;
}

int16_t file_replace(const char* from, const char* to) {
    char target[PATH_MAX];
    if (!replacement_target(to, target)) return -1;
    {
        // Renamed and forgotten together: an ending in between would remove
        // a file of that name that is no longer ours.
        critical_section guard;
        if (rename(from, target) != 0) return -1;
        forget_pending_temp(from);
    }
    // Make the rename itself last across a crash: sync the folder's entry.
    size_t length = folder_length(target);
    char folder[PATH_MAX];
    if (length == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        memcpy(folder, target, length);
        folder[length] = '\0';
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 0;
}

int16_t file_remove(const char* path) {
    critical_section guard;
    int removed = unlink(path);
    forget_pending_temp(path);
    return removed == 0 ? 0 : -1;
}

void exit_program(int16_t status) {
    finish(status);
}

void set_ending_text(const char* bytes) {
    ending_text_length = 0;
    size_t length = strnlen(bytes, sizeof ending_text);
    memcpy(ending_text, bytes, length);
    ending_text_length = sig_atomic_t(length);
}

// A host that starts the door with standard input, output or error closed
// would let the first file opened take that number, and the caller's screen
// would be written into it. Such a descriptor is held on /dev/null the wrong
// way round instead, so that using it fails as a line that is gone.
static void hold_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

int main(int argument_count, char** arguments) {
    hold_closed_standard_descriptors();
    // No signal may end or stop the program before the state it restores is
    // set up.
    sigset_t handled, previous;
    handled_signals(&handled);
    sigprocmask(SIG_BLOCK, &handled, &previous);

    install_signal_handlers();
    struct sigevent tick;
    memset(&tick, 0, sizeof tick);
    tick.sigev_notify = SIGEV_SIGNAL;
    tick.sigev_signo = SIGALRM;
    have_output_timer = timer_create(CLOCK_MONOTONIC, &tick, &output_timer) == 0;
    struct stat out_info;
    output_buffered = fstat(STDOUT_FILENO, &out_info) == 0 && S_ISREG(out_info.st_mode);
    read_idle_limit();
    // --check, --help and --version are for a sysop at a shell: no caller's
    // line to set up, and no speaker (a wav: recording would be emptied).
    if (!for_the_shell(argument_count, arguments)) {
        enter_raw_mode();
        speaker_start();
    }
    atexit(on_exit_call);

    sigprocmask(SIG_SETMASK, &previous, nullptr);
    run_request(argument_count, arguments);
}
