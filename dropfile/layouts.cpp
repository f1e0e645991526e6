// The layouts: how a drop file's name tells its layout, and which line of
// each holds what the door reads. Every text layout is a row of the table
// below, its name one of DROP_FILE_NAMES; what a layout reads beyond the
// table's columns (DOOR32.SYS's comm lines, CHAIN.TXT's paths, XTRN.DAT's
// counted name) is code of its own.
#include "dropfile/layouts.h"

#include "terminal/text.h"
#include "terminal/values.h"

const char* const DROP_FILE_NAMES[DROP_LAYOUTS] = {"chain.txt",   "door32.sys",   "door.sys",   "dorinfo1.def",
                                                   "sfdoors.dat", "callinfo.bbs", "tribbs.sys", "doorfile.sr",
                                                   "utidoor.txt", "xtrn.dat"};

void layout_name(int16_t format, char (&name)[LAYOUT_NAME_SIZE]) {
    copy_text(name, DROP_FILE_NAMES[format]);
    if (format == DROP_DORINFO) name[7] = 0;
    for (char* c = name; *c != 0; c++) *c = upper_case(*c);
}

// Names of the binary layouts, which are never read.
static const char* const BINARY_NAMES[] = {"pcboard.sys", "exitinfo.bbs", "users.sys"};

// How a layout's colour line reads.
const uint8_t COLOUR_NUMBER = 0;    // the number as it is (CHAIN.TXT)
const uint8_t COLOUR_NONZERO = 1;   // any number but 0
const uint8_t COLOUR_ONE = 2;       // 1 alone; 0 and -1 (unknown) are plain
const uint8_t COLOUR_GRAPHICS = 3;  // GR or RIP
const uint8_t COLOUR_WORDS = 4;     // TRUE, COLOR or Y
const uint8_t COLOUR_YES = 5;       // Yes; Mono (ANSI without colour) and No are plain

// The colour words, lower case, by the rules above: each list ends in an
// empty word.
static const char* const GRAPHICS_WORDS[] = {"gr", "rip", ""};
static const char* const COLOUR_YES_WORDS[] = {"true", "color", "y", ""};

// How a layout's names read.
const uint8_t NAMES_AS_THEY_ARE = 0;
const uint8_t JOIN_NAMES = 1;     // the name is two lines, first and last
const uint8_t ALIAS_OR_NAME = 2;  // an empty alias pages under the name
const uint8_t CUT_HANDLE = 4;     // an alias of 8 that starts a longer name is that name cut

// Where each layout keeps what the door reads: indexes of lines (line 1 is
// 0). A layout with one name has it on both name lines.
const uint8_t NO_LINE = 0xff;
// XTRN.DAT's real name: the line NAME_AFTER_PROGRAMS past the count of
// programs on line 32 (line 44 + N).
const uint8_t COUNTED_LINE = 0xfe;
const uint8_t PROGRAM_COUNT_LINE = 31;
const int32_t NAME_AFTER_PROGRAMS = 43;
struct layout {
    uint8_t alias, real_name, level, colour, node;
    uint8_t colour_rule, name_rule;
};
static const layout LAYOUTS[DROP_LAYOUTS + 1] = {
    {1, 2, 10, 13, NO_LINE, COLOUR_NUMBER, NAMES_AS_THEY_ARE},                         // CHAIN.TXT
    {6, 5, 7, 9, 10, COLOUR_NONZERO, NAMES_AS_THEY_ARE},                               // DOOR32.SYS
    {35, 9, 14, 19, 3, COLOUR_GRAPHICS, ALIAS_OR_NAME | CUT_HANDLE},                   // DOOR.SYS
    {6, 6, 10, 9, NO_LINE, COLOUR_NONZERO, JOIN_NAMES},                                // DORINFOn.DEF
    {1, 1, 10, 9, 23, COLOUR_WORDS, NAMES_AS_THEY_ARE},                                // SFDOORS.DAT
    {0, 0, 3, 5, 34, COLOUR_WORDS, NAMES_AS_THEY_ARE},                                 // CALLINFO.BBS
    {18, 1, 3, 5, 10, COLOUR_WORDS, ALIAS_OR_NAME | CUT_HANDLE},                       // TRIBBS.SYS
    {0, 7, NO_LINE, 1, NO_LINE, COLOUR_ONE, NAMES_AS_THEY_ARE},                        // DOORFILE.SR
    {0, 0, NO_LINE, NO_LINE, NO_LINE, COLOUR_NONZERO, NAMES_AS_THEY_ARE},              // UTIDOOR.TXT
    {0, COUNTED_LINE, 12, 9, 7, COLOUR_YES, NAMES_AS_THEY_ARE},                        // XTRN.DAT
    {NO_LINE, NO_LINE, NO_LINE, NO_LINE, NO_LINE, COLOUR_NONZERO, NAMES_AS_THEY_ARE},  // binary: nothing
};

