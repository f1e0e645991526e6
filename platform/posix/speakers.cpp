// The speaker and the alarm's pacing on Linux.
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
//                       unless DEVICE is given (posix_alsa.cpp), opened at
//                       the first tone
//   none                silence
//   wav:FILE            never chosen by auto: records what the speaker would
//                       play, a 16-bit mono 44.1 kHz square wave, timed by the
//                       monotonic clock from the first tone or pause on
// A speaker that cannot be had is silence, never a failed run.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const long PIT_HZ = 1193181;  // the PC timer's input clock
const char DEFAULT_PCSPKR[] = "/dev/input/by-path/platform-pcspkr-event-spkr";

enum speaker_kind { SPEAKER_NONE, SPEAKER_PCSPKR, SPEAKER_CONSOLE, SPEAKER_WAV, SPEAKER_AUTO,
                    SPEAKER_ALSA };

speaker_kind speaker = SPEAKER_NONE;
int speaker_fd = -1;
bool sounding = false;
int16_t sounding_hz = 0;

// ---- pcspkr ----------------------------------------------------------------

void pcspkr_tone(int hz) {
    struct input_event event;
    memset(&event, 0, sizeof event);
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;  // the driver divides the timer clock by it; 0 is silence
    ssize_t ignored = write(speaker_fd, &event, sizeof event);
    (void)ignored;
}

// The caller's line is never a speaker: a path that leads to standard input,
// output or error is refused.
bool is_callers_line(const struct stat& info) {
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat line;
        if (fstat(fd, &line) == 0 && line.st_dev == info.st_dev && line.st_ino == info.st_ino) return true;
    }
    return false;
}

