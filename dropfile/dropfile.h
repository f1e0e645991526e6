// The host's drop file: who is calling, whether their terminal takes colour,
// their security level, and where the host keeps its data and sysop log.
// The text layouts, told apart by the file's name: CHAIN.TXT (and any name
// not below), DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, SFDOORS.DAT, CALLINFO.BBS,
// TRIBBS.SYS, DOORFILE.SR, UTIDOOR.TXT and XTRN.DAT. The binary layouts (PCBOARD.SYS,
// EXITINFO.BBS, USERS.SYS) are known by name and never read.
#ifndef PARLIX_DROPFILE_H
#define PARLIX_DROPFILE_H

#include <cstddef>
#include <cstdint>

const size_t DROP_TEXT_WIDTH = 80;

const int16_t DROP_CHAIN = 0;     // any name not below
const int16_t DROP_DOOR32 = 1;    // door32.sys
const int16_t DROP_DOOR_SYS = 2;  // door.sys
const int16_t DROP_DORINFO = 3;   // dorinfo*.def
const int16_t DROP_SFDOORS = 4;   // sfdoors.dat
const int16_t DROP_CALLINFO = 5;  // callinfo.bbs
const int16_t DROP_TRIBBS = 6;    // tribbs.sys
const int16_t DROP_DOORFILE = 7;  // doorfile.sr
const int16_t DROP_UTIDOOR = 8;   // utidoor.txt
const int16_t DROP_XTRN = 9;      // xtrn.dat
const int16_t DROP_LAYOUTS = 10;
// pcboard.sys, exitinfo.bbs, users.sys: binary records with the caller's
// password inside; refused unread.
const int16_t DROP_BINARY = 10;

// Each text layout's usual name, by the codes above: what a folder is
// searched for, in this order (dorinfo1.def for the first node; the
// DORINFOx.DEF of another node comes right after it).
extern const char* const DROP_FILE_NAMES[DROP_LAYOUTS];

// A layout's name as --check tells it: its usual name in capitals, and
// DORINFO for every DORINFOn.DEF.
const size_t LAYOUT_NAME_SIZE = 13;
void layout_name(int16_t format, char (&name)[LAYOUT_NAME_SIZE]);

// What a layout has no line for, as bits: the door reads level 0, no
// colour, no node, or one name as both alias and real name.
const int16_t DROP_LACKS_LEVEL = 1;
const int16_t DROP_LACKS_COLOUR = 2;
const int16_t DROP_LACKS_NODE = 4;
const int16_t DROP_ONE_NAME = 8;
// Not a lack: the alias line may hold a host's 8-character chat handle (the
// alias cut to 8), which is taken for the name it cuts when it starts it.
const int16_t DROP_CHAT_HANDLE = 16;
int16_t drop_lacks(int16_t format);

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
    int16_t node_named;  // 1 when the drop file names a node (1 to 65535)
    uint16_t node;
    // CHAIN.TXT: how much of sysop_log_path is line 17, and what was done
    // about folders written without a separator at their end (DROP_*
    // below; set by the run, not by the reader).
    int16_t log_folder_length;
    int16_t folder_notes;
    // DOOR32.SYS lines 1 and 2 (0 and -1 in the other layouts): 2 is telnet,
    // and the handle then may be a socket the host handed down.
    int16_t comm_type;
    int16_t comm_handle;
    // DOOR32.SYS line 4, the host's name and version, cut to 80 ("" in the
    // other layouts): some hosts' sockets come with telnet taken out.
    char host_name[DROP_TEXT_WIDTH + 1];
};

const int16_t DROP_DATA_SEPARATOR_ADDED = 1;  // line 18 got one
const int16_t DROP_DATA_JOINED_KEPT = 2;      // PARLIX.DAT stays where it was
const int16_t DROP_LOG_SEPARATOR_ADDED = 4;   // line 17 got one
const int16_t DROP_LOG_JOINED_KEPT = 8;       // the log stays where it was

// The layout a drop file of this path is read as: by its last component,
// in any letter case.
int16_t drop_format(const char* path);

// Fills `info` from the file at `path`, read in the layout its name gives.
// Returns 0, or -1 when the file cannot be opened or read, or is of a
// binary layout (info is then left as it was).
int16_t load_drop_file(const char* path, drop_info* info);

// The same from bytes already read: at most 1024 of them are looked at for
// CHAIN.TXT and 4096 for the others; one more than that tells that the file
// went on beyond them. XTRN.DAT's real name, after its list of programs, is
// looked for in the first DROP_COUNTED_READ_MOST bytes; past them, or when
// it is not there, the name of line 1 is both. A binary layout's format
// gives an empty record.
const uint32_t DROP_COUNTED_READ_MOST = 65536;
void parse_drop_file(const char* bytes, size_t count, drop_info* info, int16_t format = DROP_CHAIN);

#endif