// Appends as much of `source` to a name as its width takes.
static void append_cut(char (&name)[DROP_TEXT_WIDTH + 1], const char* source) {
    size_t used = text_length(name);
    copy_text(name + used, DROP_TEXT_WIDTH - used, source);
}

// Whether `text` begins with `prefix` (lower case), in any letter case.
static bool starts_with(const char* text, const char* prefix) {
    for (; *prefix != 0; text++, prefix++) {
        if (lower_case(*text) != *prefix) return false;
    }
    return true;
}

// Whether `text` is `word` (lower case), in any letter case.
static bool is_word(const char* text, const char* word) {
    return text_length(text) == text_length(word) && starts_with(text, word);
}

// Whether `text` is one of `words` (a list ending in an empty word).
static bool is_one_of(const char* text, const char* const* words) {
    for (; (*words)[0] != 0; words++) {
        if (is_word(text, *words)) return true;
    }
    return false;
}

int16_t drop_format(const char* path) {
    // The name is what follows the last "/", backslash or ":", whatever the
    // platform's own separators: a host on another system (or a sysop
    // copying its path) may write C:\BBS\NODE1\DOOR.SYS, which is a
    // DOOR.SYS on Linux too, where a backslash is no separator.
    const char* name = path;
    for (const char* p = path; *p != 0; p++) {
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    }
    size_t length = text_length(name);
    for (int16_t format = DROP_DOOR32; format < DROP_LAYOUTS; format++) {
        if (format != DROP_DORINFO && is_word(name, DROP_FILE_NAMES[format])) return format;
    }
    if (length >= 11 && starts_with(name, "dorinfo") && starts_with(name + length - 4, ".def"))
        return DROP_DORINFO;
    for (const char* binary : BINARY_NAMES) {
        if (is_word(name, binary)) return DROP_BINARY;
    }
    return DROP_CHAIN;
}

int16_t drop_lacks(int16_t format) {
    const layout& l = LAYOUTS[format];
    int16_t lacks = 0;
    if (l.level == NO_LINE) lacks |= DROP_LACKS_LEVEL;
    if (l.colour == NO_LINE) lacks |= DROP_LACKS_COLOUR;
    if (l.node == NO_LINE) lacks |= DROP_LACKS_NODE;
    if (l.alias == l.real_name) lacks |= DROP_ONE_NAME;
    if (l.name_rule & CUT_HANDLE) lacks |= DROP_CHAT_HANDLE;
    return lacks;
}

