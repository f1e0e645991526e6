// The pager's seven settings and PARLIX.DAT, the text file in the host's
// data directory that keeps them.
#ifndef PARLIX_SETTINGS_H
#define PARLIX_SETTINGS_H

#include <cstddef>
#include <cstdint>

#include "dropfile/dropfile.h"
#include "platform/platform.h"
#include "settings/text_file.h"

const size_t PASSWORD_WIDTH = 19;
const size_t MESSAGE_WIDTH = 69;
const size_t NUMBER_LINE_WIDTH = 79;

// The file's name, and room for its path: the data directory and the name.
const char SETTINGS_NAME[] = "PARLIX.DAT";
const size_t SETTINGS_PATH_WIDTH = DROP_TEXT_WIDTH + sizeof SETTINGS_NAME - 1;

struct pager_settings {
    int16_t start_time;               // HHMM, start of the available hours
    int16_t end_time;                 // HHMM, end of the available hours
    int16_t min_after_hours_sl;       // lowest level that may page after hours
    int16_t always_require_password;  // 1: ask for the password at every hour
    char real_password[PASSWORD_WIDTH + 1];
    char fake_password[PASSWORD_WIDTH + 1];
    char no_answer_message[MESSAGE_WIDTH + 1];
    // 1 when PARLIX.DAT exists but could not be read whole: the record does
    // not hold the sysop's settings, so it is never saved over the file.
    int16_t file_unreadable;
    // The file the record was read from (or that there was none), and after
    // a save the file it wrote: a save never replaces a file that another
    // save has put in its place since.
    file_stamp read_from;
};

void default_settings(pager_settings* settings);

// PARLIX.DAT's path: the drop file's data directory immediately followed by
// the name. Returns 0, or -1 (and an empty path) when the data directory was
// too long to be used at all.
int16_t settings_path(const drop_info* drop, char (&path)[SETTINGS_PATH_WIDTH + 1]);

// What reading PARLIX.DAT found. Only a file that is surely not there (no
// entry at all, not even a dangling link, or no data folder) is a first run;
// every other failure keeps the sysop's settings from the run, which must
// not go on with the first-run passwords in their place.
const int16_t SETTINGS_READ = 0;         // the file was read whole
const int16_t SETTINGS_FIRST_RUN = 1;    // there is no file
const int16_t SETTINGS_UNREADABLE = -1;  // it is there but cannot be opened
const int16_t SETTINGS_CUT_SHORT = -2;   // a read failed partway through it
const int16_t SETTINGS_NO_PATH = -3;     // the data folder's path is unusable

// Fills `settings` from PARLIX.DAT, or with the first-run defaults when the
// result is not SETTINGS_READ, and returns one of the results above. Opens
// the file for reading only: it creates and changes nothing.
int16_t read_settings(pager_settings* settings, const drop_info* drop);

// read_settings for a run: on a first run it also creates the file with the
// defaults, silently, when it can. Returns 0 when the run may go on with the
// record (the settings were read, or this is a first run, whether or not
// the file could be created), or SETTINGS_UNREADABLE when PARLIX.DAT is
// there but could not be opened or read whole, or has no usable path.
int16_t load_settings(pager_settings* settings, const drop_info* drop);

// Writes PARLIX.DAT whole or not at all: a new file beside the one it
// replaces (the file a symbolic link leads to), put in its place in one
// step. Returns 0, -1 when nothing was saved, or SETTINGS_OVERTAKEN when
// nothing was saved because the file is no longer the one the record was
// read from (another save came first, or made the file that was missing).
// The old file is then as it was, and settings read from no file are never
// saved over an existing one. After a save the record stands for the new
// file.
const int16_t SETTINGS_OVERTAKEN = -2;
int16_t save_settings(pager_settings* settings, const drop_info* drop);

// Reads one line (without its line end) into `buffer`, which holds `width`
// characters and a NUL. Spaces before the first other character are
// dropped; the part of a line beyond `width` is skipped. Returns the stored
// length, or -1 when the file had already ended (the buffer is then empty).
int16_t read_settings_line(text_reader* reader, char* buffer, size_t width);
// The same into a whole array: its size, less the NUL, is the width.
template <size_t N>
inline int16_t read_settings_line(text_reader* reader, char (&buffer)[N]) {
    return read_settings_line(reader, buffer, N - 1);
}

#endif
