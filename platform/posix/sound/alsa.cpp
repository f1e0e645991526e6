// The alarm on a sound card, through ALSA's own library.
//
// libasound.so.2 is loaded with dlopen only when this speaker is first
// sounded, so the door neither needs the library to run nor pays for it on a
// run that never sounds; a library or a device that cannot be had is silence.
// The few functions used are declared here from ALSA's public interface, so
// no development package is needed to build the door.
//
// A writer thread owns the device. It wakes every WAKE_NS on the monotonic
// clock and writes the square wave of the time since its last wake, so the
// stream advances at the pace of the clock whatever the device does: a card
// that plays in real time and a plugin that swallows samples at once (null,
// file) get the same timeline. The device is kept a lead of 12 ms ahead of
// what it plays: that is the latency, and what rides out a late wake. A
// device that runs dry all the same (a sound server that takes its samples in
// bigger bites) gets a longer lead, up to 18 ms.
//
// The main thread never touches the device after it is open. A pitch change
// goes into a ring of changes, each the new pitch and the time it was asked
// for, and the writer places each at its time in the stream, not at its own
// next wake, so every step of the alarm keeps its length to the sample; a
// writer held up for several steps (a busy machine, a disk that makes a
// write wait) still places each of them when it runs again, unless its device
// ran dry meanwhile and starts afresh. The ring's one producer is the door's
// tone calls, which run where no signal ends the door (a critical section).
// Stopping is an atomic store and a short bounded wait for the writer to drop
// what is queued and close the device; it is async-signal-safe, so the
// endings that run in a signal handler use it too. The writer blocks every
// signal, and so do the threads a plugin may start from it: signals reach
// only the main thread.

#include "platform/posix/posix.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

namespace {

// ---- ALSA's interface ------------------------------------------------------

struct snd_pcm;
typedef unsigned long snd_pcm_uframes_t;
typedef long snd_pcm_sframes_t;

const int SND_PCM_STREAM_PLAYBACK = 0;
const int SND_PCM_NONBLOCK = 1;
const int SND_PCM_ACCESS_RW_INTERLEAVED = 3;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const int SND_PCM_FORMAT_S16 = 3;  // SND_PCM_FORMAT_S16_BE
#else
const int SND_PCM_FORMAT_S16 = 2;  // SND_PCM_FORMAT_S16_LE
#endif

typedef void (*error_handler)(const char* file, int line, const char* function, int err, const char* format, ...);

struct alsa_library {
    int (*open)(snd_pcm** pcm, const char* name, int stream, int mode);
    int (*set_params)(snd_pcm* pcm, int format, int access, unsigned channels, unsigned rate, int soft_resample,
                      unsigned latency_us);
    snd_pcm_sframes_t (*writei)(snd_pcm* pcm, const void* buffer, snd_pcm_uframes_t frames);
    int (*start)(snd_pcm* pcm);
    int (*recover)(snd_pcm* pcm, int err, int silent);
    int (*drop)(snd_pcm* pcm);
    int (*close)(snd_pcm* pcm);
    int (*set_error_handler)(error_handler handler);
};

alsa_library alsa;

// ALSA reports its troubles on standard error, which may be the caller's
// line: they are dropped, the silence says enough.
void quiet_errors(const char*, int, const char*, int, const char*, ...) {}

template <typename function>
bool find(void* library, const char* name, function* where) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) return false;
    *where = reinterpret_cast<function>(symbol);
    return true;
}

bool load_library() {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    if (find(library, "snd_pcm_open", &alsa.open) && find(library, "snd_pcm_set_params", &alsa.set_params) &&
        find(library, "snd_pcm_writei", &alsa.writei) && find(library, "snd_pcm_start", &alsa.start) &&
        find(library, "snd_pcm_recover", &alsa.recover) && find(library, "snd_pcm_drop", &alsa.drop) &&
        find(library, "snd_pcm_close", &alsa.close) &&
        find(library, "snd_lib_error_set_handler", &alsa.set_error_handler)) {
        return true;
    }
    dlclose(library);
    return false;
}

// ---- The stream ------------------------------------------------------------

const unsigned RATE = 48000;                       // what nearly every card and sound server runs at
const unsigned LATENCY_US = 20000;                 // the buffer asked of the device
const int64_t WAKE_NS = 8 * 1000000;               // the writer's pace
const int64_t LEAD_FRAMES = RATE * 12 / 1000;      // the device's lead at first
const int64_t LEAD_STEP_FRAMES = RATE * 2 / 1000;  // and what each underrun adds to it
const int64_t MAX_LEAD_FRAMES = RATE * 18 / 1000;
const int16_t LEVEL = 8000;
const int64_t OPEN_WAIT_NS = 1000 * 1000000LL;  // a device slower to open than this is silence
const int64_t STOP_WAIT_NS = 100 * 1000000LL;   // and one slower to close is left to the exit

enum writer_state { WRITER_NONE, WRITER_OPENING, WRITER_PLAYING, WRITER_DONE };

std::atomic<int> state{WRITER_NONE};
std::atomic<bool> stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stored from signal handlers");
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

