// The seam between the pager and the machine it runs on.
// Everything the core does to the outside world -- the caller's line, files,
// the clock, the keyboard and the speaker -- goes through these calls. Each
// target links exactly one implementation: the files in platform/posix/ for
// Linux hosts, those in platform/dos/ for PARLIX.COM, and the scripted
// platform under tests/.
#ifndef PARLIX_PLATFORM_H
#define PARLIX_PLATFORM_H

#include <cstddef>
#include <cstdint>

// ---- Limits ----------------------------------------------------------------
// The numbers each platform sets for itself and sizes buffers by: the core
// by TEMP_PATH_WIDTH, the platform's own files by that and OUTPUT_BLOCK_SIZE
// too. They are in one header of the platform's own:
// platform/posix/limits.h unless the build names another, as PARLIX.COM's
// names platform/dos/limits.h.
#ifndef PARLIX_PLATFORM_LIMITS
#define PARLIX_PLATFORM_LIMITS "platform/posix/limits.h"
#endif
#include PARLIX_PLATFORM_LIMITS

// ---- The caller's line: output (standard output, or the host's socket) -----
// Raw bytes, sent as they are; the LF -> CR LF rule is the core's (terminal/).
// A character device (terminal, pipe, socket) gets every write at once; a
// regular file is filled in blocks of OUTPUT_BLOCK_SIZE (512) bytes, flushed
// when a block is full and when the program ends. A write that fails because
// the line is gone ends the program as a hang-up does: speaker off, terminal
// restored, status 0.
void out_write(const char* bytes, size_t count);

// ---- Where the caller's line is --------------------------------------------
// Standard input and output, unless the host hands the door the caller's
// socket: its descriptor number with --socket=N, or in DOOR32.SYS (comm
// type 2, line 1, and the handle, line 2). The socket carries telnet unless
// the sysop or the host that DOOR32.SYS names says otherwise, and stays the
// host's: nothing on it is changed, and it is never closed.

// The options the platform's line takes (--socket N, --telnet on Linux):
// their help lines, or "" where it takes none; and line_option, which the
// core calls with each option it does not know itself and with the word
// after it (0 when it is the last), and which says what it did with them.
// An option that takes a value has it after "=" in the same word, or as
// the next word, whatever that word is; one whose value is optional
// (--telnet[=on|off]) has it after "=" only, and a value it does not take
// makes it unknown, as "=" does on an option that takes none. The choice
// itself is made later.
const int16_t OPTION_UNKNOWN = 0;      // no option of the platform's
const int16_t OPTION_TAKEN = 1;        // the option alone (or with "=VALUE")
const int16_t OPTION_TAKEN_NEXT = 2;   // the option, and the next word as its value
const int16_t OPTION_NEEDS_VALUE = 3;  // it takes a value, and no word follows
extern const char LINE_OPTIONS_HELP[];
int16_t line_option(const char* argument, const char* next);

// Called once, when the command line and the drop file are read and before
// anything is written to the line; from then on every key and every byte
// of output uses the line chosen. `comm_type`, `comm_handle` and
// `host_name` are DOOR32.SYS lines 1, 2 and 4 (0, -1 and "" for the other
// layouts and a missing file); --socket wins over the first two. A --socket that names no connected stream
// socket ends the program with one line on standard error and status 2,
// unless `check` is set: report_platform then tells it as a problem. A drop
// file's handle that is none leaves the line on standard I/O.
void choose_line(int16_t comm_type, int16_t comm_handle, const char* host_name, int16_t check);

// ---- A caller's session ---------------------------------------------------
// The core starts a session once the line is chosen and the run is surely
// for a caller (not --check, --help, --version). A run that edits settings
// at a shell would take the line alone.
// The line is taken for a caller: raw mode, where it is a terminal.
void start_caller_line();
// The speaker is readied for the alarm (a recording is begun, say).
void start_speaker();

// The reason prompt, the door's first, has been written. A host's program
// menu may take the door's number and then the caller's Enter, which can
// reach the door just before or after its start; on Linux, on a terminal or
// a socket (never a pipe or a file), the line ends (CR, LF, NUL, in any
// mix) that come before any other key and within a second of this call, on
// the monotonic clock, are that Enter and no key. Elsewhere it does nothing.
void first_prompt_shown();

