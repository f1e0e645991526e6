// What the Linux door tells the sysop at a shell: --help, --version and
// --check text, a bad option, and --check's platform part. None of the
// probes behind it opens anything for writing or anything that could wait
// or sound.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/kd.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Loops because write may take only part of the bytes: 10 asked and 4 taken leaves 6 for the next
// turn. An interrupted call is repeated. Any other failure, or a write of 0 bytes, drops the rest
// without telling the caller, so the loop cannot spin on a dead descriptor.
void write_fd(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nobody reads: nothing more to tell
        bytes += written;
        count -= size_t(written);
    }
}

// Puts one finding on one line, such as "PROBLEM speaker: silent: ...". The pieces go through
// shell_write, not straight to the descriptor, so the closing LF suits a terminal in raw mode too.
void report(bool problem, const char* what, const char* how) {
    if (problem) shell_write(SHELL_OUT, "PROBLEM ");
    shell_write(SHELL_OUT, what);
    shell_write(SHELL_OUT, ": ");
    shell_write(SHELL_OUT, how);
    shell_write(SHELL_OUT, "\n");
}

// Why a speaker device would not sound, or nullptr when it looks usable.
// Only stat and access: opening a device or a FIFO could wait.
const char* device_trouble(const char* device) {
    struct stat info;
    // stat follows symbolic links, so a link to a device is judged by the device it leads to.
    if (stat(device, &info) != 0) return "is missing";
    if (!S_ISCHR(info.st_mode)) return "is not a character device";
    // AT_EACCESS tests the effective user and group, the ones a real open is judged by; plain
    // access() would test the real ones.
    if (faccessat(AT_FDCWD, device, W_OK, AT_EACCESS) != 0) return "may not be written by this user";
    return nullptr;
}

// True when the controlling terminal answers a console keyboard request, which a pseudo-terminal,
// as under ssh or a terminal emulator, refuses. A process without a controlling terminal already
// fails at the open.
bool console_usable() {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char keyboard_type;
    // Only the success of the request counts; the keyboard type it fills in is not used.
    bool usable = ioctl(fd, KDGKBTYPE, &keyboard_type) == 0;
    close(fd);
    return usable;
}

// Why a recording could not be written to this path, or nullptr. An existing file must be regular
// and writable; otherwise the folder must accept a new entry. Nothing is created or emptied to
// find out.
const char* wav_trouble(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) {
        if (!S_ISREG(info.st_mode)) return "is not a regular file";
        return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? nullptr : "may not be written";
    }
    char folder[PATH_MAX];
    const char* slash = strrchr(path, '/');
    // The slash is counted in: "/tmp/a.wav" gives 5 and the folder "/tmp/", "/a.wav" gives 1 and
    // stays "/", and a bare "a.wav" gives 0, which becomes "." below.
    size_t length = slash == nullptr ? 0 : size_t(slash - path) + 1;
    // Equality is refused too, as the terminating zero needs a byte of its own.
    if (length >= sizeof folder) return "cannot be created";
    if (length == 0) {
        strcpy(folder, ".");
    } else {
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
    // Creating a file in a folder takes search permission as well as write permission.
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? nullptr : "cannot be created";
}

// Whether ALSA's library can be loaded; the device itself is not opened,
// since that may wait on a sound server.
bool alsa_library_present() {
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

// What PARLIX_SPEAKER would pick, in words, found without opening anything
// that could wait or sound. Returns 0 when the value is understood (the
// speaker may still be silent), -1 when it is not.
int describe_speaker(char* text, size_t capacity) {
    const speaker_choice choice = pick_speaker();
    const char* argument = choice.argument;
    const char* trouble = nullptr;
    switch (choice.kind) {
    case SPEAKER_AUTO:
        // The order of these tests is the order of preference: device, console, ALSA. The reason
        // the device failed stays in trouble, so the last two texts can say why it was passed
        // over.
        trouble = device_trouble(DEFAULT_PCSPKR);
        if (trouble == nullptr) {
            snprintf(text, capacity, "the PC speaker through %s (auto)", DEFAULT_PCSPKR);
        } else if (console_usable()) {
            snprintf(text, capacity, "the virtual console's speaker (auto)");
        } else if (alsa_library_present()) {
            snprintf(text, capacity,
                     "the sound card through ALSA's default device (auto: %s %s and this is no virtual "
                     "console); silent if that device does not open",
                     DEFAULT_PCSPKR, trouble);
        } else {
            snprintf(text, capacity,
                     "silent: %s %s, this is no virtual console and libasound.so.2 is not installed (auto)",
                     DEFAULT_PCSPKR, trouble);
        }
        break;
    case SPEAKER_PCSPKR:
        trouble = device_trouble(argument);
        if (trouble == nullptr) {
            snprintf(text, capacity, "the PC speaker through %s", argument);
        } else {
            // A known kind that cannot sound still returns 0, so report_platform prints it as
            // "silent" without the PROBLEM mark.
            snprintf(text, capacity, "silent: %s %s", argument, trouble);
        }
        break;
    case SPEAKER_CONSOLE:
        snprintf(text, capacity,
                 console_usable() ? "the virtual console's speaker"
                                  : "silent: this is no virtual console that takes tones");
        break;
    case SPEAKER_ALSA:
        if (alsa_library_present()) {
            snprintf(text, capacity, "the sound card through ALSA's device %s; silent if it does not open",
                     argument);
        } else {
            snprintf(text, capacity, "silent: libasound.so.2 is not installed, so ALSA's device %s cannot sound",
                     argument);
        }
        break;
    case SPEAKER_NONE:
        snprintf(text, capacity, "silent (PARLIX_SPEAKER=none)");
        break;
    case SPEAKER_WAV:
        trouble = wav_trouble(argument);
        if (trouble == nullptr) {
            snprintf(text, capacity, "none; the alarm is recorded to %s", argument);
        } else {
            snprintf(text, capacity, "silent: the recording %s %s", argument, trouble);
        }
        break;
    case SPEAKER_UNKNOWN:
        snprintf(text, capacity, "silent: PARLIX_SPEAKER=%s is not a speaker this door knows",
                 getenv("PARLIX_SPEAKER"));
        // The one case that counts as a problem: the value itself is not understood.
        return -1;
    }
    return 0;
}

}  // namespace

