// The command line: the options and the drop file they go with.
#ifndef PARLIX_OPTIONS_H
#define PARLIX_OPTIONS_H

#include <cstdint>

struct run_options {
    const char* drop_path;  // as given, or "chain.txt"
    const char* data_dir;   // --data=DIR, or 0
    const char* log_path;   // --log=FILE, or 0
    int16_t check;          // --check
};

// Reads the command line. --help and --version are answered here and end
// the program with status 0; an option neither it nor the platform's line
// (line_option) knows ends it with 2.
// Up to "--" every argument that begins with "-" (but "-" itself) is an
// option; the first other argument is the drop file, the rest are ignored.
void read_options(int argument_count, char** arguments, run_options* options);

#endif