// Opens a speaker's path without waiting (a FIFO or a device that would wait
// in open() is no speaker) and makes the descriptor blocking again. -1 for
// the caller's line or when `wanted` refuses what the path leads to.
int open_speaker_path(const char* path, int flags, bool (*wanted)(int fd, const struct stat& info)) {
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || is_callers_line(info) || !wanted(fd, info) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Only an input event device is sent input events.
bool is_event_device(int fd, const struct stat& info) {
    int version = 0;
    return S_ISCHR(info.st_mode) && ioctl(fd, EVIOCGVERSION, &version) == 0;
}

bool open_pcspkr(const char* device) {
    speaker_fd = open_speaker_path(device, O_WRONLY, is_event_device);
    if (speaker_fd < 0) return false;
    speaker = SPEAKER_PCSPKR;
    return true;
}

// ---- console ---------------------------------------------------------------

bool open_console() {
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
    speaker_fd = fd;
    speaker = SPEAKER_CONSOLE;
    return true;
}

// ---- wav -------------------------------------------------------------------

const int WAV_RATE = 44100;
const int16_t WAV_LEVEL = 8000;
const size_t WAV_HEADER = 44;

bool wav_started = false;
int64_t wav_origin_ns = 0;
uint64_t wav_samples = 0;   // written or waiting in wav_buffer
double wav_pitch = 0;       // Hz while sounding, 0 while off
double wav_phase = 0;       // 0..1 of a period, kept across pitch changes
unsigned char wav_buffer[8192];
size_t wav_fill = 0;

void put_le(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

// The two sizes are brought up to date at every flush, so even a recording
// cut short by SIGKILL is a valid file up to its last flush.
void wav_write_header() {
    uint64_t data = wav_samples * 2;
    if (data > 0xFFFFFFFFu - WAV_HEADER) data = 0xFFFFFFFFu - WAV_HEADER;
    unsigned char header[WAV_HEADER];
    memcpy(header, "RIFF", 4);
    put_le(header + 4, uint32_t(WAV_HEADER - 8 + data), 4);
    memcpy(header + 8, "WAVEfmt ", 8);
    put_le(header + 16, 16, 4);           // size of the format block
    put_le(header + 20, 1, 2);            // PCM
    put_le(header + 22, 1, 2);            // mono
    put_le(header + 24, WAV_RATE, 4);
    put_le(header + 28, WAV_RATE * 2, 4);  // bytes per second
    put_le(header + 32, 2, 2);            // bytes per sample frame
    put_le(header + 34, 16, 2);           // bits per sample
    memcpy(header + 36, "data", 4);
    put_le(header + 40, uint32_t(data), 4);
    ssize_t ignored = pwrite(speaker_fd, header, sizeof header, 0);
    (void)ignored;
}

void wav_flush() {
    size_t done = 0;
    while (done < wav_fill) {
        ssize_t written = write(speaker_fd, wav_buffer + done, wav_fill - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;  // a full disk loses sound, not the run
        done += size_t(written);
    }
    wav_fill = 0;
    wav_write_header();
}

// Writes the sound of the current state from the last event up to now.
void wav_catch_up() {
    int64_t now = monotonic_ns();
    if (!wav_started) {
        wav_started = true;
        wav_origin_ns = now;
        return;
    }
    int64_t elapsed = now - wav_origin_ns;
    uint64_t target = uint64_t(elapsed / 1000000000) * WAV_RATE +
                      uint64_t(elapsed % 1000000000) * WAV_RATE / 1000000000;
    double step = wav_pitch / WAV_RATE;
    while (wav_samples < target) {
        int16_t sample = 0;
        if (wav_pitch > 0) {
            sample = wav_phase < 0.5 ? WAV_LEVEL : int16_t(-WAV_LEVEL);
            wav_phase += step;
            if (wav_phase >= 1) wav_phase -= 1;
        }
        put_le(wav_buffer + wav_fill, uint16_t(sample), 2);
        wav_fill += 2;
        ++wav_samples;
        if (wav_fill == sizeof wav_buffer) wav_flush();
    }
}

// A recording goes only into a regular file, new or existing.
bool is_regular_file(int, const struct stat& info) {
    return S_ISREG(info.st_mode);
}

bool open_wav(const char* path) {
    // Emptied only once it is known to be a file of its own.
    speaker_fd = open_speaker_path(path, O_WRONLY | O_CREAT, is_regular_file);
    if (speaker_fd < 0) return false;
    if (ftruncate(speaker_fd, 0) != 0) {
        close(speaker_fd);
        speaker_fd = -1;
        return false;
    }
    speaker = SPEAKER_WAV;
    // The header goes in with pwrite, which leaves the offset at 0: the
    // samples start after it.
    wav_write_header();
    lseek(speaker_fd, WAV_HEADER, SEEK_SET);
    return true;
}

// ---- alsa ------------------------------------------------------------------

const char* alsa_device = "default";
bool alsa_started = false;

// auto and alsa open nothing until the alarm first sounds, so a run that never
// sounds it costs nothing, and a sound card is tried only on a machine
// without a PC speaker.
void choose_at_first_tone() {
    if (speaker == SPEAKER_AUTO) {
        speaker = SPEAKER_NONE;
        if (!open_pcspkr(DEFAULT_PCSPKR) && !open_console()) speaker = SPEAKER_ALSA;
    }
    if (speaker == SPEAKER_ALSA && !alsa_started) {
        alsa_started = true;
        if (!alsa_open(alsa_device)) speaker = SPEAKER_NONE;
    }
}

// ---- Pacing ----------------------------------------------------------------

// A pause that starts this late after the previous one's deadline is not
// part of the same run of steps, and starts afresh from now.
const int64_t PACE_RESTART_NS = 100 * 1000000;
bool paced = false;
struct timespec pace_deadline;

}  // namespace

void speaker_start() {
    const char* choice = getenv("PARLIX_SPEAKER");
    if (choice == nullptr || *choice == '\0' || strcmp(choice, "auto") == 0) {
        speaker = SPEAKER_AUTO;
    } else if (strcmp(choice, "pcspkr") == 0) {
        open_pcspkr(DEFAULT_PCSPKR);
    } else if (strncmp(choice, "pcspkr:", 7) == 0) {
        open_pcspkr(choice + 7);
    } else if (strcmp(choice, "console") == 0) {
        open_console();
    } else if (strcmp(choice, "alsa") == 0) {
        speaker = SPEAKER_ALSA;
    } else if (strncmp(choice, "alsa:", 5) == 0) {
        speaker = SPEAKER_ALSA;
        alsa_device = choice + 5;
    } else if (strncmp(choice, "wav:", 4) == 0) {
        open_wav(choice + 4);
    }
    // "none", and anything unknown, stays silent.
}

void speaker_stop() {
    switch (speaker) {
    case SPEAKER_PCSPKR:
        if (sounding) pcspkr_tone(0);
        break;
    case SPEAKER_CONSOLE:
        ioctl(speaker_fd, KIOCSOUND, 0);
        break;
    case SPEAKER_WAV:
        wav_catch_up();
        wav_pitch = 0;
        wav_flush();
        break;
    case SPEAKER_ALSA:
        alsa_stop();
        break;
    case SPEAKER_NONE:
    case SPEAKER_AUTO:
        break;
    }
    sounding = false;
    if (speaker_fd >= 0) close(speaker_fd);
    speaker_fd = -1;
    speaker = SPEAKER_NONE;
}

void tone_on(int16_t hertz) {
    if (hertz <= 18) return;
    critical_section guard;
    if (sounding && hertz == sounding_hz) return;
    choose_at_first_tone();
    switch (speaker) {
    case SPEAKER_PCSPKR:
        pcspkr_tone(hertz);
        break;
    case SPEAKER_CONSOLE:
        ioctl(speaker_fd, KIOCSOUND, PIT_HZ / hertz);
        break;
    case SPEAKER_WAV:
        wav_catch_up();
        wav_pitch = double(PIT_HZ) / double(PIT_HZ / hertz);
        break;
    case SPEAKER_ALSA:
        alsa_pitch(double(PIT_HZ) / double(PIT_HZ / hertz));
        break;
    case SPEAKER_NONE:
    case SPEAKER_AUTO:
        break;
    }
    sounding = true;
    sounding_hz = hertz;
}

void tone_off() {
    critical_section guard;
    switch (speaker) {
    case SPEAKER_PCSPKR:
        if (sounding) pcspkr_tone(0);
        break;
    case SPEAKER_CONSOLE:
        if (sounding) ioctl(speaker_fd, KIOCSOUND, 0);
        break;
    case SPEAKER_WAV:
        wav_catch_up();
        wav_pitch = 0;
        break;
    case SPEAKER_ALSA:
        if (sounding) alsa_pitch(0);
        break;
    case SPEAKER_NONE:
    case SPEAKER_AUTO:
        break;
    }
    sounding = false;
}

void pause_ms(int16_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    if (speaker == SPEAKER_WAV) {
        critical_section guard;
        if (!wav_started) wav_catch_up();  // the recording's clock starts here
    }
    // Each pause ends a fixed time after the previous one ended, not after it
    // was asked for, so the writes and key tests between steps do not add up.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t late = (int64_t(now.tv_sec) - pace_deadline.tv_sec) * 1000000000 +
                   (now.tv_nsec - pace_deadline.tv_nsec);
    if (!paced || late > PACE_RESTART_NS) pace_deadline = now;
    paced = true;
    pace_deadline.tv_nsec += long(milliseconds % 1000) * 1000000;
    pace_deadline.tv_sec += milliseconds / 1000;
    if (pace_deadline.tv_nsec >= 1000000000) {
        pace_deadline.tv_nsec -= 1000000000;
        pace_deadline.tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &pace_deadline, nullptr) == EINTR) {
    }
}

// ---- For --check -------------------------------------------------------------

#include <climits>
#include <cstdio>

#include <dlfcn.h>

#include <sys/stat.h>

namespace {

// Why a speaker device would not sound, or nullptr when it looks usable.
// Only stat and access: opening a device or a FIFO could wait.
const char* device_trouble(const char* device) {
    struct stat info;
    if (stat(device, &info) != 0) return "is missing";
    if (!S_ISCHR(info.st_mode)) return "is not a character device";
    if (faccessat(AT_FDCWD, device, W_OK, AT_EACCESS) != 0) return "may not be written by this user";
    return nullptr;
}

bool console_usable() {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char keyboard_type;
    bool usable = ioctl(fd, KDGKBTYPE, &keyboard_type) == 0;
    close(fd);
    return usable;
}

const char* wav_trouble(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) {
        if (!S_ISREG(info.st_mode)) return "is not a regular file";
        return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? nullptr : "may not be written";
    }
    char folder[PATH_MAX];
    const char* slash = strrchr(path, '/');
    size_t length = slash == nullptr ? 0 : size_t(slash - path) + 1;
    if (length >= sizeof folder) return "cannot be created";
    if (length == 0) {
        strcpy(folder, ".");
    } else {
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? nullptr : "cannot be created";
}

}  // namespace

// Whether ALSA's library can be loaded; the device itself is not opened,
// since that may wait on a sound server.
bool alsa_library_present() {
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

int describe_speaker(char* text, size_t capacity) {
    const char* choice = getenv("PARLIX_SPEAKER");
    const char* trouble = nullptr;
    if (choice == nullptr || *choice == '\0' || strcmp(choice, "auto") == 0) {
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
    } else if (strcmp(choice, "pcspkr") == 0 || strncmp(choice, "pcspkr:", 7) == 0) {
        const char* device = choice[6] == ':' ? choice + 7 : DEFAULT_PCSPKR;
        trouble = device_trouble(device);
        if (trouble == nullptr) {
            snprintf(text, capacity, "the PC speaker through %s", device);
        } else {
            snprintf(text, capacity, "silent: %s %s", device, trouble);
        }
    } else if (strcmp(choice, "console") == 0) {
        snprintf(text, capacity, console_usable() ? "the virtual console's speaker"
                                                  : "silent: this is no virtual console that takes tones");
    } else if (strcmp(choice, "alsa") == 0 || strncmp(choice, "alsa:", 5) == 0) {
        const char* device = choice[4] == ':' ? choice + 5 : "default";
        if (alsa_library_present()) {
            snprintf(text, capacity, "the sound card through ALSA's device %s; silent if it does not open", device);
        } else {
            snprintf(text, capacity, "silent: libasound.so.2 is not installed, so ALSA's device %s cannot sound",
                     device);
        }
    } else if (strcmp(choice, "none") == 0) {
        snprintf(text, capacity, "silent (PARLIX_SPEAKER=none)");
    } else if (strncmp(choice, "wav:", 4) == 0) {
        trouble = wav_trouble(choice + 4);
        if (trouble == nullptr) {
            snprintf(text, capacity, "none; the alarm is recorded to %s", choice + 4);
        } else {
            snprintf(text, capacity, "silent: the recording %s %s", choice + 4, trouble);
        }
    } else {
        snprintf(text, capacity, "silent: PARLIX_SPEAKER=%s is not a speaker this door knows", choice);
        return -1;
    }
    return 0;
}
