// The WAV recorder (PARLIX_SPEAKER=wav:FILE): what the speaker would play,
// as a 16-bit mono 44.1 kHz square wave, timed by the monotonic clock from
// the first tone or pause on. For listening to the alarm, and for its tests.

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int WAV_RATE = 44100;
const int16_t WAV_LEVEL = 8000;
const size_t WAV_HEADER = 44;

int wav_fd = -1;
bool wav_started = false;
int64_t wav_origin_ns = 0;
uint64_t wav_samples = 0;  // written or waiting in wav_buffer
double wav_pitch = 0;      // Hz while sounding, 0 while off
double wav_phase = 0;      // 0..1 of a period, kept across pitch changes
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
    put_le(header + 16, 16, 4);  // size of the format block
    put_le(header + 20, 1, 2);   // PCM
    put_le(header + 22, 1, 2);   // mono
    put_le(header + 24, WAV_RATE, 4);
    put_le(header + 28, WAV_RATE * 2, 4);  // bytes per second
    put_le(header + 32, 2, 2);             // bytes per sample frame
    put_le(header + 34, 16, 2);            // bits per sample
    memcpy(header + 36, "data", 4);
    put_le(header + 40, uint32_t(data), 4);
    ssize_t ignored = pwrite(wav_fd, header, sizeof header, 0);
    (void)ignored;
}

void wav_flush() {
    size_t done = 0;
    while (done < wav_fill) {
        ssize_t written = write(wav_fd, wav_buffer + done, wav_fill - done);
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

// A recording goes only into a regular file, new or existing; an existing
// one only as unshared_file_trouble lets it, as PARLIX_NOTIFY_LOG.
bool is_regular_file(int, const struct stat& info) { return S_ISREG(info.st_mode); }
bool is_own_single_file(int, const struct stat& info) { return unshared_file_trouble(info) == nullptr; }

bool wav_open(const char* path) {
    // The recording's folder may be one that others can write (/tmp): a
    // symbolic link planted there under its name would have the recording
    // empty whatever file it leads to. So a new file is made with an
    // exclusive create, which never follows a link, readable by its owner
    // only; an existing one is opened without following a link and emptied
    // only once it is known to be a file of the door's own.
    errno = 0;
    wav_fd = open_speaker_path(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, is_regular_file);
    if (wav_fd < 0 && errno == EEXIST) wav_fd = open_speaker_path(path, O_WRONLY | O_NOFOLLOW, is_own_single_file);
    if (wav_fd < 0) return false;
    if (ftruncate(wav_fd, 0) != 0) {
        close(wav_fd);
        wav_fd = -1;
        return false;
    }
    // The header goes in with pwrite, which leaves the offset at 0: the
    // samples start after it.
    wav_write_header();
    lseek(wav_fd, WAV_HEADER, SEEK_SET);
    return true;
}

void wav_tone(int16_t hertz) {
    wav_catch_up();
    wav_pitch = timer_pitch(hertz);
}

void wav_off(bool) {
    wav_catch_up();
    wav_pitch = 0;
}

void wav_stop(bool sounding) {
    wav_off(sounding);
    wav_flush();
    close(wav_fd);
    wav_fd = -1;
}

// The recording's clock starts at the first tone or pause.
void wav_pause() {
    if (!wav_started) wav_catch_up();
}

}  // namespace

const speaker_operations wav_speaker = {wav_open, wav_tone, wav_off, wav_stop, wav_pause};