// The pitch changes not yet played: each a pitch and when it was asked for,
// the float's bits above, the monotonic clock in microseconds (modulo 2^32)
// below, in one word so the writer never sees a pitch with another change's
// time. `changes_made` counts them; change n is in slot n % CHANGE_SLOTS. A
// writer that finds more than half the ring unplayed (held up for over 32
// steps of the alarm, 0.64 s: its device has long run dry by then) takes up
// from the newest half, so the slots it reads are never being filled again.
const uint32_t CHANGE_SLOTS = 64;
std::atomic<uint64_t> change_ring[CHANGE_SLOTS];
std::atomic<uint32_t> changes_made{0};

sem_t wake_writer;  // posted by a stop, so the writer need not sleep out its wake

char device_name[256];
snd_pcm* pcm = nullptr;

uint64_t pack_change(float hertz, int64_t at_ns) {
    uint32_t bits;
    memcpy(&bits, &hertz, sizeof bits);
    return (uint64_t(bits) << 32) | uint32_t(at_ns / 1000);
}

float change_pitch(uint64_t change) {
    uint32_t bits = uint32_t(change >> 32);
    float hertz;
    memcpy(&hertz, &bits, sizeof hertz);
    return hertz;
}

// The time of a change that `now_ns` has passed, from its 32 bits of
// microseconds (good for changes less than an hour old).
int64_t change_time(uint64_t change, int64_t now_ns) {
    uint32_t age_us = uint32_t(now_ns / 1000) - uint32_t(change);
    return now_ns - int64_t(age_us) * 1000;
}

int64_t now_ns() { return monotonic_ns(); }

struct wave {
    double pitch = 0;  // Hz, 0 for silence
    double phase = 0;  // 0..1 of a period, kept across pitch changes
    int64_t lead = LEAD_FRAMES;
    int64_t base = 0;     // the moment frame `lead` of the stream stands for
    int64_t written = 0;  // frames of the stream so far
    int16_t block[1024];
};

const int16_t silence[MAX_LEAD_FRAMES] = {};

enum write_result { WRITE_OK, WRITE_RESTARTED, WRITE_FAILED };

// The lead's silence that starts the stream. False when the device has
// failed.
bool write_lead(const wave* w) {
    snd_pcm_sframes_t got = alsa.writei(pcm, silence, snd_pcm_uframes_t(w->lead));
    return got >= 0 || got == -EAGAIN;
}

// After an underrun (the writer woke too late, or the device wants more
// ahead) or a suspend, what was not played is let go: the stream starts again
// from now, ahead of the device by a longer lead of silence.
write_result restart(wave* w, int error) {
    if (alsa.recover(pcm, error, 1) < 0) return WRITE_FAILED;
    if (w->lead < MAX_LEAD_FRAMES) w->lead += LEAD_STEP_FRAMES;
    w->base = now_ns() - (w->written / RATE * 1000000000 + w->written % RATE * 1000000000 / RATE);
    w->written += w->lead;
    if (!write_lead(w)) return WRITE_FAILED;
    alsa.start(pcm);  // refused when the writes have started it already
    return WRITE_RESTARTED;
}

// Writes frames to the device, leaving out what it has no room for: the
// stream keeps to the clock rather than fall behind it.
write_result write_frames(wave* w, const int16_t* frames, int count) {
    int done = 0;
    while (done < count) {
        snd_pcm_sframes_t got = alsa.writei(pcm, frames + done, snd_pcm_uframes_t(count - done));
        if (got > 0) {
            done += int(got);
        } else if (got == 0 || got == -EAGAIN) {
            break;
        } else if (got == -EPIPE || got == -ESTRPIPE) {
            return restart(w, int(got));
        } else {
            return WRITE_FAILED;
        }
    }
    return WRITE_OK;
}

// Plays the wave at its pitch until frame `end` of the stream. False when
// the device has failed for good.
bool play_until(wave* w, int64_t end) {
    const int room = int(sizeof w->block / sizeof w->block[0]);
    double step = w->pitch / RATE;
    while (w->written < end) {
        int count = end - w->written < room ? int(end - w->written) : room;
        for (int i = 0; i < count; ++i) {
            int16_t sample = 0;
            if (w->pitch > 0) {
                sample = w->phase < 0.5 ? LEVEL : int16_t(-LEVEL);
                w->phase += step;
                if (w->phase >= 1) w->phase -= 1;
            }
            w->block[i] = sample;
        }
        w->written += count;
        write_result result = write_frames(w, w->block, count);
        if (result == WRITE_FAILED) return false;
        if (result == WRITE_RESTARTED) return true;  // `end` is of the old timeline
    }
    return true;
}

// The frame of the stream that stands for the moment `at_ns`.
int64_t frame_at(const wave* w, int64_t at_ns) {
    int64_t elapsed = at_ns - w->base;
    if (elapsed < 0) return w->lead;
    return w->lead + elapsed / 1000000000 * RATE + elapsed % 1000000000 * RATE / 1000000000;
}

