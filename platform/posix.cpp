// The Linux door's platform: the caller's line on standard input and output,
// files, the clock, and every way the program ends. The speaker and the
// alarm's pacing are in posix_sound.cpp.
//
// Every ending goes through finish(): exit_program, a write to a line that is
// gone, SIGHUP/SIGTERM/SIGINT/SIGQUIT, and (through atexit) a stray exit().
// It silences the speaker, flushes a buffered standard output and gives the
// terminal its settings back, using only async-signal-safe calls, so a signal
// handler can run it directly. Code that updates state finish() relies on
// holds a critical_section, and a signal that lands inside one waits for it.

#include "platform/platform.h"
#include "platform/posix.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- Endings ---------------------------------------------------------------

volatile sig_atomic_t critical_depth = 0;
volatile sig_atomic_t held_signal = 0;
volatile sig_atomic_t ending = 0;

void flush_output();
void restore_terminal();

// The new settings file while a save is under way: an ending in the middle
// of the save removes it, so only PARLIX.DAT (old or new) stays behind.
char pending_temp[PATH_MAX];
volatile sig_atomic_t pending_temp_set = 0;

void forget_pending_temp(const char* path) {
    if (pending_temp_set && strcmp(path, pending_temp) == 0) pending_temp_set = 0;
}

[[noreturn]] void finish(int status) {
    ending = 1;  // from here on a signal is held back for good
    if (pending_temp_set) unlink(pending_temp);
    speaker_stop();
    flush_output();
    restore_terminal();
    _exit(status & 0xff);
}

// A hang-up by signal ends like a caller who hangs up (status 0); the others
// give the shell's 128 + signal number, so the host can tell it was stopped.
[[noreturn]] void finish_by_signal(int signal_number) {
    finish(signal_number == SIGHUP ? 0 : 128 + signal_number);
}

void on_signal(int signal_number) {
    if (critical_depth > 0 || ending) {
        held_signal = signal_number;
        return;
    }
    finish_by_signal(signal_number);
}

void on_exit_call() {
    if (ending) return;
    ending = 1;
    if (pending_temp_set) unlink(pending_temp);
    speaker_stop();
    flush_output();
    restore_terminal();
}

const int ending_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

void install_signal_handlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : ending_signals) sigaddset(&action.sa_mask, s);
    for (int s : ending_signals) sigaction(s, &action, nullptr);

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
bool output_broken = false;
char output_block[512];
size_t output_fill = 0;

// Writes everything, riding out EINTR, partial writes and a non-blocking
// descriptor that is momentarily full. False when the line is gone.
bool write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                struct pollfd wait_for = {fd, POLLOUT, 0};
                poll(&wait_for, 1, -1);
                continue;
            }
            return false;
        }
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

void flush_output() {
    if (!output_buffered || output_broken || output_fill == 0) return;
    size_t fill = output_fill;
    output_fill = 0;
    if (!write_all(STDOUT_FILENO, output_block, fill)) output_broken = true;
}

[[noreturn]] void line_is_gone() {
    output_broken = true;
    finish(0);
}

// ---- The terminal ----------------------------------------------------------

struct termios saved_terminal;
volatile sig_atomic_t terminal_raw = 0;
int erase_char = -1;  // the terminal's own erase key, delivered as Backspace

void enter_raw_mode() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    struct termios raw = saved_terminal;
    // Keys arrive one by one and unseen: Ctrl-C as 3, Enter as 13. Output is
    // not post-processed, so the CR LF the core writes goes out unchanged.
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);
    raw.c_oflag &= ~OPOST;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: keys typed ahead belong to the caller.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    terminal_raw = 1;
    if (saved_terminal.c_cc[VERASE] != _POSIX_VDISABLE) erase_char = saved_terminal.c_cc[VERASE];
}

void restore_terminal() {
    if (!terminal_raw) return;
    terminal_raw = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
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
}

enum { KEY_NONE = 0, KEY_GOT = 1, LINE_GONE = -1 };

int16_t held_key = -1;   // a key that key_waiting has taken from the line
bool input_gone = false;  // end of input or a read error: every wait ends at once
bool after_cr = false;    // the last byte taken from the line was a CR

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
        // Telnet sends Enter as CR LF or CR NUL: the second byte is not a key.
        if (after_cr && (byte == '\n' || byte == '\0')) {
            after_cr = false;
            continue;
        }
        after_cr = byte == '\r';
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

unsigned temp_counter = 0;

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
    if (critical_depth == 0 && held_signal != 0 && !ending) finish_by_signal(held_signal);
}

// ---- platform.h ------------------------------------------------------------

void out_write(const char* bytes, size_t count) {
    if (!output_buffered) {
        if (!write_all(STDOUT_FILENO, bytes, count)) line_is_gone();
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
            if (!write_all(STDOUT_FILENO, output_block, sizeof output_block)) line_is_gone();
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
        // Only a regular file is read: a folder opens for reading on Linux
        // but is no file, and a FIFO or a device could keep the door waiting
        // for ever (O_NONBLOCK keeps the open itself from waiting).
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
                        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
            close(fd);
            return -1;
        }
    } else if (mode == FILE_WRITE) {
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (mode == FILE_APPEND) {
        fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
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
    struct stat info;
    if (stat(path, &info) == 0) return 1;
    return (errno == ENOENT || errno == ENOTDIR) ? 0 : 1;
}

int16_t file_open_temp(char* path, size_t capacity) {
    size_t prefix = strnlen(path, capacity);
    if (prefix >= capacity) return -1;
    // Several nodes may share the folder: the process id keeps their names
    // apart, the counter a process's own, and O_EXCL whatever is left over.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int length = snprintf(path + prefix, capacity - prefix, "PARLIX.%ld.%u.TMP",
                              long(getpid()), temp_counter++);
        if (length < 0 || size_t(length) >= capacity - prefix) break;
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            int16_t handle = as_handle(fd);
            if (handle >= 0 && strlen(path) < sizeof pending_temp) {
                critical_section guard;
                memcpy(pending_temp, path, strlen(path) + 1);
                pending_temp_set = 1;
            }
            return handle;
        }
        if (errno != EEXIST) break;
    }
    path[prefix] = '\0';
    return -1;
}

int16_t file_replace(const char* from, const char* to) {
    // The new file takes the old one's permissions: a sysop who keeps the
    // settings (and so the passwords) readable only by the board keeps them so.
    struct stat old_info;
    if (stat(to, &old_info) == 0 && chmod(from, old_info.st_mode & 07777) != 0) return -1;
    if (rename(from, to) != 0) return -1;
    forget_pending_temp(from);
    // Make the rename itself last across a crash: sync the folder's entry.
    const char* slash = strrchr(to, '/');
    char folder[PATH_MAX];
    size_t length = slash == nullptr ? 1 : size_t(slash - to) + 1;
    if (length < sizeof folder) {
        if (slash == nullptr) {
            folder[0] = '.';
        } else {
            memcpy(folder, to, length);
        }
        folder[length] = '\0';
        int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return 0;
}

int16_t file_remove(const char* path) {
    forget_pending_temp(path);
    return unlink(path) == 0 ? 0 : -1;
}

void exit_program(int16_t status) {
    finish(status);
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
    // No signal may end the program before the state it restores is set up.
    sigset_t ending_set, previous;
    sigemptyset(&ending_set);
    for (int s : ending_signals) sigaddset(&ending_set, s);
    sigprocmask(SIG_BLOCK, &ending_set, &previous);

    install_signal_handlers();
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
