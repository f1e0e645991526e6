// What the files of the Linux platform share with each other (not with the
// core, which sees only platform.h). The files stand in rooms, a folder to
// each job, and each file does one part of its room's job; none is named as
// a file of the core's.
//
// Here: starting and ending, and the shell
//   program.cpp        main, the one ending routine, signals, critical
//                      sections, threads
//   shell.cpp          what the door tells the sysop at a shell, the one
//                      escaping of text the door did not write, and the
//                      time its logs' lines begin with
//   limits.h           the numbers the core sizes buffers by (through
//                      platform.h)
// line/: the caller's line
//   caller_line.cpp    where the caller's line is (standard I/O or a socket)
//   telnet.cpp         telnet's commands taken out of the keys, 255 doubled
//   telnet_choice.cpp  whether the line carries telnet, and why
//   line_writer.cpp    the line's output, with the idle limit on every write
//   tty_mode.cpp       the caller's terminal in raw mode and back
//   key_reader.cpp     keys, within the idle limit
// clock/: time
//   clock.cpp          the monotonic clock and the time of day
//   pacing.cpp         pause_ms
// sound/: the alarm's speakers
//   speakers.cpp       the speakers: which one (PARLIX_SPEAKER), and tones
//                      through it
//   wav.cpp            the WAV recorder (PARLIX_SPEAKER=wav:FILE)
//   alsa.cpp           the sound card (PARLIX_SPEAKER=alsa)
// files/: files and folders
//   files.cpp          files and folders, and the sticky-folder link rule
//   trust.cpp          PARLIX.CFG: whether it may be trusted, its values
//   links.cpp          the one walk along a path's symbolic links, which
//                      both rules judge
//   accounts.cpp       the names of users and groups, from /etc/passwd
//                      and /etc/group
// notify/: the notifier (notify.h is what its files share)
//   notify_find.cpp    the file PARLIX_NOTIFY names (the one PATH search)
//                      and --check's finding on it
//   notify_start.cpp   starting it at a page, out of the door's reach
//   notify_watch.cpp   its watcher and PARLIX_NOTIFY_LOG
//   notify_check.cpp   --check --notify's test notice
// pages/: the sysop's answers and chats (page_record.h is what its files
// share)
//   page_record.cpp    a page's record and socket: their names, and reading
//                      a record
//   page_door.cpp      the record the door keeps while it pages, and the
//                      answers and chat requests it takes
//   page_list.cpp      the running pages as the sysop's commands find them,
//                      and --pages
//   page_reach.cpp     --answer and --chat's request: reaching a page
//   chat_line.cpp      both ends of a chat with the sysop (--chat)
//
// Each environment text is read in one place: PARLIX_SPEAKER in
// speakers.cpp, PARLIX_NOTIFY and PATH in notify_find.cpp,
// PARLIX_NOTIFY_LOG in notify_watch.cpp, PARLIX_CHAT_LOG and NO_COLOR in
// chat_line.cpp, TZ in clock.cpp; the core's through environment_text.
#ifndef PARLIX_POSIX_H
#define PARLIX_POSIX_H

#include <cstddef>
#include <cstdint>
#include <ctime>

#include <sys/types.h>

#include "platform/platform.h"

// ---- Endings (program.cpp) ------------------------------------------------

// Ends the run with the low 8 bits of `status`: silences the speaker, removes
// a settings file half saved, flushes standard output and gives the terminal
// back, using only async-signal-safe calls.
[[noreturn]] void finish(int status);

// While a critical section is open, a signal that ends or stops the door is
// held back and acted on when the outermost one closes. Sections nest.
void enter_critical();
void leave_critical();

// Before the door first waits (for a key that is not there yet, or for a
// pause): what only a door that waits needs starts here (the watcher that
// lets job control stop the door safely). Cheap once it has run.
void door_waits();
// Whether door_waits has run, or need not (a terminal started it all).
bool door_has_waited();

struct critical_section {
    critical_section() { enter_critical(); }
    ~critical_section() { leave_critical(); }
    critical_section(const critical_section&) = delete;
    critical_section& operator=(const critical_section&) = delete;
};

// ---- The caller's line (caller_line.cpp) -----------------------------------

// The line's descriptors: standard input and output, or the host's socket.
extern int line_in_fd;
extern int line_out_fd;
// Telnet on the line: 255 goes out as IAC IAC.
extern bool line_telnet_on;

// --check's finding on where the caller's line is and why: a problem when
// a --socket names no usable socket.
void report_line(check_finding tell);

// A byte read from the line as the keys see it: itself, or TELNET_COMMAND
// when telnet is on and it belongs to a command. Every byte read goes
// through it.
int16_t line_byte(unsigned char byte);

// Whether a key just read (after key_from_byte) is the host's Enter that
// first_prompt_shown tells of, and no key.
bool host_enter_dropped(int16_t key);

// ---- The line's output (line_writer.cpp) ----------------------------------

// Decides how standard output is written (blocks for a regular file, every
// write at once otherwise) and sets up the timer that bounds each write.
void output_start();
// Decides again, for the line moved to a socket: every write at once.
void output_follow_line();
// The output timer's SIGALRM, from the handler: stops the timer when no
// write is under way. Async-signal-safe.
void output_timer_fired();

