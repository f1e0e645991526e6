// --check: what a run would read and use, told to the sysop at a shell.
#ifndef PARLIX_CHECK_H
#define PARLIX_CHECK_H

#include <cstdint>

#include "dropfile/dropfile.h"
#include "request/options.h"

// Reports what a run would use and what is wrong with it, changes nothing,
// and ends the program: 0 when a caller would get a working page, 1
// otherwise. `loaded` is load_drop_for_run's result, `found` the path it read.
[[noreturn]] void run_check(const run_options* options, int16_t loaded, const char* found, const drop_info* drop);

// --check --notify: one test notice through the notifier, told as a line
// of the report. Ends the program: 1 when it failed or hung, 0 otherwise.
[[noreturn]] void run_notice_check();

#endif
