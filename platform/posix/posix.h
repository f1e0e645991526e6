// What the files of the Linux platform share with each other (not with the
// core, which sees only platform.h): the speaker's start and stop, and the
// guard that keeps a signal from ending the program halfway through an update
// of state that the ending itself has to use.
#ifndef PARLIX_POSIX_H
#define PARLIX_POSIX_H

#include <cstddef>
#include <cstdint>

// Nanoseconds on the monotonic clock, which no change of the date moves.
int64_t monotonic_ns();

// Picks the speaker from PARLIX_SPEAKER; never fails (the worst is silence).
void speaker_start();

// Silences the speaker and completes a WAV recording. Runs on every way out,
// from a signal handler too, so it uses only async-signal-safe calls.
void speaker_stop();

// The sound card through ALSA (posix_alsa.cpp). alsa_open starts the stream
// on DEVICE, silent, and says whether it plays; alsa_pitch sets the square
// wave's pitch in Hz from this moment on (0 is silence); alsa_stop silences
// it, drops what is queued and closes the device, waiting for that at most a
// tenth of a second. alsa_pitch and alsa_stop are async-signal-safe.
bool alsa_open(const char* device);
void alsa_pitch(double hertz);
void alsa_stop();

// While a critical section is open, a signal that ends or stops the door is
// held back and acted on when the outermost one closes. Sections nest.
void enter_critical();
void leave_critical();

struct critical_section {
    critical_section() { enter_critical(); }
    ~critical_section() { leave_critical(); }
    critical_section(const critical_section&) = delete;
    critical_section& operator=(const critical_section&) = delete;
};

// ---- For --check (posix_check.cpp) ---------------------------------------
// What PARLIX_SPEAKER would pick, in words, found without opening anything
// that could wait or sound. Returns 0 when the value is understood (the
// speaker may still be silent), -1 when it is not.
int describe_speaker(char* text, size_t capacity);

// The file the notifier PARLIX_NOTIFY names would be started from (a path,
// or a bare name looked up in PATH): 0 and its path, or -1 when there is no
// executable file to start.
int find_notifier(const char* program, char* path, size_t capacity);

// True when the command line asks for --check, --help or --version (before
// any "--"): a run for the sysop at a shell rather than for a caller.
bool for_the_shell(int argument_count, char** arguments);

#endif
