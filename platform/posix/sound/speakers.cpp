// The speakers on Linux, and which one sounds the alarm.
//
// PARLIX_SPEAKER picks where tones go:
//   auto (the default)  the first of pcspkr, console and alsa that works,
//                       else none, chosen at the first tone
//   pcspkr[:DEVICE]     EV_SND/SND_TONE events to the kernel's PC-speaker input
//                       device, /dev/input/by-path/platform-pcspkr-event-spkr
//                       unless DEVICE is given
//   console             the KIOCSOUND ioctl on the controlling terminal, when
//                       it is a virtual console that takes it
//   alsa[:DEVICE]       the sound card through ALSA, on its "default" device
//                       unless DEVICE is given (alsa.cpp), opened at the
//                       first tone
//   none                silence
//   wav:FILE            never chosen by auto: records what the speaker would
//                       play (wav.cpp)
// A speaker that cannot be had is silence, never a failed run.
//
// Each kind is a speaker_operations in one table, which both the door and
// --check read PARLIX_SPEAKER by; the one in use is `speaker`, and every
// tone, pause and ending goes through it.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

const char DEFAULT_PCSPKR[] = "/dev/input/by-path/platform-pcspkr-event-spkr";

namespace {

// ---- none ------------------------------------------------------------------

bool none_open(const char*) { return true; }
void none_tone(int16_t) {}
void none_off(bool) {}

const speaker_operations silent_speaker = {none_open, none_tone, none_off, none_off, nullptr};

// ---- pcspkr ----------------------------------------------------------------

int pcspkr_fd = -1;

void pcspkr_send(int hz) {
    struct input_event event;
    memset(&event, 0, sizeof event);
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;  // the driver divides the timer clock by it; 0 is silence
    ssize_t ignored = write(pcspkr_fd, &event, sizeof event);
    (void)ignored;
}

// Only an input event device is sent input events.
bool is_event_device(int fd, const struct stat& info) {
    int version = 0;
    return S_ISCHR(info.st_mode) && ioctl(fd, EVIOCGVERSION, &version) == 0;
}

bool pcspkr_open(const char* device) {
    pcspkr_fd = open_speaker_path(device, O_WRONLY, is_event_device);
    return pcspkr_fd >= 0;
}

void pcspkr_tone(int16_t hertz) { pcspkr_send(hertz); }

void pcspkr_off(bool sounding) {
    if (sounding) pcspkr_send(0);
}

void pcspkr_stop(bool sounding) {
    pcspkr_off(sounding);
    close(pcspkr_fd);
    pcspkr_fd = -1;
}

const speaker_operations pcspkr_speaker = {pcspkr_open, pcspkr_tone, pcspkr_off, pcspkr_stop, nullptr};

// ---- console ---------------------------------------------------------------

int console_fd = -1;

bool console_open(const char*) {
    // The console only takes ioctls, so it may stay non-blocking.
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char keyboard_type;
    // KDGKBTYPE answers only on a virtual console; a silent KIOCSOUND tells
    // whether this process may sound it.
    if (ioctl(fd, KDGKBTYPE, &keyboard_type) != 0 || ioctl(fd, KIOCSOUND, 0) != 0) {
        close(fd);
        return false;
    }
    console_fd = fd;
    return true;
}

void console_tone(int16_t hertz) { ioctl(console_fd, KIOCSOUND, long(TIMER_CLOCK_HZ / hertz)); }

void console_off(bool sounding) {
    if (sounding) ioctl(console_fd, KIOCSOUND, 0);
}

void console_stop(bool) {
    ioctl(console_fd, KIOCSOUND, 0);
    close(console_fd);
    console_fd = -1;
}

const speaker_operations console_speaker = {console_open, console_tone, console_off, console_stop, nullptr};

// ---- The choice ------------------------------------------------------------

// What PARLIX_SPEAKER may say: a kind's name alone, or with ':' and an
// argument where the kind takes one.
enum argument_rule { NO_ARGUMENT, OPTIONAL_ARGUMENT, NEEDS_ARGUMENT };

// Every kind of speaker: its name, what may follow it, the argument its bare
// name stands for, its operations (none for auto, which opens one of the
// others), and whether it is opened at the start of the run or only when the
// alarm first sounds (so a run that never sounds it costs nothing, and a
// sound card is tried only on a machine without a PC speaker).
struct speaker_entry {
    const char* name;
    speaker_kind kind;
    argument_rule rule;
    const char* default_argument;
    const speaker_operations* operations;
    bool at_first_tone;
};

const speaker_entry speakers[] = {
    {"auto", SPEAKER_AUTO, NO_ARGUMENT, nullptr, nullptr, true},
    {"pcspkr", SPEAKER_PCSPKR, OPTIONAL_ARGUMENT, DEFAULT_PCSPKR, &pcspkr_speaker, false},
    {"console", SPEAKER_CONSOLE, NO_ARGUMENT, nullptr, &console_speaker, false},
    {"alsa", SPEAKER_ALSA, OPTIONAL_ARGUMENT, "default", &alsa_speaker, true},
    {"none", SPEAKER_NONE, NO_ARGUMENT, nullptr, &silent_speaker, false},
    {"wav", SPEAKER_WAV, NEEDS_ARGUMENT, nullptr, &wav_speaker, false},
};

// What auto tries, in order, each as its bare name.
const speaker_kind auto_order[] = {SPEAKER_PCSPKR, SPEAKER_CONSOLE, SPEAKER_ALSA};

// nullptr for SPEAKER_UNKNOWN.
const speaker_entry* entry_for(speaker_kind kind) {
    for (const speaker_entry& entry : speakers) {
        if (entry.kind == kind) return &entry;
    }
    return nullptr;
}

const speaker_operations* speaker = &silent_speaker;
speaker_choice waiting_choice = {SPEAKER_NONE, nullptr};  // opened at the first tone
bool sounding = false;
int16_t sounding_hz = 0;

// Opens the choice; silence when it cannot be had.
const speaker_operations* open_choice(speaker_choice choice) {
    if (choice.kind == SPEAKER_AUTO) {
        for (speaker_kind kind : auto_order) {
            const speaker_operations* opened = open_choice({kind, entry_for(kind)->default_argument});
            if (opened != &silent_speaker) return opened;
        }
        return &silent_speaker;
    }
    const speaker_entry* entry = entry_for(choice.kind);
    if (entry == nullptr || !entry->operations->open(choice.argument)) return &silent_speaker;
    return entry->operations;
}

// The caller's line is never a speaker: a path that leads to standard input,
// output or error is refused.
// PARLIX_SPEAKER, or nullptr when it is unset or empty.
const char* speaker_setting() {
    const char* value = getenv("PARLIX_SPEAKER");
    return value == nullptr || *value == '\0' ? nullptr : value;
}

bool is_callers_line(const struct stat& info) {
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat line;
        if (fstat(fd, &line) == 0 && line.st_dev == info.st_dev && line.st_ino == info.st_ino) return true;
    }
    return false;
}

}  // namespace

