// The scripted platform the unit tests run the core on: keys from a script,
// a settable clock, files in memory, every speaker and pause call recorded,
// and file operations that fail on purpose, named by kind.
#ifndef PARLIX_SCRIPTED_PLATFORM_H
#define PARLIX_SCRIPTED_PLATFORM_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scripted {

enum call_kind { TONE_ON, TONE_OFF, PAUSE, CLEAR_LOCAL, NOTIFY };
struct call {
    call_kind kind;
    int value;
    bool operator==(const call& other) const { return kind == other.kind && value == other.value; }
};

// Forgets everything: no keys, no files, the clock at 12:00.
void reset();

// Keys that are ready from the start.
void keys(const std::string& bytes);
// Keys that arrive once `pauses` pauses have been made (for the alarm).
void keys_after_pauses(int pauses, const std::string& bytes);
// What happens when the script is used up: by default the caller hangs up
// (end of input); with `stay` the line stays open and silent, so the alarm
// runs out, and a wait for a key ends as an idle caller does (KEY_IDLE).
void line_stays_open(bool stay);

void clock(int hour, int minute);
// The clock moves on to this time just before the key of this index is read.
void clock_before_key(size_t key, int hour, int minute);

void put_file(const std::string& path, const std::string& bytes);
bool has_file(const std::string& path);
std::string file(const std::string& path);
std::vector<std::string> file_names();
// Another node's save: just before the key of this index (0 for the first
// key of the script) is read, `path` is given `bytes` as a new version.
void put_file_before_key(size_t key, const std::string& path, const std::string& bytes);
// The door runs as root, and saved_file_owner tells this owner.
void administrator(const std::string& owner);
// The file exists, but opening it fails (permissions, another node's lock).
void unreadable(const std::string& path);
// Every path below this prefix refuses to be created or written.
void read_only_folder(const std::string& prefix);
// The file operations a fault can be put on, one kind for each platform call.
enum file_op { OPEN, READ, WRITE, SYNC, CLOSE, OPEN_TEMP, RENAME, REMOVE };
const file_op ALL_FILE_OPS[] = {OPEN, READ, WRITE, SYNC, CLOSE, OPEN_TEMP, RENAME, REMOVE};
const int FILE_OP_KINDS = sizeof ALL_FILE_OPS / sizeof ALL_FILE_OPS[0];
const char* file_op_name(file_op op);
// From now on, the k-th operation of this kind fails (the next one when k is
// 1); with `persistent` every one of that kind after it fails too. Faults
// add up; reset() and no_faults() clear them.
void fail_next(file_op op, int k = 1, bool persistent = false);
void no_faults();
// Every file operation made since reset(), in order.
const std::vector<file_op>& file_operations_made();
int file_operations();

// Folders: named ones exist (is_folder answers for them); a file's folder is
// searched by find_in_folder in any letter case. The separators are "\\/:"
// unless set.
void put_folder(const std::string& path);
// When a file was last written, as file_modified tells it (0 unless set).
void modified(const std::string& path, uint32_t seconds);
void separators(const std::string& characters);

// What went to the shell's standard output and error (--help, --check...).
const std::string& shell_out();
const std::string& shell_error();
// How many things report_platform finds wrong.
void platform_problems(int count);
// An answer from the sysop that comes once `pauses` pauses have been made.
void answer_after_pauses(int pauses);
// A chat the sysop asks for once `pauses` pauses have been made, its side
// shown in `mode` (SYSOP_COLOUR, SYSOP_PLAIN, SYSOP_LINES).
void chat_after_pauses(int pauses, int mode);
// Bytes from the sysop's side of a chat once `pauses` pauses (chat_wait
// counts as one) have been made; its side closes after `closes` pauses
// (-1: never), and takes nothing from `stalls` on (-1: never).
void sysop_keys_after_pauses(int pauses, const std::string& bytes);
void sysop_closes_after_pauses(int pauses);
void sysop_stalls_after_pauses(int pauses);
// What the sysop's side was sent, whether the chat closed it, its ending
// text, and the requests page_answered turned away.
const std::string& sysop_output();
bool sysop_closed();
const std::string& sysop_ending_text();
int turned_away();
// The states the page's record went through, in order ("sounding", then
// " silenced" and " ended" as the core said so), or "none"; and the output
// there was when it began.
const std::string& page_record();
const std::string& output_at_page_start();
// Sets an environment variable (none is set at first).
void environment(const std::string& name, const std::string& value);
// open_trusted refuses this path for this reason (a CONFIG_ trouble).
void distrusted(const std::string& path, int trouble);
// The idle limit the core last set (IDLE_SECONDS_DEFAULT at first).
int idle_limit();
// How many pauses the run has made (a key after N pauses comes at N).
int pauses_made();
// How many bytes of the keys' script the core has taken from the line, and
// how many waits for a key it has begun (key_wait_begins).
int bytes_taken();
int waits_begun();
// The data folder the last page_begins, show_pages or answer_page was given,
// and the id answer_page was asked for ("(only)" for none).
const std::string& pages_folder();
const std::string& answered_id();
// The node the last notify_page was given ("" when none).
const std::string& notified_node();

// What the core handed line_option and choose_line, and how often it
// called choose_line.
struct line_choice {
    int chosen = 0;
    std::string socket;  // --socket's value, "" when not given
    int telnet = 0;      // --telnet's word: a telnet_word (1 on, 2 off)
    int comm_type = 0, comm_handle = 0, check = 0;
    std::string host_name;             // DOOR32.SYS line 4
    size_t output_before = 0;          // how much the caller had been sent by then
    size_t output_before_session = 0;  // and when start_caller_line took the line
};
const line_choice& line();
// A socket named by --socket or DOOR32.SYS comm type 2 is one: the keys
// then go through the telnet filter unless the Linux door's choice
// (platform/posix/line/telnet_choice.h: --telnet, PARLIX_TELNET, the host) says
// otherwise, as it does for standard I/O.
void socket_carries_telnet();
bool telnet();
// How often the core said its first prompt was shown, and how much output
// and how many keys there had been at the last time.
struct prompt_call {
    int calls = 0;
    size_t output_before = 0;
    size_t keys_taken = 0;
};
const prompt_call& first_prompt();
// Whether the core started a caller's session: the line, the speaker.
bool session_line();
bool session_speaker();

const std::string& output();
const std::vector<call>& calls();
bool speaker_on();
// What the core last asked the platform to leave on the line at an ending
// it does not see.
const std::string& ending_text();

// Runs a whole request with these arguments (the program name is added).
// Returns the exit status.
int run(const std::vector<std::string>& arguments = {});

// Runs `body` (which must end the program or return) on the scripted
// platform; returns the exit status, or -1 when body returned.
int run_ending(void (*body)(void*), void* context);

}  // namespace scripted

#endif