// The writer's sleep, cut short by a stop.
void writer_sleep_until(int64_t at_ns) {
    struct timespec at = monotonic_timespec(at_ns);
    while (!stopping.load() && sem_clockwait(&wake_writer, CLOCK_MONOTONIC, &at) != 0 && errno == EINTR) {
    }
}

void sleep_ns(int64_t span) { sleep_until_ns(now_ns() + span); }

bool open_device() {
    if (!load_library()) return false;
    alsa.set_error_handler(quiet_errors);
    // Non-blocking, so a card that another program holds is refused at once
    // instead of waited for, and a write never waits for room.
    if (alsa.open(&pcm, device_name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm = nullptr;
        return false;
    }
    if (alsa.set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, RATE, 1, LATENCY_US) < 0) {
        alsa.close(pcm);
        pcm = nullptr;
        return false;
    }
    return true;
}

void close_device() {
    alsa.drop(pcm);  // what is queued is not played
    alsa.close(pcm);
    pcm = nullptr;
}

// The writer's stream, kept out of its stack (the block is large) and
// initialised before the program starts, so no first-use guard is needed.
wave writer_wave;

void* run_writer(void*) {
    if (!open_device()) {
        state.store(WRITER_DONE);
        return nullptr;
    }
    state.store(WRITER_PLAYING);

    wave& w = writer_wave;
    uint32_t taken = 0;  // changes played
    // The stream starts with the lead's silence; whatever the clock says from
    // now on is heard that much later. A change asked for before then lands
    // at the stream's start.
    w.written = w.lead;
    w.base = now_ns();
    bool healthy = write_lead(&w);
    alsa.start(pcm);  // refused when the writes have started it already
    int64_t wake = w.base;
    while (healthy && !stopping.load()) {
        wake += WAKE_NS;
        int64_t now = now_ns();
        if (wake < now - 10 * WAKE_NS) wake = now;  // after a stall, wakes start afresh
        writer_sleep_until(wake);
        if (stopping.load()) break;
        now = now_ns();
        uint32_t made = changes_made.load(std::memory_order_acquire);
        if (made - taken > CHANGE_SLOTS / 2) taken = made - CHANGE_SLOTS / 2;
        // Each change lands at its own moment in the stream, the wave at
        // its old pitch up to there.
        for (; healthy && taken != made; ++taken) {
            uint64_t change = change_ring[taken % CHANGE_SLOTS].load(std::memory_order_relaxed);
            healthy = play_until(&w, frame_at(&w, change_time(change, now)));
            w.pitch = change_pitch(change);
        }
        if (healthy) healthy = play_until(&w, frame_at(&w, now));
    }
    close_device();
    state.store(WRITER_DONE);
    return nullptr;
}

// The sound card as one of the door's speakers. alsa_open starts the stream
// on DEVICE, silent, and says whether it plays; alsa_pitch sets the square
// wave's pitch in Hz from this moment on (0 is silence); alsa_stop silences
// it, drops what is queued and closes the device, waiting for that at most a
// tenth of a second. alsa_stop is async-signal-safe.

bool alsa_open(const char* device) {
    if (state.load() != WRITER_NONE) return false;
    size_t length = strlen(device);
    if (length == 0 || length >= sizeof device_name) return false;  // "alsa:" names no device
    memcpy(device_name, device, length + 1);

    if (sem_init(&wake_writer, 0, 0) != 0) return false;
    state.store(WRITER_OPENING);
    // The writer and whatever threads a plugin starts from it inherit this
    // mask: every signal stays with the main thread and its handlers.
    if (start_quiet_thread(run_writer, nullptr, 0) != 0) {
        state.store(WRITER_DONE);
        return false;
    }
    int64_t give_up = now_ns() + OPEN_WAIT_NS;
    while (state.load() == WRITER_OPENING && now_ns() < give_up) sleep_ns(1000000);
    if (state.load() == WRITER_PLAYING) return true;
    stopping.store(true);  // a device still opening closes when it is done
    return false;
}

// Called inside the speakers' critical section, where no signal ends the
// door, so the ring has one producer that nothing interrupts.
void alsa_pitch(double hertz) {
    uint32_t made = changes_made.load(std::memory_order_relaxed);
    change_ring[made % CHANGE_SLOTS].store(pack_change(float(hertz), now_ns()), std::memory_order_relaxed);
    changes_made.store(made + 1, std::memory_order_release);
}

void alsa_stop() {
    stopping.store(true);
    if (state.load() == WRITER_NONE) return;
    sem_post(&wake_writer);
    int64_t give_up = now_ns() + STOP_WAIT_NS;
    while (state.load() != WRITER_DONE && now_ns() < give_up) sleep_ns(1000000);
}

void alsa_tone(int16_t hertz) { alsa_pitch(timer_pitch(hertz)); }

void alsa_off(bool sounding) {
    if (sounding) alsa_pitch(0);
}

void alsa_end(bool) { alsa_stop(); }

}  // namespace

const speaker_operations alsa_speaker = {alsa_open, alsa_tone, alsa_off, alsa_end, nullptr};