speaker_choice pick_speaker() {
    const char* value = speaker_setting();
    if (value == nullptr) return {SPEAKER_AUTO, nullptr};
    for (const speaker_entry& known : speakers) {
        size_t length = strlen(known.name);
        if (strncmp(value, known.name, length) != 0) continue;
        const char* rest = value + length;
        if (*rest == '\0' && known.rule != NEEDS_ARGUMENT) return {known.kind, known.default_argument};
        if (*rest == ':' && known.rule != NO_ARGUMENT) return {known.kind, rest + 1};
    }
    return {SPEAKER_UNKNOWN, nullptr};
}

int open_speaker_path(const char* path, int flags, bool (*wanted)(int fd, const struct stat& info)) {
    // A file it creates (a recording) is its owner's alone.
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || is_callers_line(info) || !wanted(fd, info) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void speaker_start() {
    speaker_choice choice = pick_speaker();
    const speaker_entry* entry = entry_for(choice.kind);
    if (entry != nullptr && entry->at_first_tone) {
        waiting_choice = choice;
    } else {
        speaker = open_choice(choice);
    }
}

void speaker_stop() {
    speaker->stop(sounding);
    sounding = false;
    speaker = &silent_speaker;
    waiting_choice.kind = SPEAKER_NONE;
}

void speaker_pausing() {
    if (speaker->pause == nullptr) return;
    critical_section guard;
    speaker->pause();
}

void tone_on(int16_t hertz) {
    if (hertz <= TONE_FLOOR_HZ) return;
    critical_section guard;
    if (sounding && hertz == sounding_hz) return;
    if (waiting_choice.kind != SPEAKER_NONE) {
        speaker_choice choice = waiting_choice;
        waiting_choice.kind = SPEAKER_NONE;
        speaker = open_choice(choice);
    }
    speaker->tone(hertz);
    sounding = true;
    sounding_hz = hertz;
}

void tone_off() {
    critical_section guard;
    speaker->off(sounding);
    sounding = false;
}

// ---- What --check finds -----------------------------------------------------

namespace {

// Why the PC speaker's device would not open as a run opens it, or nullptr
// when it does (it is closed again before anything is sent).
const char* pcspkr_trouble(const char* device) {
    // The tests of open_speaker_path, one at a time, to tell which fails.
    int fd = open(device, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return "is missing";
        if (errno == EACCES || errno == EPERM) return "may not be written by this user";
        return errno == ENXIO ? "is not a character device" : "does not open";
    }
    struct stat info;
    const char* trouble = nullptr;
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        trouble = "is not a character device";
    } else if (!is_event_device(fd, info)) {
        trouble = "is not an input event device";
    } else if (is_callers_line(info)) {
        trouble = "is the caller's line";
    }
    close(fd);
    return trouble;
}

bool console_sounds() {
    if (!console_open(nullptr)) return false;
    close(console_fd);
    console_fd = -1;
    return true;
}

// Whether ALSA's device opens as at a run's first tone, within the same
// bound; the stream is stopped before any tone.
bool alsa_opens(const char* device) {
    if (!alsa_speaker.open(device)) return false;
    alsa_speaker.stop(false);
    return true;
}

bool alsa_library_present() {
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

const char* alsa_trouble(const char* device) {
    if (*device == '\0') return "\"alsa:\" names no device";
    if (!alsa_library_present()) return "libasound.so.2 is not installed";
    return alsa_opens(device) ? nullptr : "does not open (or not within a second)";
}

// Why a recording could not be made at `path`, found without opening it
// for writing; nullptr when it could.
const char* wav_trouble(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode) && is_callers_line(info)) return "is the caller's line";
    // An existing file is emptied only as unshared_file_trouble lets it.
    const char* trouble = lstat(path, &info) == 0 ? unshared_file_trouble(info) : nullptr;
    if (trouble != nullptr) return trouble;
    switch (path_trouble(path, FILE_APPEND)) {
    case PATH_USABLE:
        return nullptr;
    case PATH_FOLDER_MISSING:
        return "cannot be created: its folder is missing";
    case PATH_NOT_FOLDER:
        return "cannot be created: a part of its path is not a folder";
    case PATH_NO_PERMISSION:
        return "may not be written by this user";
    case PATH_NO_NAME:
        return "is no file: the path is empty";
    case PATH_TOO_LONG:
        return "has a path that is too long";
    default:
        return "is not a regular file";
    }
}

}  // namespace