const char ENVIRONMENT_HELP[] =
    "  PARLIX_SPEAKER=auto|pcspkr[:DEVICE]|console|alsa[:DEVICE]|wav:FILE|none\n"
    "  PARLIX_NOTIFY=PROGRAM (started at each page), PARLIX_UNANSWERED_STATUS=N\n";

void shell_write(int16_t stream, const char* text) {
    const int fd = stream == SHELL_ERROR ? STDERR_FILENO : STDOUT_FILENO;
    // A terminal in the door's raw mode does not return the carriage at LF;
    // any other terminal, a pipe or a file gets LF as the shell expects.
    struct termios mode;
    // ONLCR has an effect only while OPOST is on, so both must be set before the terminal can be
    // left to add the CR. For a pipe or a file tcgetattr fails, and the text goes out unchanged.
    if (tcgetattr(fd, &mode) != 0 || ((mode.c_oflag & OPOST) && (mode.c_oflag & ONLCR))) {
        write_fd(fd, text, strlen(text));
        return;
    }
    // Each LF is replaced by CR LF: "a\nb" goes out as "a", CR LF, "b". After a final LF the
    // remainder is empty and write_fd writes nothing.
    for (const char* start = text;;) {
        const char* end = strchr(start, '\n');
        if (end == nullptr) {
            write_fd(fd, start, strlen(start));
            return;
        }
        write_fd(fd, start, size_t(end - start));
        write_fd(fd, "\r\n", 2);
        start = end + 1;
    }
}

// Reports each part in turn and returns the number of problems. Every section must set bad afresh
// before adding it to the total, where it counts as 0 or 1, or an earlier problem would be counted
// again.
int16_t report_platform() {
    int16_t problems = int16_t(report_line());

    // Room for a path of full length and the words around it; snprintf cuts off anything longer.
    char speaker[PATH_MAX + 200];
    bool bad = describe_speaker(speaker, sizeof speaker) != 0;
    problems += bad;
    report(bad, "speaker", speaker);

    const char* program = getenv("PARLIX_NOTIFY");
    // A variable set to nothing is treated like one that is not set.
    if (program == nullptr || *program == '\0') {
        report(false, "notifier", "none (PARLIX_NOTIFY is not set)");
    } else {
        char path[PATH_MAX];
        // The result 0 means found, and only then is path used in the text below.
        bad = find_notifier(program, path, sizeof path) != 0;
        problems += bad;
        char how[PATH_MAX + 64];
        if (bad) {
            snprintf(how, sizeof how, "PARLIX_NOTIFY=%s is no executable file", program);
        } else {
            snprintf(how, sizeof how, "%s would be started at each page", path);
        }
        report(bad, "notifier", how);
    }

    long long seconds = 0;
    // Shared by the idle limit and the unanswered status; each fills it anew before reporting.
    char how[PATH_MAX + 64];
    bad = false;
    switch (idle_seconds_setting(&seconds)) {
    case IDLE_UNSET:
        snprintf(how, sizeof how, "%d seconds", IDLE_SECONDS_DEFAULT);
        break;
    case IDLE_BAD:
        bad = true;
        // The quoted value is cut at 200 characters, so a very long one cannot push the default
        // that is used instead out of the text.
        snprintf(how, sizeof how, "PARLIX_IDLE_SECONDS=%.200s is not a number of seconds; %d are used",
                 getenv("PARLIX_IDLE_SECONDS"), IDLE_SECONDS_DEFAULT);
        break;
    case IDLE_SET:
        // Zero is a valid setting that turns the limit off, so it is worded apart and not counted
        // as a problem.
        if (seconds == 0) {
            snprintf(how, sizeof how, "none (PARLIX_IDLE_SECONDS=0: a silent caller is waited for for ever)");
        } else {
            snprintf(how, sizeof how, "%lld seconds", seconds);
        }
        break;
    }
    problems += bad;
    report(bad, "idle limit", how);

    const char* status = getenv("PARLIX_UNANSWERED_STATUS");
    bad = false;
    if (status == nullptr || *status == '\0') {
        // A negative result marks a bad value; it cannot be mistaken for a status, as those run
        // from 0 to 255.
        snprintf(how, sizeof how, "0 (an unanswered page ends as a normal run)");
    } else if (unanswered_status_setting() < 0) {
        bad = true;
        snprintf(how, sizeof how, "PARLIX_UNANSWERED_STATUS=%.200s is not a status of 0 to 255; 0 is used",
                 status);
    } else {
        snprintf(how, sizeof how, "%d (PARLIX_UNANSWERED_STATUS)", unanswered_status_setting());
    }
    problems += bad;
    report(bad, "unanswered status", how);
    return problems;
}