// ---- Keys (standard input, or the host's socket) ------------------------
// Waits for one byte from the line and returns the key it stands for as
// 0..255, without echo; one byte at a time, so that what follows stays on
// the line. Returns KEY_NOTHING for a byte that stands for no key (part of
// a telnet command), KEY_HANGUP when the caller is gone (end of input, a
// read error), and KEY_IDLE when the idle limit has run out since the last
// key_wait_begins while the line stayed: bytes read meanwhile, keys or not,
// do not restart it. The core ends the run at KEY_HANGUP and KEY_IDLE.
const int16_t KEY_HANGUP = -1;
const int16_t KEY_IDLE = -3;
const int16_t KEY_NOTHING = -4;
// The keys the door gives a meaning of its own, as read_key returns them:
// the sysop's erase key (DEL, or whatever the terminal is set to erase
// with) comes as KEY_BACKSPACE. terminal/keys.h names them for the core.
const int16_t KEY_ENTER = 13;     // CR
const int16_t KEY_BACKSPACE = 8;  // BS
const int16_t KEY_ESCAPE = 27;    // ESC
int16_t read_key();
// The core begins each wait for a key here: the idle limit runs from now.
void key_wait_begins();

// The idle limit read_key keeps (and, where the line's output can stay
// full, each write): a whole number of seconds, 0 for none. The core sets
// it from PARLIX_IDLE_SECONDS before it chooses the line; until then it is
// IDLE_SECONDS_DEFAULT.
const int16_t IDLE_SECONDS_DEFAULT = 300;
const int32_t IDLE_SECONDS_MOST = 2147483647;
void set_idle_limit(int32_t seconds);

// Non-zero when read_key would return at once (a byte is ready, or the
// input has ended so that read_key reports the hang-up). Takes at most one
// byte from the line, which read_key then hands over; never waits.
int16_t key_waiting();

// ---- The speaker ----------------------------------------------------------
// The PC timer's input clock: a tone is this clock divided by a whole number.
const int32_t TIMER_CLOCK_HZ = 1193181;
// tone_on ignores a pitch of this many Hz or less.
const int16_t TONE_FLOOR_HZ = 18;

// tone_on sounds the speaker at TIMER_CLOCK_HZ / (TIMER_CLOCK_HZ / hertz)
// Hz; when it is already sounding only the pitch changes.
void tone_on(int16_t hertz);
void tone_off();

// Waits about that many milliseconds. Consecutive pauses are paced against
// each other, so the time spent between them does not add up.
void pause_ms(int16_t milliseconds);

// ---- The local screen and the clock ---------------------------------------
// Blanks the machine's own text screen; writes nothing to the caller's line.
void clear_local_screen();

// A look at the clock, kept: the moment is the look's, and the local time
// of day it was is worked out only when time_of_day asks (which may mean
// reading the time zone's files: a run that ends before it needs the time
// never pays for that).
struct clock_reading {
    int64_t at;  // the platform's own
};
void read_clock(clock_reading* reading);

// The local time of day at `reading`: hour 0..23, minute 0..59.
void time_of_day(const clock_reading* reading, int16_t* hour, int16_t* minute);

// The time zone time_of_day reads the clock in, and where it comes from,
// for the sysop at a shell (--check), in `text` of `capacity` bytes; ""
// where the platform keeps no time zone (DOS's clock is local time).
void time_zone_name(char* text, size_t capacity);

// ---- Files (bytes only: text mode is the core's) -------------------------
const int16_t FILE_READ = 0;    // existing file, for reading
const int16_t FILE_WRITE = 1;   // created, or emptied if present
const int16_t FILE_APPEND = 2;  // created when missing; every write lands at the end

// Returns a handle of 0 or more, or -1. Opening never waits; where the file
// system holds FIFOs and devices (Linux), reading and appending take only a
// regular file (a symbolic link is followed to one), and anything else in
// the path's place fails the open.
int16_t file_open(const char* path, int16_t mode);
// Return the number of bytes moved (0 at the end of a file), or -1.
int16_t file_read(int16_t handle, char* buffer, uint16_t count);
int16_t file_write(int16_t handle, const char* bytes, uint16_t count);
// Pushes what was written down to the disk. 0, or -1.
int16_t file_sync(int16_t handle);
// 0, or -1 when something written could not be stored.
int16_t file_close(int16_t handle);

// 0 only when the path surely names nothing; 1 when it exists (a symbolic
// link whose target is missing included) or when that cannot be told (so
// that a file that is merely unreadable is never taken for a missing one).
int16_t file_exists(const char* path);

