// The seam between the pager and the machine it runs on.
// Everything the core does to the outside world -- the caller's line, files,
// the clock, the keyboard and the speaker -- goes through these calls. Each
// target links exactly one implementation: posix.cpp for Linux hosts, dos.cpp
// for PARLIX.COM, and the scripted platform under tests/.
#ifndef PARLIX_PLATFORM_H
#define PARLIX_PLATFORM_H

#include <cstddef>
#include <cstdint>

// ---- The caller's line (standard output) ----------------------------------
// Raw bytes, sent as they are; the LF -> CR LF rule is the core's (terminal/).
// A character device (terminal, pipe, socket) gets every write at once; a
// regular file is filled in 512-byte blocks, flushed when a block is full and
// when the program ends. A write that fails because the line is gone ends the
// program as a hang-up does: speaker off, terminal restored, status 0.
void out_write(const char* bytes, size_t count);

// ---- Keys (standard input) ------------------------------------------------
// Waits for one key and returns it as 0..255, without echo. Returns
// KEY_HANGUP when the caller is gone: end of input, a read error, or no key
// within the idle limit. The core ends the run when it sees it.
const int16_t KEY_HANGUP = -1;
int16_t read_key();

// Non-zero when read_key would return at once (a key is ready, or the input
// has ended so that read_key reports the hang-up). Never takes the key.
int16_t key_waiting();

// ---- The speaker ----------------------------------------------------------
// tone_on sounds the speaker at 1193181 / (1193181 / hertz) Hz; when it is
// already sounding only the pitch changes. 18 Hz or less is ignored.
void tone_on(int16_t hertz);
void tone_off();

// Waits about that many milliseconds. Consecutive pauses are paced against
// each other, so the time spent between them does not add up.
void pause_ms(int16_t milliseconds);

// ---- The local screen and the clock ---------------------------------------
// Blanks the machine's own text screen; writes nothing to the caller's line.
void clear_local_screen();

// The local time of day: hour 0..23, minute 0..59.
void time_of_day(int16_t* hour, int16_t* minute);

// ---- Files (bytes only: text mode is the core's) -------------------------
const int16_t FILE_READ = 0;    // existing file, for reading
const int16_t FILE_WRITE = 1;   // created, or emptied if present
const int16_t FILE_APPEND = 2;  // created when missing; every write lands at the end

// Returns a handle of 0 or more, or -1.
int16_t file_open(const char* path, int16_t mode);
// Return the number of bytes moved (0 at the end of a file), or -1.
int16_t file_read(int16_t handle, char* buffer, uint16_t count);
int16_t file_write(int16_t handle, const char* bytes, uint16_t count);
// Pushes what was written down to the disk. 0, or -1.
int16_t file_sync(int16_t handle);
// 0, or -1 when something written could not be stored.
int16_t file_close(int16_t handle);

// 0 only when the path surely names nothing; 1 when it exists or when that
// cannot be told (so that a file that is merely unreadable is never taken
// for a missing one).
int16_t file_exists(const char* path);

// Creates a new, uniquely named file for writing in the directory that
// `path` begins with (a prefix that ends in a separator, or empty for the
// current directory), appends its name to `path` and returns its handle,
// or -1. `capacity` is the size of the buffer behind `path`.
int16_t file_open_temp(char* path, size_t capacity);

// Puts `from` in place of `to` (replacing it) and removes `from`. 0, or -1,
// in which case `to` is as it was.
int16_t file_replace(const char* from, const char* to);
// 0, or -1.
int16_t file_remove(const char* path);

// ---- Beyond the speaker ---------------------------------------------------
// Tells the sysop of a page by any other means the host offers; returns at
// once and never affects the caller's line. May do nothing. `node` may be
// empty (or null) when the page names no node.
void notify_page(const char* alias, const char* real_name, const char* reason, const char* node);

// ---- The end of the program -----------------------------------------------
// Flushes the caller's line, silences the speaker, gives the terminal back
// and hands the low 8 bits of `status` to the host.
[[noreturn]] void exit_program(int16_t status);

// ---- Program start --------------------------------------------------------
// Each platform's entry point calls this with the command line split into
// arguments (arguments[0] is the program's name). Defined by the core; it
// never returns.
[[noreturn]] void run_request(int argument_count, char** arguments);

#endif