// CHAIN.TXT's paths: line 18 the data folder, lines 17 and 19 the log.
// `cut_line` is the index of the line the read cut short, or -1.
static void fill_chain_paths(const char* const* line, int16_t cut_line, drop_info* info) {
    // A path cut by the read names another file, as one cut to width would.
    info->data_dir_too_long = 0;
    if (cut_line == 17 || copy_text(info->data_dir, line[17]) != 0) {
        info->data_dir[0] = 0;
        info->data_dir_too_long = 1;
    }
    info->log_path_too_long = 0;
    info->sysop_log_path[0] = 0;
    info->log_folder_length = 0;
    if (cut_line == 16 || cut_line == 18 || append_whole(info->sysop_log_path, line[16]) != 0 ||
        append_whole(info->sysop_log_path, line[18]) != 0) {
        info->sysop_log_path[0] = 0;
        info->log_path_too_long = 1;
    } else {
        info->log_folder_length = static_cast<int16_t>(text_length(line[16]));
    }
}

int32_t fill_layout(const char* const (&line)[DROP_MAX_LINES], int16_t cut_line, int16_t format, drop_info* info) {
    const layout& l = LAYOUTS[format];
    // The line a layout does not have reads as empty text; a counted line,
    // until it is found, as line 1.
    const char* const empty = "";
    auto text = [&](uint8_t index) {
        return index == NO_LINE ? empty : index == COUNTED_LINE ? line[0] : line[index];
    };
    info->format = format;
    info->folder_notes = 0;
    char(&name)[DROP_TEXT_WIDTH + 1] = info->real_name;
    const char* first = text(l.real_name);
    copy_text(name, first);
    // First and last name; a caller with no last name gets no space, and a
    // host that writes one word on both lines has it shown once.
    if ((l.name_rule & JOIN_NAMES) && line[7][0] != 0 && !text_equal(first, line[7])) {
        append_cut(name, " ");
        append_cut(name, line[7]);
    }
    const char* alias = text(l.alias);
    if (l.name_rule & JOIN_NAMES) alias = name;
    if ((l.name_rule & ALIAS_OR_NAME) && alias[0] == 0) alias = name;
    // A host's chat handle is the name cut to 8: the whole name is meant.
    size_t full = text_length(first);
    if ((l.name_rule & CUT_HANDLE) && text_length(alias) == 8 && full > 8) {
        size_t i = 0;
        while (i < 8 && alias[i] == first[i]) i++;
        if (i == 8) alias = first;
    }
    copy_text(info->alias, alias);
    info->security_level = parse_decimal(text(l.level));

    const char* colour = text(l.colour);
    int16_t number = parse_decimal(colour);
    switch (l.colour_rule) {
    case COLOUR_NUMBER:
        info->ansi = number;
        break;
    case COLOUR_ONE:
        info->ansi = number == 1;
        break;
    case COLOUR_GRAPHICS:
        info->ansi = is_one_of(colour, GRAPHICS_WORDS);
        break;
    case COLOUR_WORDS:
        info->ansi = is_one_of(colour, COLOUR_YES_WORDS);
        break;
    case COLOUR_YES:
        info->ansi = is_word(colour, "yes");
        break;
    default:
        info->ansi = number != 0;
        break;
    }
    info->node = parse_node(text(l.node));
    info->node_named = info->node != 0;
    info->comm_type = 0;
    info->comm_handle = -1;
    const bool door32 = format == DROP_DOOR32;
    copy_text(info->host_name, door32 ? line[3] : empty);
    if (door32) {
        info->comm_type = parse_decimal(line[0]);
        info->comm_handle = parse_handle(line[1]);
    }

    if (format == DROP_CHAIN) {
        fill_chain_paths(line, cut_line, info);
        return -1;
    }
    // These layouts name no folders: PARLIX.DAT and the log are in the
    // current folder unless the command line puts them elsewhere.
    info->data_dir[0] = 0;
    info->data_dir_too_long = 0;
    copy_text(info->sysop_log_path, DEFAULT_LOG_NAME);
    info->log_path_too_long = 0;
    info->log_folder_length = 0;
    if (l.real_name != COUNTED_LINE || cut_line == PROGRAM_COUNT_LINE) return -1;
    int16_t programs = parse_decimal(line[PROGRAM_COUNT_LINE]);
    return programs < 0 ? -1 : NAME_AFTER_PROGRAMS + programs;
}