// What tells one version of a file from the next, so that a save can see
// that someone else saved the file after it was read: on Linux the file's
// device, inode, size and modification time; in PARLIX.COM its size and the
// date and time DOS keeps (to two seconds). FILE_STAMP_WORDS is the
// platform's own (limits.h).
const int16_t FILE_UNSTAMPED = 0;  // not told: a save replaces whatever is there
const int16_t FILE_ABSENT = 1;     // there was no file
const int16_t FILE_STAMPED = 2;    // this version of the file
struct file_stamp {
    int16_t kind;
    uint32_t words[FILE_STAMP_WORDS];
};

// The stamp of the open file: call it once done with its content, before
// closing it (it may move the handle's position). FILE_UNSTAMPED when it
// cannot be told.
void file_stamp_of(int16_t handle, file_stamp* stamp);

// Creates a new, uniquely named file for writing in the folder where
// `destination` lives (where the file it leads to lives, when it is a
// symbolic link), so that file_replace can put it in the destination's place
// in one step. Stores the new file's path in `path` (a buffer of `capacity`
// bytes; TEMP_PATH_WIDTH + 1 holds any path it makes) and returns its
// handle, or -1. The file is readable by its owner only, or has the
// permission bits of the file it will replace. Where files have owners, it
// keeps the owner and group of the file it will replace when the door may
// give them (as root; another user keeps the group when it is one of the
// user's), and a new file made by root goes to the folder's owner and group.
int16_t file_open_temp(const char* destination, char* path, size_t capacity);

// Who a file saved at `path` belongs to when the door runs as root: the
// owner and group file_open_temp gives it, as text ("user bbs, group bbs")
// in `text` of `capacity` bytes, and 1. 0 and "" when the door runs as
// another user, or where files have no owners.
int16_t saved_file_owner(const char* path, char* text, size_t capacity);

// Puts `from` in place of `to` (replacing it; through a symbolic link, in
// place of the file the link leads to, so the link stays) and removes
// `from`. Just before, unless `stamp` is 0 or FILE_UNSTAMPED, the file in
// `to`'s place must still be the one stamped (or still be missing, for
// FILE_ABSENT): when another has taken its place or it has changed, nothing
// is done and the result is FILE_CHANGED. 0, with `stamp` (when given) now
// the new file's; FILE_CHANGED; or -1. `to` is as it was unless the result
// is 0.
const int16_t FILE_CHANGED = -2;
int16_t file_replace(const char* from, const char* to, file_stamp* stamp);
// 0, or -1.
int16_t file_remove(const char* path);

// ---- Folders ---------------------------------------------------------------
// The characters that end a folder in a path; the first is the one the door
// adds to a folder named without one ("/" on Linux, "\\/:" on DOS).
const char* path_separators();

// How the sysop makes a missing folder, for --check to say after "make it
// with " (a command, with what to mind when running it).
extern const char MAKE_FOLDER_HOW[];

// 1 when the path names a folder, 0 otherwise.
int16_t is_folder(const char* path);

// Looks in `folder` (a path ending in a separator) for a file called `name`
// in any letter case. On success stores the folder and the name as found in
// `path` (which holds `capacity` bytes) and returns 0; otherwise -1.
int16_t find_in_folder(const char* folder, const char* name, char* path, size_t capacity);

// When the file at `path` was last written, in whole seconds on a scale of
// the platform's own that runs with the clock, so that only the difference
// between two files' times means anything (on DOS, the local time the
// directory keeps, to two seconds). Taken modulo 2^32: compare two by their
// difference as an int32_t. 0, or -1 when it cannot be told.
int16_t file_modified(const char* path, uint32_t* seconds);

// Why a run could not use `path` as it would: read it (FILE_READ), or append
// to it and create it when it is missing (FILE_APPEND), following symbolic
// links as the open would (a link to a missing file is judged by the
// folder of the file it names). Opens nothing for writing and changes
// nothing.
const int16_t PATH_USABLE = 0;
const int16_t PATH_MISSING = 1;         // no such file
const int16_t PATH_FOLDER_MISSING = 2;  // the folder it would be in is not there
const int16_t PATH_NOT_FOLDER = 3;      // a part of the path is no folder
const int16_t PATH_NO_PERMISSION = 4;   // this user may not
const int16_t PATH_NOT_FILE = 5;        // a folder, a FIFO or a device
const int16_t PATH_TOO_LONG = 6;
const int16_t PATH_NO_NAME = 7;  // the path is empty
// A symbolic link on the way that a run does not follow (Linux: another
// user's, in a sticky folder that everybody may write, such as /tmp).
const int16_t PATH_PLANTED_LINK = 8;
int16_t path_trouble(const char* path, int16_t mode);