int probe_speaker(char* text, size_t capacity) {
    const speaker_choice choice = pick_speaker();
    const char* argument = choice.argument;
    const char* trouble = nullptr;
    switch (choice.kind) {
    case SPEAKER_AUTO: {
        // In the order a run tries them at its first tone.
        trouble = pcspkr_trouble(DEFAULT_PCSPKR);
        const char* alsa = nullptr;
        if (trouble == nullptr) {
            snprintf(text, capacity, "the PC speaker through %s (auto)", DEFAULT_PCSPKR);
        } else if (console_sounds()) {
            snprintf(text, capacity, "the virtual console's speaker (auto: %s %s)", DEFAULT_PCSPKR, trouble);
        } else if ((alsa = alsa_trouble("default")) == nullptr) {
            snprintf(text, capacity,
                     "the sound card through ALSA's default device (auto: %s %s and this is no virtual console)",
                     DEFAULT_PCSPKR, trouble);
        } else {
            snprintf(text, capacity,
                     "silent: %s %s, this is no virtual console that takes tones, and ALSA's default device: %s "
                     "(auto)",
                     DEFAULT_PCSPKR, trouble, alsa);
        }
        break;
    }
    case SPEAKER_PCSPKR:
        trouble = pcspkr_trouble(argument);
        if (trouble == nullptr) {
            snprintf(text, capacity, "the PC speaker through %s", argument);
        } else {
            snprintf(text, capacity, "silent: %s %s", argument, trouble);
        }
        break;
    case SPEAKER_CONSOLE:
        snprintf(text, capacity,
                 console_sounds() ? "the virtual console's speaker"
                                  : "silent: this is no virtual console that takes tones");
        break;
    case SPEAKER_ALSA:
        trouble = alsa_trouble(argument);
        if (trouble == nullptr) {
            snprintf(text, capacity, "the sound card through ALSA's device %s", argument);
        } else if (*argument == '\0' || !alsa_library_present()) {
            snprintf(text, capacity, "silent: %s", trouble);
        } else {
            snprintf(text, capacity, "silent: ALSA's device %s %s", argument, trouble);
        }
        break;
    case SPEAKER_NONE:
        snprintf(text, capacity, "silent (PARLIX_SPEAKER=none)");
        break;
    case SPEAKER_WAV: {
        char shown[PATH_MAX];
        trouble = wav_trouble(argument);
        if (*argument != '\0' && full_path(argument, shown, sizeof shown) == 0) argument = shown;
        if (trouble == nullptr) {
            snprintf(text, capacity, "none; the alarm is recorded to %s", argument);
        } else {
            snprintf(text, capacity, "silent: the recording %s %s", argument, trouble);
        }
        break;
    }
    case SPEAKER_UNKNOWN: {
        int used = snprintf(text, capacity, "silent: PARLIX_SPEAKER=%s is not a speaker this door knows; it takes",
                            speaker_setting());
        const char* between = " ";
        for (const speaker_entry& entry : speakers) {
            if (used < 0 || size_t(used) >= capacity) break;
            const char* form = entry.rule == NO_ARGUMENT         ? ""
                               : entry.rule == OPTIONAL_ARGUMENT ? "[:DEVICE]"
                                                                 : ":FILE";
            used += snprintf(text + used, capacity - size_t(used), "%s%s%s", between, entry.name, form);
            between = ", ";
        }
        return -1;
    }
    }
    return 0;
}
