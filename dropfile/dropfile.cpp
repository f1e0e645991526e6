// The drop-file reader. One read of at most 1024 bytes for CHAIN.TXT, 4096
// for the other layouts (DOOR.SYS with long paths runs past 1024). Lines end
// at CR LF, or at a CR or an LF alone (hosts on POSIX systems write LF, a
// few CR).
#include "dropfile/dropfile.h"

#include "platform/platform.h"
#include "terminal/text.h"

static const uint16_t CHAIN_READ_SIZE = 1024;
static const uint16_t DROP_READ_SIZE = 4096;
static const int16_t MAX_LINES = 52;  // DOOR.SYS

// The bytes read and one more, plus the NUL that ends the last line. Kept
// out of the stack, which is small in PARLIX.COM.
static char drop_text[DROP_READ_SIZE + 2];

// Where each layout keeps what the door reads: indexes of lines (line 1 is
// 0). DORINFO's name is lines 7 and 8 joined, and is its alias too.
const uint8_t NO_LINE = 0xff;
struct layout {
    uint8_t alias, real_name, level, colour, node;
};
const char* const DROP_FILE_NAMES[DROP_LAYOUTS] = {"chain.txt", "door32.sys", "door.sys", "dorinfo1.def"};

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

static char lower_case(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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

// Splits the `count` bytes in drop_text into lines and fills the record in
// the layout `format`.
static void fill_from_text(uint16_t count, int16_t format, drop_info* info) {
    const uint16_t limit = format == DROP_CHAIN ? CHAIN_READ_SIZE : DROP_READ_SIZE;
    const bool truncated = count > limit;
    // A CR that is the last byte looked at and the LF just past it end the
    // line whole.
    const bool whole = truncated && drop_text[limit - 1] == '\r' && drop_text[limit] == '\n';
    if (truncated) count = limit;
    drop_text[count] = 0;

    // Lines that were never recorded read as empty text: they point at the
    // NUL just past the bytes read.
    const char* line[MAX_LINES];
    for (int16_t i = 0; i < MAX_LINES; i++) line[i] = drop_text + count;
    line[0] = drop_text;
    int16_t lines = 1;
    for (uint16_t i = 0; i < count; i++) {
        char c = drop_text[i];
        if (c != '\r' && c != '\n') continue;
        // CR LF is one line end; CR alone and LF alone are one each.
        if (c == '\r' && drop_text[i + 1] == '\n' && i + 1 < count) drop_text[i++] = 0;
        drop_text[i] = 0;
        if (lines < MAX_LINES) line[lines++] = drop_text + i + 1;
    }
    // When the file went on past the read, the last line that began within
    // it is cut short.
    const int16_t cut_line = truncated && !whole ? static_cast<int16_t>(lines - 1) : -1;

    const layout& l = LAYOUTS[format];
    info->format = format;
    char (&name)[DROP_TEXT_WIDTH + 1] = info->real_name;
    copy_text(info->real_name, line[l.real_name]);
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

void parse_drop_file(const char* bytes, size_t count, drop_info* info, int16_t format) {
    if (count > DROP_READ_SIZE + 1) count = DROP_READ_SIZE + 1;
    for (size_t i = 0; i < count; i++) drop_text[i] = bytes[i];
    fill_from_text(static_cast<uint16_t>(count), format, info);
}

int16_t load_drop_file(const char* path, drop_info* info) {
    int16_t format = drop_format(path);
    int16_t handle = file_open(path, FILE_READ);
    if (handle < 0) return -1;
    // One byte more than is looked at tells whether the file goes on.
    const uint16_t limit = format == DROP_CHAIN ? CHAIN_READ_SIZE : DROP_READ_SIZE;
    int16_t got = file_read(handle, drop_text, static_cast<uint16_t>(limit + 1));
    file_close(handle);
    // A file that opens but cannot be read is as unreadable as a missing
    // one: it must not pass for an empty drop file.
    if (got < 0) return -1;
    fill_from_text(static_cast<uint16_t>(got), format, info);
    return 0;
}