// For a path whose trouble is PATH_PLANTED_LINK: the link that is not
// followed and whose it is, in words, in `text` of `capacity` bytes.
void planted_link_words(const char* path, char* text, size_t capacity);

// `path` as an absolute path, for showing to the sysop (a relative path
// joined to the current folder, "./" parts dropped), in `out` of `capacity`
// bytes. 0, or -1 when the platform does not tell (`out` is then unset).
// SHOWN_PATH_SIZE is the room the core gives it.
int16_t full_path(const char* path, char* out, size_t capacity);
const size_t SHOWN_PATH_SIZE = 256;

// ---- The environment ------------------------------------------------------
// The value of the environment variable `name` in `text` (`capacity`
// bytes, NUL included). ENVIRONMENT_TOO_LONG leaves the start of it that
// fits in `text`; the core takes such a value as a bad one.
const int16_t ENVIRONMENT_UNSET = 0;
const int16_t ENVIRONMENT_SET = 1;
const int16_t ENVIRONMENT_TOO_LONG = 2;
int16_t environment_text(const char* name, char* text, size_t capacity);

// PARLIX.CFG (request/config_file.h) holds values as the environment does.
// adopt_setting takes one for a name the environment does not set: from
// then on environment_text gives it, and on Linux every program the door
// starts inherits it. 0, or -1 when there is no room for it.
int16_t adopt_setting(const char* name, const char* value);

// The file can name a program the door starts, so it is opened only where
// it can be trusted. Opens `path` for reading as file_open does, or returns
// -1 with the reason in *trouble. On Linux it must belong to the door's
// user or root, be writable by no group and no others, and be reached
// through no symbolic link another user owns; DOS has no owners.
const int16_t CONFIG_MISSING = 1;     // nothing is there
const int16_t CONFIG_UNREADABLE = 2;  // it cannot be opened for reading (a folder, permissions)
const int16_t CONFIG_OWNER = 3;       // it belongs to another user
const int16_t CONFIG_WRITABLE = 4;    // its group or others may write to it
const int16_t CONFIG_LINK = 5;        // a symbolic link on the way belongs to another user
int16_t open_trusted(const char* path, int16_t* trouble);

// ---- The sysop at a shell -------------------------------------------------
// What --help, --version, --check and a bad option write: text for someone
// who started the door by hand, not for a caller, so LF goes out in the
// form the platform's shells expect. Never buffered.
const int16_t SHELL_OUT = 1;    // standard output
const int16_t SHELL_ERROR = 2;  // standard error
void shell_write(int16_t stream, const char* text);

// The help lines of the environment values only this platform reads
// (after the core's own line), or "".
extern const char ENVIRONMENT_HELP[];

// --check's platform part: what it finds, one thing at a time, told through
// `tell`: whether it would keep a caller from a working page (a silent
// speaker does not), what it is about, and how it is. The core writes the
// lines. On Linux: the line, the speaker, the notifier and its log.
typedef void (*check_finding)(int16_t problem, const char* what, const char* how);
void report_platform(check_finding tell);
// --check's word on the data folder `folder` ("" for the current one): a
// warning when others than its owner may write it (Linux: its group, or
// everybody), who could then put files and links in PARLIX.DAT's place.
void report_data_folder(const char* folder, check_finding tell);

// ---- Beyond the speaker ---------------------------------------------------
// Tells the sysop of a page by any other means the host offers; returns at
// once and never affects the caller's line. May do nothing. `node` is the
// node's number as text, or empty when the drop file names none.
void notify_page(const char* alias, const char* real_name, const char* reason, const char* node);

// ---- Pages the sysop can see and answer -----------------------------------
// Where the sysop's shell commands are built (PARLIX_SYSOP_COMMANDS, see
// request/options.h: not in PARLIX.COM, whose local keyboard answers), the
// platform keeps a record of each running page that the sysop can list and
// answer from elsewhere.

// From the paging screen to the end of the program, keeps this page's
// record in `data_dir` (a folder path, "" for the current folder) with the
// caller's facts; `node` as for notify_page. The record goes at every
// ending. Never fails the page: without a record it cannot be answered.
// The folder and each fact hold at most PAGE_TEXT_WIDTH bytes.
const size_t PAGE_TEXT_WIDTH = 80;
void page_begins(const char* data_dir, const char* alias, const char* real_name, const char* reason,
                 const char* node);