// Writes what is held back in a block. Async-signal-safe.
void flush_output();

// The last bytes of an ending by signal, given at most a short while to go
// out. Async-signal-safe.
void write_ending_text(const char* bytes, size_t length);

// ---- The terminal (tty_mode.cpp) ------------------------------------------

// Puts the caller's terminal in raw mode, when standard input is one; run
// again on SIGCONT, when whatever ran meanwhile may have changed it.
void enter_raw_mode();
bool terminal_is_raw();
// Gives the terminal its settings back. Async-signal-safe.
void restore_terminal();

// A byte as read from the line, as the core takes it: a CR typed ahead of
// raw mode back to CR, and the terminal's own erase key as Backspace.
int16_t key_from_byte(unsigned char byte);

// ---- Keys (key_reader.cpp) ------------------------------------------------

// How long the caller's line may stay silent (and, for output, stay full)
// before it counts as gone; 0 waits for ever. set_idle_limit sets it.
extern int64_t idle_limit_ns;

// ---- Files (files.cpp, links.cpp, accounts.cpp) ---------------------------

// The name /etc/passwd gives the user `uid` (name_of_user), or /etc/group
// the group `gid` (name_of_group), in `name` of `capacity` bytes; "" when
// it names none or the name does not fit. Read from the files, never
// through the system's name services, which a door linked statically
// could not load.
void name_of_user(uid_t uid, char* name, size_t capacity);
void name_of_group(gid_t gid, char* name, size_t capacity);

// The folder `path` is in, as a path to it ("." for a bare name), in
// `folder` of PATH_MAX bytes; false when it does not fit.
bool folder_of(const char* path, char* folder);

// The one walk along a path's symbolic links, into `target` (PATH_MAX
// bytes): with LAST_NAME_LINKS the links at the path's last name and at
// the end of what each of them names, the path kept as it is spelt; with
// EVERY_NAME_LINKS every name on the way, folders too, from the root. A
// rule judges each link met (its path and its lstat): follow it, refuse it
// (LINK_REFUSED, the link in `target`, its lstat in `refused` when that is
// not nullptr), or LINK_UNTOLD when it cannot tell (LINKS_BROKEN).
// LINKS_BROKEN also for more links than the kernel follows or a path too
// long; LINK_NAME_MISSING when a name on the way is missing (only with
// EVERY_NAME_LINKS: with LAST_NAME_LINKS a missing end is where the walk
// leads). `followed`, when not nullptr, tells whether a link was followed.
enum link_reach { LAST_NAME_LINKS, EVERY_NAME_LINKS };
enum link_verdict { LINK_FOLLOW, LINK_REFUSE, LINK_UNTOLD };
enum link_walk { LINKS_FOLLOWED, LINK_REFUSED, LINKS_BROKEN, LINK_NAME_MISSING };
struct stat;
typedef link_verdict (*link_rule)(const char* link, const struct stat& info);
link_walk walk_links(const char* path, link_reach reach, link_rule rule, char* target, struct stat* refused,
                     bool* followed);

// Removes the new settings file of a save under way, if there is one, so an
// ending leaves only PARLIX.DAT (old or new) behind. Async-signal-safe.
void remove_pending_temp();

// The door's one rule for symbolic links, whatever the kernel's own
// protection (fs.protected_symlinks) is set to: a link in a folder that
// everybody may write and that is sticky (/tmp, a board's shared folder) is
// followed only when it belongs to the door's user or to the folder's
// owner, as that protection would. Another user's link there leads nowhere:
// it could name any file of the door's user. `folder` and `link` are the
// folder's stat and the link's own (lstat).
struct stat;
bool link_may_be_followed(const struct stat& folder, const struct stat& link);

// open(2) of `path`, its symbolic links followed only where
// link_may_be_followed lets them (a refused one fails the open with
// EACCES): what every file the door reads, appends to or writes through a
// link goes through.
int open_through_links(const char* path, int flags, unsigned mode);

// The rule for an existing file the door writes but never shares (a wav:
// recording, PARLIX_NOTIFY_LOG), for its lstat or fstat `info`: why it may
// not be written, or nullptr when it may. Only a regular file of the door's
// user with no other name: a symbolic link is never followed, and a hard
// link planted by another user would lead to somebody's file as well.
const char* unshared_file_trouble(const struct stat& info);

// Fills `bytes` with bytes nobody can foretell, from the kernel's generator
// (the random part of a new file's name, so that nobody who may write the
// folder can take the name first). False when there are none.
bool random_bytes(unsigned char* bytes, size_t count);

// ---- The clock (clock.cpp) -------------------------------------------------

// Nanoseconds on the monotonic clock, which no change of the date moves.
int64_t monotonic_ns();
// That moment as a timespec, for the calls that wait until an absolute time.
struct timespec monotonic_timespec(int64_t at_ns);
// Sleeps until the monotonic clock reads `at_ns`, riding out signals.
void sleep_until_ns(int64_t at_ns);

