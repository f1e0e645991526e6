// Every way the Linux door ends, and its start.
//
// Every ending goes through wind_up(): exit_program, a line that is gone (a
// failed write, or one that takes no output for the idle limit), every
// signal that would end a program by default, and (through atexit) a stray
// exit(). It silences the speaker, flushes a buffered standard output and
// gives the terminal its settings back, using only async-signal-safe calls,
// so a signal handler can run it directly. Code that updates state the
// ending relies on holds a critical_section, and a signal that lands inside
// one waits for it. A stop signal gives the terminal back while the door
// sleeps.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t critical_depth = 0;
volatile sig_atomic_t held_signal = 0;
volatile sig_atomic_t held_stop = 0;  // a stop signal that came inside a critical section
volatile sig_atomic_t ending = 0;
volatile sig_atomic_t ended_by_signal = 0;
bool alarm_ignored = false;  // SIGALRM was ignored when the door started

// What an ending by signal leaves on the line: the same colour as the
// core's own endings (set by the core once it knows the caller's terminal).
char ending_text[ENDING_TEXT_MOST];
volatile sig_atomic_t ending_text_length = 0;

// The one ending routine; it runs once, whichever way the door ends. The
// speaker goes quiet first, so nothing the line does afterwards can keep it
// sounding.
void wind_up() {
    if (ending) return;
    ending = 1;  // from here on a signal is held back for good
    remove_pending_temp();
    speaker_stop();
    remove_page_record();
    close_sysop_chat();
    if (ended_by_signal) write_ending_text(ending_text, size_t(ending_text_length));
    flush_output();
    restore_terminal();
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
    if (signal_number == SIGALRM && info != nullptr && info->si_code == SI_TIMER) {
        output_timer_fired();
        return;
    }
    if (signal_number == SIGALRM && alarm_ignored) return;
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
//
// A stop is lost for good when it lands after the SIGCONT that should have
// ended it, and the kernel only gets the order right for signals still
// pending: a SIGCONT throws away a pending stop signal, and a stop signal
// sent throws away a pending SIGCONT. A handler takes its signal off the
// queue before the door can tidy up, and sending it again afterwards would
// throw away a SIGCONT that came meanwhile. So SIGTSTP, which anyone may
// send at any time, is kept blocked and left pending: a thread of its own
// (watch_stops) sees it there and asks the main thread, by STOP_REQUEST, to
// tidy up and unblock it, which stops the door only if no SIGCONT has come
// since. SIGTTIN and SIGTTOU come from the kernel for a background job's
// own reads and writes, which would fail or go ahead rather than stop while
// they are blocked, so they keep a handler; a SIGCONT that comes while one is being
// prepared stays pending (SIGCONT is held back), and the door then does not
// stop.
//
// The thread lengthens every start, also of a run that ends at once (a
// host's check, a caller who has hung up), so it starts when it is needed:
// at once when a standard descriptor is a terminal, where a shell's job
// control reaches the door and the sysop's commands run; otherwise before
// the door first waits (door_waits), for a key that has not come or for a
// pause of the alarm. Until then SIGTSTP has the handler that SIGTTIN and
// SIGTTOU have.
const int STOP_REQUEST = SIGURG;
const size_t WATCHER_STACK = 64 * 1024;
bool stop_watched = false;  // SIGTSTP is blocked and watched
bool stop_ignored = false;  // the host has SIGTSTP ignored: nothing to watch
bool watch_tried = false;   // watch_for_stops has run
pid_t main_thread = 0;

bool is_pending(int signal_number) {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, signal_number);
}

