// The caller's terminal on Linux: raw mode while the door runs, the caller's
// own settings back at every ending and stop, and the keys typed before raw
// mode began read as they were meant. A Linux host gives the door no local
// screen of its own.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <csignal>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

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

}  // namespace

// The caller's settings are taken afresh each time, as whatever ran while
// the door was stopped may have changed them.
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

bool terminal_is_raw() { return terminal_raw != 0; }

void restore_terminal() {
    if (!terminal_raw) return;
    terminal_raw = 0;
    set_terminal(&saved_terminal);
}

int16_t key_from_byte(unsigned char byte) {
    if (cooked_left > 0) byte = typed_ahead(byte);
    return (erase_char >= 0 && byte == erase_char) ? KEY_BACKSPACE : byte;
}

void clear_local_screen() {
    // Nothing to blank: the caller's screen is cleared by the core's own
    // escape code.
}
