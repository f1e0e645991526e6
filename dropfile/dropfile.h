// The host's drop file: who is calling, whether their terminal takes colour,
// their security level, and where the host keeps its data and sysop log.
// Four layouts, told apart by the file's name: CHAIN.TXT (and any name not
// below), DOOR32.SYS, DOOR.SYS and DORINFOn.DEF.
#ifndef PARLIX_DROPFILE_H
#define PARLIX_DROPFILE_H

#include <cstddef>
#include <cstdint>

const size_t DROP_TEXT_WIDTH = 80;

const int16_t DROP_CHAIN = 0;     // any name not below
const int16_t DROP_DOOR32 = 1;    // door32.sys
const int16_t DROP_DOOR_SYS = 2;  // door.sys
const int16_t DROP_DORINFO = 3;   // dorinfo*.def
const int16_t DROP_LAYOUTS = 4;

// Each layout's usual name, by the codes above: what a folder is searched
// for, in this order (dorinfo1.def for the first node).
extern const char* const DROP_FILE_NAMES[DROP_LAYOUTS];

// The log of a layout that names none, in the data folder.
const char DEFAULT_LOG_NAME[] = "PARLIX.LOG";

struct drop_info {
    char alias[DROP_TEXT_WIDTH + 1];           // CHAIN.TXT line 2, cut to 80
    char real_name[DROP_TEXT_WIDTH + 1];       // line 3, cut to 80
    int16_t security_level;                    // line 11
    int16_t ansi;                              // line 14
    char data_dir[DROP_TEXT_WIDTH + 1];        // line 18
    char sysop_log_path[DROP_TEXT_WIDTH + 1];  // line 17 then line 19
    // A path longer than its width is never cut (that would name another
    // file): it is marked unusable instead and left empty.
    int16_t data_dir_too_long;
    int16_t log_path_too_long;
    int16_t format;      // DROP_CHAIN ...
    int16_t node_named;  // 1 when the layout names the node (DOOR32, DOOR.SYS)
    int16_t node;
    // DOOR32.SYS lines 1 and 2 (0 and -1 in the other layouts): 2 is telnet,
    // and the handle then may be a socket the host handed down.
    int16_t comm_type;
    int16_t comm_handle;
};

// The layout a drop file of this path is read as: by its last component,
// in any letter case.
int16_t drop_format(const char* path);

// Fills `info` from the file at `path`, read in the layout its name gives.
// Returns 0, or -1 when the file cannot be opened or read (info is then left
// as it was).
int16_t load_drop_file(const char* path, drop_info* info);

// The same from bytes already read: at most 1024 of them are looked at for
// CHAIN.TXT and 4096 for the others; one more than that tells that the file
// went on beyond them.
void parse_drop_file(const char* bytes, size_t count, drop_info* info, int16_t format = DROP_CHAIN);

#endif
