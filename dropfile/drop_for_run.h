// The drop file a run reads, found and loaded as the command line says.
#ifndef PARLIX_DROP_FOR_RUN_H
#define PARLIX_DROP_FOR_RUN_H

#include <cstdint>

#include "dropfile/dropfile.h"

// The other nodes' DORINFOx.DEF: 0 to DORINFO_NODE_COUNT - 1 stand for
// 0, 2-9 and a-z. find_node_dorinfo stores the path of that one in the
// folder `prefix` (a path ending in a separator) in `found` and returns 0,
// or -1 when it is not there.
const int16_t DORINFO_NODE_COUNT = 35;
int16_t find_node_dorinfo(const char* prefix, int16_t index, char (&found)[DROP_TEXT_WIDTH + 1]);

// Loads the drop file the command line names (`drop_path`): a folder is
// searched for the names of DROP_FILE_NAMES, in any letter case, with a
// DORINFOx.DEF of another node (x any other digit or letter) right after
// dorinfo1.def when the folder holds exactly one. A host leaves the files of
// earlier calls there: the newest is read, and of those written together
// with it (within DROP_WRITTEN_TOGETHER seconds of it) the first in that
// order. A file whose time cannot be told counts as written together.
// CHAIN.TXT's folders named without a separator at their end get one when
// they are there (see folder_notes). `found` gets the path read. Then
// --data and --log (`data_dir`, `log_path`; 0 when not given) are put in
// place of what the drop file says. Returns 0, or -1 when no drop file
// could be read.
const int32_t DROP_WRITTEN_TOGETHER = 10;
int16_t load_drop_for_run(const char* drop_path, const char* data_dir, const char* log_path, drop_info* drop,
                          char (&found)[DROP_TEXT_WIDTH + 1]);

// The drop files of the folder the last load searched that it passed over,
// one by one from index 0: the path of this one in `path`, and
// PASSED_OVER_OLDER with how many seconds older than the file read it is in
// `older`, or PASSED_OVER_BY_ORDER for one written together with it and
// later in the order. -1 past the last (at once when no folder was searched).
const int16_t PASSED_OVER_OLDER = 0;
const int16_t PASSED_OVER_BY_ORDER = 1;
int16_t passed_over(int16_t index, const char** path, int32_t* older);

// `folder` as a prefix of the files in it: with a separator at its end
// (none is added to an empty one, the current folder). -1 when it does not
// fit DROP_TEXT_WIDTH.
int16_t folder_prefix(char (&prefix)[DROP_TEXT_WIDTH + 1], const char* folder);

#endif
