// The command line: the options and the drop file they go with.
#ifndef PARLIX_OPTIONS_H
#define PARLIX_OPTIONS_H

#include <cstddef>
#include <cstdint>

// The sysop's own commands -- --pages, --answer, --chat, --settings and
// --unanswered-status -- are built everywhere but in PARLIX.COM (built with
// PARLIX_SYSOP_COMMANDS=0), where the local keyboard answers a page and the
// size budget has no room for them: there they are unknown options.
#ifndef PARLIX_SYSOP_COMMANDS
#define PARLIX_SYSOP_COMMANDS 1
#endif
const int16_t SYSOP_COMMANDS = PARLIX_SYSOP_COMMANDS;

// The most --pause and PARLIX_PAUSE take.
const int16_t PAUSE_SECONDS_MOST = 3600;

struct run_options {
    const char* drop_path;  // as given, or "chain.txt"
    const char* data_dir;   // --data DIR, or 0
    const char* log_path;   // --log FILE, or 0
    int16_t check;          // --check
    int16_t pause;          // --pause SECONDS (0..PAUSE_SECONDS_MOST), or -1
    // The sysop's own commands; the first three need no drop file.
    int16_t pages;              // --pages
    int16_t answer;             // --answer, --answer ID or --answer=ID
    const char* answer_id;      // ID, or 0 for the only page running
    int16_t chat;               // --chat, --chat ID or --chat=ID (answer_id is its ID)
    int16_t lines;              // --lines, with --chat only
    int16_t settings;           // --settings
    int16_t notify;             // --notify, with --check only
    int16_t unanswered_status;  // --unanswered-status N (0..255), or -1
};

// Reads the command line. --help (-h) and --version (-V) are answered here
// and end the program with status 0. An option neither it nor the
// platform's line (line_option) knows, an option without the value it
// takes, a bad value, or a word beside --pages, --answer, --chat or
// --settings (which read no drop file) ends it with 2, before anything
// else is done. Up to "--" every argument that begins with "-" (but "-"
// itself) is an option. An option that takes a value has it after "=", or
// as the next word, whatever that is; --answer and --chat take the next
// word as their id only when it is no option. The first other argument is
// the drop file, the rest are ignored (hosts add words of their own).
void read_options(int argument_count, char** arguments, run_options* options);

// ---- Values from the environment -----------------------------------------
// Each is read by the rule of its option, where it has one.
const int16_t SETTING_UNSET = -1;  // not set, or empty
const int16_t SETTING_BAD = -2;    // not a value of its kind (one too long counts)

// Room for an environment value: a longer one is a bad one, shown cut.
const size_t SETTING_TEXT_SIZE = 201;

// PARLIX_IDLE_SECONDS: any spaces, an optional "+", then one or more
// digits (leading zeros too) and nothing else; 0 means no limit. Seconds
// up to IDLE_SECONDS_MOST, or SETTING_UNSET or SETTING_BAD (a "-", even on
// 0, letters, anything after the digits, a value past the most, spaces
// alone).
int32_t idle_seconds_setting();

// PARLIX_PAUSE, as --pause: 0..PAUSE_SECONDS_MOST, or SETTING_UNSET or
// SETTING_BAD.
int16_t pause_setting();
// PARLIX_UNANSWERED_STATUS, as --unanswered-status: 0..255, or
// SETTING_UNSET or SETTING_BAD.
int16_t unanswered_status_setting();

#endif