// ---- The speakers (speakers.cpp) ------------------------------------------

// What PARLIX_SPEAKER names, and what follows its ':' (or the kind's own
// default: the PC speaker's device, ALSA's "default"). nullptr for none.
enum speaker_kind {
    SPEAKER_AUTO,
    SPEAKER_PCSPKR,
    SPEAKER_CONSOLE,
    SPEAKER_ALSA,
    SPEAKER_WAV,
    SPEAKER_NONE,
    SPEAKER_UNKNOWN
};
struct speaker_choice {
    speaker_kind kind;
    const char* argument;
};
// The one reading of PARLIX_SPEAKER, for the door and for --check.
speaker_choice pick_speaker();

// The kernel's PC-speaker input device, which auto and a bare pcspkr use.
extern const char DEFAULT_PCSPKR[];

// One kind of speaker. open takes the choice's argument and says whether the
// speaker can sound; tone sounds it (or changes the pitch) at a pitch above
// TONE_FLOOR_HZ; off silences it; stop silences it for good and closes it,
// from a signal handler too (async-signal-safe); pause, where there is one,
// runs before each pause of the alarm. `sounding` says whether a tone is on.
struct speaker_operations {
    bool (*open)(const char* argument);
    void (*tone)(int16_t hertz);
    void (*off)(bool sounding);
    void (*stop)(bool sounding);
    void (*pause)();
};
extern const speaker_operations wav_speaker;   // wav.cpp
extern const speaker_operations alsa_speaker;  // alsa.cpp

// For --check: what the speaker PARLIX_SPEAKER names would be, in words in
// `text`, found by opening it as a run does and closing it again at once:
// no tone, no wait beyond a sound card's bound of a second, and a recording
// is only looked at, never created or emptied. "silent: " and the reason
// when a run would be silent. -1 when the value names no speaker.
int probe_speaker(char* text, size_t capacity);

// Picks the speaker from PARLIX_SPEAKER; never fails (the worst is silence).
void speaker_start();
// Silences the speaker and completes a WAV recording. Async-signal-safe.
void speaker_stop();
// Before each pause: what the speaker does then (a recording's clock starts).
void speaker_pausing();

// The pitch the PC timer would sound for `hertz`: TIMER_CLOCK_HZ divided by
// the whole divisor TIMER_CLOCK_HZ / hertz.
inline double timer_pitch(int16_t hertz) { return double(TIMER_CLOCK_HZ) / double(TIMER_CLOCK_HZ / hertz); }

// Opens a speaker's path without waiting (a FIFO or a device that would wait
// in open() is no speaker) and makes the descriptor blocking again. -1 for
// the caller's line or when `wanted` refuses what the path leads to.
struct stat;
int open_speaker_path(const char* path, int flags, bool (*wanted)(int fd, const struct stat& info));

// ---- The notifier (notify_find.cpp, notify_watch.cpp) ---------------------

// --check's finding on the notifier PARLIX_NOTIFY names; false when it is
// not set.
bool report_notifier(check_finding tell);
// --check's finding on PARLIX_NOTIFY_LOG, when it is set: a problem when
// the log could not be used.
void report_notify_log(check_finding tell);

// ---- The page's record (page_door.cpp) --------------------------------------

// Removes the page's record and its answer socket, if there are any.
// Async-signal-safe.
void remove_page_record();
// The id of the page's record, or "" when it keeps none.
const char* page_record_id();

// ---- What the sysop is told (shell.cpp) -------------------------------------

// Writes `count` bytes to `fd`, riding out EINTR and partial writes; false
// when not all of them went. Async-signal-safe.
bool write_all(int fd, const char* bytes, size_t count);

// (append_shown, the one loop that escapes text the door did not write,
// is terminal/text.h's.)

// The local date and time a line of the door's logs (PARLIX_CHAT_LOG,
// PARLIX_NOTIFY_LOG) begins with, "YYYY-MM-DD HH:MM:SS", in `when` of
// `capacity` bytes; "" when the clock cannot tell.
void log_time(char* when, size_t capacity);

// ---- A chat with the sysop (chat_line.cpp) ---------------------------------

// The door's end: the connection a chat came on, acknowledged, and the mode
// its request named (SYSOP_COLOUR, SYSOP_PLAIN, SYSOP_LINES).
void chat_connection_begins(int fd, int16_t mode);
// Sends the ending text (set_sysop_ending_text) and closes the chat's
// connection, if there is one. Async-signal-safe.
void close_sysop_chat();

// The sysop's end: the mode the request names ("colour", "plain" or
// "lines"), and the relay on the acknowledged connection `fd` until the
// chat ends; returns the program's status.
const char* sysop_chat_mode(int16_t lines);
int16_t sysop_chat(int fd, int16_t lines);

// ---- Threads (program.cpp) ------------------------------------------------

// Starts a detached thread running `run(argument)` with every signal
// blocked, so that signals stay with the main thread and its handlers (the
// thread's own threads inherit the mask). `stack_size` 0 takes the default.
// 0, or -1.
int start_quiet_thread(void* (*run)(void*), void* argument, size_t stack_size);

#endif