void stop_now(int signal_number) {
    int saved_errno = errno;
    critical_depth = critical_depth + 1;
    sigset_t continue_signal, before;
    sigemptyset(&continue_signal);
    sigaddset(&continue_signal, SIGCONT);
    sigprocmask(SIG_BLOCK, &continue_signal, &before);
    const bool watched = stop_watched && signal_number == SIGTSTP;
    if (!watched || is_pending(SIGTSTP)) {
        speaker_stop();
        flush_output();
        bool was_raw = terminal_is_raw();
        restore_terminal();

        sigset_t just_this, previous;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal_number);
        if (watched) {
            // Still pending unless a SIGCONT came: then this does nothing.
            sigprocmask(SIG_UNBLOCK, &just_this, &previous);  // stopped here until SIGCONT
            sigprocmask(SIG_SETMASK, &previous, nullptr);
        } else {
            struct sigaction plain, ours;
            memset(&plain, 0, sizeof plain);
            plain.sa_handler = SIG_DFL;
            sigemptyset(&plain.sa_mask);
            sigaction(signal_number, &plain, &ours);
            // The look and the send back to back: raise would put two more
            // system calls between them.
            const pid_t process = getpid();
            const pid_t thread = gettid();
            if (!is_pending(SIGCONT)) {
                tgkill(process, thread, signal_number);
                sigprocmask(SIG_UNBLOCK, &just_this, &previous);  // stopped here until SIGCONT
                sigprocmask(SIG_SETMASK, &previous, nullptr);
            }
            sigaction(signal_number, &ours, nullptr);
        }
        if (was_raw) enter_raw_mode();
    }
    // A pending SIGCONT is taken here (or, inside a handler, when it returns).
    sigprocmask(SIG_SETMASK, &before, nullptr);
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

// STOP_REQUEST from watch_stops (or from anyone: without a SIGTSTP pending
// it changes nothing).
void on_stop_request(int) {
    if (stop_watched) on_stop(SIGTSTP);
}

// A continue cancels a stop held back for the end of a critical section.
void on_continue(int) { held_stop = 0; }

// The thread that watches for a pending SIGTSTP, with every signal blocked:
// while one is pending it asks the main thread to stop, every 10 ms (the
// main thread may be in a critical section, or busy with an earlier one).
// The stop stops this thread with the rest of the door.
void* watch_stops(void* descriptor) {
    const int watch = int(reinterpret_cast<intptr_t>(descriptor));
    const struct timespec again = {0, 10000000};
    for (;;) {
        struct pollfd wanted = {watch, POLLIN, 0};
        if (poll(&wanted, 1, -1) > 0 && (wanted.revents & POLLIN)) {
            tgkill(getpid(), main_thread, STOP_REQUEST);
            nanosleep(&again, nullptr);
        }
    }
    return nullptr;
}

}  // namespace

int start_quiet_thread(void* (*run)(void*), void* argument, size_t stack_size) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, run, argument);
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return failed != 0 ? -1 : 0;
}

