// The command line: the options and the drop file they go with, and finding
// and loading that drop file with the folders the options name.
#ifndef PARLIX_OPTIONS_H
#define PARLIX_OPTIONS_H

#include <cstdint>

#include "dropfile/dropfile.h"

struct run_options {
    const char* drop_path;  // as given, or "chain.txt"
    const char* data_dir;   // --data=DIR, or 0
    const char* log_path;   // --log=FILE, or 0
    int16_t check;          // --check
};

// Reads the command line. --help and --version are answered here and end
// the program with status 0; an option it does not know ends it with 2.
// Up to "--" every argument that begins with "-" (but "-" itself) is an
// option; the first other argument is the drop file, the rest are ignored.
void read_options(int argument_count, char** arguments, run_options* options);

// Loads the drop file the options name: a folder is searched for chain.txt,
// door32.sys, door.sys and dorinfo1.def in that order, in any letter case.
// `found` (DROP_TEXT_WIDTH + 1 bytes) gets the path read. Then --data and
// --log are put in place of what the drop file says. Returns 0, or -1 when
// no drop file could be read.
int16_t load_drop_for_run(const run_options* options, drop_info* drop, char* found);

// --check: reports what a run would use and what is wrong with it, changes
// nothing, and ends the program: 0 when a caller would get a working page,
// 1 otherwise. `loaded` is load_drop_for_run's result.
[[noreturn]] void run_check(const run_options* options, int16_t loaded, const char* found, const drop_info* drop);

#endif
