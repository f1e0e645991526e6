// The host's drop file: who is calling, whether their terminal takes colour,
// their security level, and where the host keeps its data and sysop log.
#ifndef PARLIX_DROPFILE_H
#define PARLIX_DROPFILE_H

#include <cstddef>
#include <cstdint>

const size_t DROP_TEXT_WIDTH = 80;

struct drop_info {
    char alias[DROP_TEXT_WIDTH + 1];           // line 2, cut to 80
    char real_name[DROP_TEXT_WIDTH + 1];       // line 3, cut to 80
    int16_t security_level;                    // line 11
    int16_t ansi;                              // line 14
    char data_dir[DROP_TEXT_WIDTH + 1];        // line 18
    char sysop_log_path[DROP_TEXT_WIDTH + 1];  // line 17 then line 19
    // A path longer than its width is never cut (that would name another
    // file): it is marked unusable instead and left empty.
    int16_t data_dir_too_long;
    int16_t log_path_too_long;
};

// Fills `info` from the file at `path`. Returns 0, or -1 when the file
// cannot be opened (info is then left as it was).
int16_t load_drop_file(const char* path, drop_info* info);

// The same from bytes already read (at most 1024 of them are looked at).
void parse_drop_file(const char* bytes, size_t count, drop_info* info);

#endif