// The page went on silently (ESC): the record says so.
void page_silenced();
// The alarm ran out unanswered: the record says the page ended. While the
// last screen is held a chat may still begin; an answer is turned away.
void page_ended();
// What the sysop asked for: an answer (the door ends as at a key), or a
// chat (the door talks with the sysop's side first, see below).
const int16_t PAGE_ANSWER = 1;
const int16_t PAGE_CHAT = 2;
// Non-zero once a request from the sysop has come and been acknowledged:
// PAGE_ANSWER or PAGE_CHAT. `accepted` names the kinds the door takes now
// (PAGE_ANSWER | PAGE_CHAT, or fewer); a request of another kind is turned
// away, and its sender told so. Never waits.
int16_t page_answered(int16_t accepted);

// --pages and --answer: list the pages running in `data_dir`, or answer
// the one with this id (0: the only one). Return the program's status.
int16_t show_pages(const char* data_dir);
int16_t answer_page(const char* data_dir, const char* id);

// ---- A chat with the sysop (after page_answered gave PAGE_CHAT) ----------
// The sysop's side is a connection the door never waits on: what comes from
// it is taken byte by byte, and what goes to it waits in a bounded buffer.

// How the sysop's side shows the chat, as the sysop's command asked.
const int16_t SYSOP_COLOUR = 0;  // a terminal that takes colour
const int16_t SYSOP_PLAIN = 1;   // a terminal without colour (NO_COLOR, or no terminal)
const int16_t SYSOP_LINES = 2;   // a program (--lines): whole lines both ways
int16_t sysop_mode();

// The next byte from the sysop's side, 0..255; SYSOP_NONE when none has
// come yet, SYSOP_GONE once that side has closed.
const int16_t SYSOP_NONE = -2;
const int16_t SYSOP_GONE = -1;
int16_t sysop_byte();

// Queues bytes for the sysop's side and sends what it can, never waiting;
// what the buffer (SYSOP_BUFFER_SIZE) has no room for is dropped.
const size_t SYSOP_BUFFER_SIZE = 8192;
void sysop_write(const char* bytes, size_t count);

// Non-zero once bytes for the sysop's side have waited the idle limit
// without that side taking any of them.
int16_t sysop_stalled();

// What the sysop's side is sent if the door ends in a way the chat does not
// see (the caller hangs up, a signal): at most SYSOP_ENDING_MOST bytes.
const size_t SYSOP_ENDING_MOST = 127;
void set_sysop_ending_text(const char* bytes);

// Gives what is queued a short while to go, then closes the sysop's side.
void sysop_close();

// Waits until a key from the caller or a byte from the sysop may have come,
// or what is queued for the sysop can go on, or about `milliseconds` have
// passed; returns the milliseconds it waited, by the platform's clock.
int16_t chat_wait(int16_t milliseconds);

// The chat's transcript, when the sysop asks for one (PARLIX_CHAT_LOG on
// Linux): a handle for appending to it (owner-only, never through a link or
// into another user's file), and in `heading` (`capacity` bytes) the date,
// the time and the page's id for its first line; -1 when there is none.
int16_t chat_log_open(char* heading, size_t capacity);

// --chat: the sysop's own end of a chat with the page of this id (0: the
// only one), on this terminal, or with `lines` from standard input to
// standard output. Returns the program's status.
int16_t chat_page(const char* data_dir, const char* id, int16_t lines);

// --check --notify: sends one test notice through the notifier a page would
// start, waits a short while for it and tells through `tell`, once, how it
// went and what it wrote (a problem when it failed or hung).
void send_test_notice(check_finding tell);

// ---- The end of the program -----------------------------------------------
// The bytes an ending the core does not see (a signal, say) leaves on the
// caller's line, so that it ends in the colour the core's own endings leave.
// At most ENDING_TEXT_MOST bytes; "" for none, as at the start. Copied.
const size_t ENDING_TEXT_MOST = 15;
void set_ending_text(const char* bytes);

// Flushes the caller's line, silences the speaker, gives the terminal back
// and hands the low 8 bits of `status` to the host.
[[noreturn]] void exit_program(int16_t status);

// ---- Program start --------------------------------------------------------
// Each platform's entry point calls this with the command line split into
// arguments (arguments[0] is the program's name). Defined by the core; it
// never returns.
[[noreturn]] void run_request(int argument_count, char** arguments);

#endif
