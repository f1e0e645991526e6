// The drop file a run reads, found and loaded as the command line says.
#ifndef PARLIX_DROP_FOR_RUN_H
#define PARLIX_DROP_FOR_RUN_H

#include <cstdint>

#include "dropfile/dropfile.h"
#include "request/options.h"

// Loads the drop file the options name: a folder is searched for the names
// of DROP_FILE_NAMES in that order, in any letter case, with a DORINFOx.DEF
// of another node (x any other digit or letter) right after dorinfo1.def
// when the folder holds exactly one. CHAIN.TXT's folders named without a
// separator at their end get one when they are there (see folder_notes).
// `found` gets the path read. Then --data and --log are put in place of
// what the drop file says. Returns 0, or -1 when no drop file could be read.
// The other nodes' DORINFOx.DEF: 0 to DORINFO_NODE_COUNT - 1 stand for
// 0, 2-9 and a-z. find_node_dorinfo stores the path of that one in the
// folder `prefix` (a path ending in a separator) in `found` and returns 0,
// or -1 when it is not there.
const int16_t DORINFO_NODE_COUNT = 35;
int16_t find_node_dorinfo(const char* prefix, int16_t index, char (&found)[DROP_TEXT_WIDTH + 1]);

int16_t load_drop_for_run(const run_options* options, drop_info* drop, char (&found)[DROP_TEXT_WIDTH + 1]);

// `folder` as a prefix of the files in it: with a separator at its end
// (none is added to an empty one, the current folder). -1 when it does not
// fit DROP_TEXT_WIDTH.
int16_t folder_prefix(char (&prefix)[DROP_TEXT_WIDTH + 1], const char* folder);

#endif
