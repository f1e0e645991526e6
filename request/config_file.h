// PARLIX.CFG: the door's environment settings kept in the data folder, for
// hosts that cannot set a door's environment or cut its command line.
#ifndef PARLIX_CONFIG_FILE_H
#define PARLIX_CONFIG_FILE_H

#include <cstddef>
#include <cstdint>

#include "dropfile/dropfile.h"
#include "request/options.h"

// The file's name, and room for its path: the data folder and the name.
const char CONFIG_NAME[] = "PARLIX.CFG";
const size_t CONFIG_PATH_WIDTH = DROP_TEXT_WIDTH + sizeof CONFIG_NAME - 1;

// A line is NAME=value: a name of PARLIX_ and at most CONFIG_NAME_WIDTH
// letters, digits and underscores in all, then the value as an environment
// variable would hold it, up to SETTING_TEXT_SIZE - 1 bytes.
const size_t CONFIG_NAME_WIDTH = 40;
const size_t CONFIG_LINE_WIDTH = CONFIG_NAME_WIDTH + SETTING_TEXT_SIZE;

// What became of one line that is neither empty nor a comment.
const int16_t CONFIG_USED = 0;         // the door takes its value
const int16_t CONFIG_ENVIRONMENT = 1;  // the environment sets the name (even empty): it wins
const int16_t CONFIG_REPEATED = 2;     // an earlier line set the name
const int16_t CONFIG_MALFORMED = 3;    // no PARLIX_NAME=value
const int16_t CONFIG_TOO_LONG = 4;     // longer than CONFIG_LINE_WIDTH, or its value too long
const int16_t CONFIG_NO_ROOM = 5;      // the platform had no room for its value
struct config_note {
    int16_t line;  // 1 for the file's first
    int16_t kind;
    char name[CONFIG_NAME_WIDTH + 1];  // "" for a malformed line
};

// What load_config found. The lines past the first CONFIG_NOTES_MOST that
// are neither empty nor comments are taken just the same, unnoted.
const int16_t CONFIG_ABSENT = 0;   // there is no file
const int16_t CONFIG_READ = 1;     // it was read
const int16_t CONFIG_REFUSED = 2;  // it is there, but may not be used: runs stop
const int16_t CONFIG_NOTES_MOST = 32;
struct config_found {
    int16_t found;
    int16_t trouble;  // open_trusted's reason, for CONFIG_REFUSED (0: the read failed)
    int16_t notes;    // how many of note[] hold a line, and
    int16_t unnoted;  // whether there were more
    char path[CONFIG_PATH_WIDTH + 1];
    config_note note[CONFIG_NOTES_MOST];
};

// Reads PARLIX.CFG in `folder` (a folder as a prefix of the files in it:
// "" for the current one, or ending in a separator) when the platform
// trusts it, and hands each value whose name the environment does not set
// to adopt_setting, so that from then on environment_text gives it. The
// first line that names a setting wins. A file that is there but is not
// trusted or cannot be read is not used at all. Returns what it found, as
// config_result() tells in full.
int16_t load_config(const char* folder);
const config_found* config_result();

// "PARLIX.CFG line N", for --check.
const size_t CONFIG_LINE_NAME_SIZE = sizeof CONFIG_NAME + 6 + 11;
const char* config_line_name(int16_t line);

// For --check: where environment_text's value of `name` came from, as
// words that follow "from": "the environment", "PARLIX.CFG line N", or ""
// when it is not set. The text stays until the next call of either.
const char* setting_origin(const char* name);

#endif
