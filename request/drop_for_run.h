// The drop file a run reads, found and loaded as the command line says.
#ifndef PARLIX_DROP_FOR_RUN_H
#define PARLIX_DROP_FOR_RUN_H

#include <cstdint>

#include "dropfile/dropfile.h"
#include "request/options.h"

// Loads the drop file the options name: a folder is searched for chain.txt,
// door32.sys, door.sys and dorinfo1.def in that order, in any letter case.
// `found` gets the path read. Then --data and --log are put in place of
// what the drop file says. Returns 0, or -1 when no drop file could be read.
int16_t load_drop_for_run(const run_options* options, drop_info* drop, char (&found)[DROP_TEXT_WIDTH + 1]);

// `folder` as a prefix of the files in it: with a separator at its end
// (none is added to an empty one, the current folder). -1 when it does not
// fit DROP_TEXT_WIDTH.
int16_t folder_prefix(char (&prefix)[DROP_TEXT_WIDTH + 1], const char* folder);

#endif