namespace {

// Signals that end a program by default and that nobody sends a program by
// its own fault: each ends the door through finish(). The first four are
// always taken; the others only when the host has not set them to be ignored.
const int always_taken[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
const int ending_signals[] = {
    SIGHUP,    SIGTERM, SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,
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
    sigaddset(set, SIGCONT);
    sigaddset(set, STOP_REQUEST);
}

// Sets `action` for `signal_number` and looks at what the host had there in
// the same call: one it had ignored gets SIG_IGN back unless `always` is
// set. (It is blocked meanwhile, so none comes in between.) True when the
// host had it ignored.
bool take_signal(int signal_number, const struct sigaction& action, bool always) {
    struct sigaction before;
    if (sigaction(signal_number, &action, &before) != 0 || before.sa_handler != SIG_IGN) return false;
    if (!always) sigaction(signal_number, &before, nullptr);
    return true;
}

// Hands SIGTSTP over from its handler to the watcher, once, from the main
// thread outside any handler: SIGTSTP blocked for good (one that comes
// meanwhile stays pending, and the watcher sees it), its default action
// back so that unblocking it stops the door, and the thread started. When
// that cannot be, the handler stays.
void watch_for_stops() {
    if (watch_tried) return;
    watch_tried = true;
    if (stop_ignored) return;
    sigset_t just_stop, before;
    sigemptyset(&just_stop);
    sigaddset(&just_stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &just_stop, &before);
    int watch = signalfd(-1, &just_stop, SFD_CLOEXEC);
    if (watch < 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    struct sigaction action, handler;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_stop_request;
    action.sa_flags = SA_RESTART;
    handled_signals(&action.sa_mask);
    sigaction(STOP_REQUEST, &action, nullptr);
    action.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &action, &handler);
    main_thread = gettid();
    stop_watched = true;
    // poll and tgkill need little stack.
    if (start_quiet_thread(watch_stops, reinterpret_cast<void*>(intptr_t(watch)), WATCHER_STACK) != 0) {
        stop_watched = false;
        close(watch);
        sigaction(SIGTSTP, &handler, nullptr);
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
}

// Each signal's handler is set once, with one call (two for one the host
// ignores). `at_terminal`: a standard descriptor is a terminal, and SIGTSTP
// is watched from the start.
void install_signal_handlers(bool at_terminal) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = on_signal;
    handled_signals(&action.sa_mask);
    for (int s : ending_signals) {
        // SIGALRM is also the output timer, which must interrupt a write.
        action.sa_flags = SA_SIGINFO | (s == SIGALRM ? 0 : SA_RESTART);
        bool ignored = take_signal(s, action, is_always_taken(s) || s == SIGALRM);
        if (s == SIGALRM) alarm_ignored = ignored;
    }
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) take_signal(s, action, false);

    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = on_stop;
    stop.sa_flags = SA_RESTART;
    handled_signals(&stop.sa_mask);
    for (int s : stop_signals) {
        bool ignored = take_signal(s, stop, false);
        if (s == SIGTSTP) stop_ignored = ignored;
    }
    stop.sa_handler = on_continue;
    sigaction(SIGCONT, &stop, nullptr);
    if (at_terminal) watch_for_stops();

    // A line that is gone shows up as a failed write, handled where it fails.
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// A host that starts the door with standard input, output or error closed
// would let the first file opened take that number, and the caller's screen
// would be written into it. Such a descriptor is held on /dev/null the wrong
// way round instead, so that using it fails as a line that is gone.
// Whether one of them is a terminal comes with the same look (isatty fails
// with EBADF for a closed one).
bool hold_closed_standard_descriptors() {
    bool terminal = false;
    for (int fd = 0; fd <= 2; fd++) {
        if (isatty(fd)) {
            terminal = true;
            continue;
        }
        // (EBADF also comes for an O_PATH descriptor, which is open.)
        if (errno != EBADF || fcntl(fd, F_GETFD) != -1) continue;
        int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
    return terminal;
}

}  // namespace

void finish(int status) {
    wind_up();
    _exit(status & 0xff);
}

void enter_critical() { critical_depth = critical_depth + 1; }

void leave_critical() {
    critical_depth = critical_depth - 1;
    if (critical_depth != 0 || ending) return;
    if (held_signal != 0) finish_by_signal(held_signal);
    if (held_stop != 0) {
        // Read with SIGCONT held back, so that a continue after this
        // point is seen by stop_now rather than lost.
        sigset_t continue_signal, before;
        sigemptyset(&continue_signal);
        sigaddset(&continue_signal, SIGCONT);
        sigprocmask(SIG_BLOCK, &continue_signal, &before);
        int stop = held_stop;
        held_stop = 0;
        if (stop != 0) stop_now(stop);
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
}

void door_waits() {
    if (!watch_tried) watch_for_stops();
}

bool door_has_waited() { return watch_tried; }

// ---- platform.h ------------------------------------------------------------

void exit_program(int16_t status) { finish(status); }

int16_t environment_text(const char* name, char* text, size_t capacity) {
    const char* value = getenv(name);
    if (value == nullptr) return ENVIRONMENT_UNSET;
    if (capacity == 0) return ENVIRONMENT_TOO_LONG;
    size_t length = strnlen(value, capacity);
    if (length == capacity) {
        memcpy(text, value, capacity - 1);
        text[capacity - 1] = '\0';
        return ENVIRONMENT_TOO_LONG;
    }
    memcpy(text, value, length + 1);
    return ENVIRONMENT_SET;
}

void set_ending_text(const char* bytes) {
    ending_text_length = 0;
    size_t length = strnlen(bytes, sizeof ending_text);
    memcpy(ending_text, bytes, length);
    ending_text_length = sig_atomic_t(length);
}

int main(int argument_count, char** arguments) {
    const bool at_terminal = hold_closed_standard_descriptors();
    // No signal may end or stop the program before the state it restores is
    // set up.
    sigset_t handled, previous;
    handled_signals(&handled);
    sigprocmask(SIG_BLOCK, &handled, &previous);

    install_signal_handlers(at_terminal);
    output_start();
    // Raw mode and the speaker wait for the core: start_caller_line and
    // start_speaker, once it knows where the line is and that a caller is on
    // it.
    atexit(wind_up);

    // SIGTSTP, when watched, stays blocked for good.
    if (stop_watched) sigaddset(&previous, SIGTSTP);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    run_request(argument_count, arguments);
}
