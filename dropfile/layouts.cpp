// The four layouts: how a drop file's name tells its layout, and which line
// of each holds what the door reads.
#include "dropfile/layouts.h"

#include "terminal/text.h"

const char* const DROP_FILE_NAMES[DROP_LAYOUTS] = {"chain.txt", "door32.sys", "door.sys", "dorinfo1.def"};

// Where each layout keeps what the door reads: indexes of lines (line 1 is
// 0). DORINFO's name is lines 7 and 8 joined, and is its alias too.
const uint8_t NO_LINE = 0xff;
struct layout {
    uint8_t alias, real_name, level, colour, node;
};
static const layout LAYOUTS[] = {
    {1, 2, 10, 13, NO_LINE},  // CHAIN.TXT
    {6, 5, 7, 9, 10},         // DOOR32.SYS
    {35, 9, 14, 19, 3},       // DOOR.SYS
    {6, 6, 10, 9, NO_LINE},   // DORINFOn.DEF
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

int16_t drop_format(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; p++) {
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    }
    size_t length = text_length(name);
    for (int16_t format = DROP_DOOR32; format <= DROP_DOOR_SYS; format++) {
        if (is_word(name, DROP_FILE_NAMES[format])) return format;
    }
    if (length >= 11 && starts_with(name, "dorinfo") && starts_with(name + length - 4, ".def"))
        return DROP_DORINFO;
    return DROP_CHAIN;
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
    if (cut_line == 16 || cut_line == 18 || append_whole(info->sysop_log_path, line[16]) != 0 ||
        append_whole(info->sysop_log_path, line[18]) != 0) {
        info->sysop_log_path[0] = 0;
        info->log_path_too_long = 1;
    }
}

void fill_layout(const char* const (&line)[DROP_MAX_LINES], int16_t cut_line, int16_t format, drop_info* info) {
    const layout& l = LAYOUTS[format];
    info->format = format;
    char(&name)[DROP_TEXT_WIDTH + 1] = info->real_name;
    copy_text(name, line[l.real_name]);
    if (format == DROP_DORINFO && line[7][0] != 0) {
        // First and last name; a caller with no last name gets no space.
        append_cut(name, " ");
        append_cut(name, line[7]);
    }
    // A DOOR.SYS user without a handle pages under their name.
    const char* alias = line[l.alias];
    if (format == DROP_DORINFO || (format == DROP_DOOR_SYS && alias[0] == 0)) alias = name;
    copy_text(info->alias, alias);
    info->security_level = parse_decimal(line[l.level]);
    const char* colour = line[l.colour];
    info->ansi = parse_decimal(colour);
    if (format == DROP_DOOR_SYS) info->ansi = is_word(colour, "gr") || is_word(colour, "rip");
    else if (format != DROP_CHAIN) info->ansi = info->ansi != 0;
    info->node_named = l.node != NO_LINE;
    info->node = info->node_named ? parse_decimal(line[l.node]) : 0;
    info->comm_type = 0;
    info->comm_handle = -1;
    if (format == DROP_DOOR32) {
        info->comm_type = parse_decimal(line[0]);
        info->comm_handle = parse_decimal(line[1]);
    }

    if (format == DROP_CHAIN) {
        fill_chain_paths(line, cut_line, info);
        return;
    }
    // These layouts name no folders: PARLIX.DAT and the log are in the
    // current folder unless the command line puts them elsewhere.
    info->data_dir[0] = 0;
    info->data_dir_too_long = 0;
    copy_text(info->sysop_log_path, DEFAULT_LOG_NAME);
    info->log_path_too_long = 0;
}
