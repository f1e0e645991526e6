// The drop-file reader. One read of at most 1024 bytes; lines end at CR LF,
// or at a CR or an LF alone (hosts on POSIX systems write LF, a few CR).
#include "dropfile/dropfile.h"

#include "platform/platform.h"
#include "terminal/text.h"

static const size_t DROP_READ_SIZE = 1024;
static const int16_t MAX_LINES = 30;

void parse_drop_file(const char* bytes, size_t count, drop_info* info) {
    char text[DROP_READ_SIZE + 1];
    const bool truncated = count > DROP_READ_SIZE;
    if (truncated) count = DROP_READ_SIZE;
    for (size_t i = 0; i < count; i++) text[i] = bytes[i];
    text[count] = 0;

    // Lines that were never recorded read as empty text: they point at the
    // NUL just past the bytes read.
    size_t starts[MAX_LINES];
    for (int16_t i = 0; i < MAX_LINES; i++) starts[i] = count;
    starts[0] = 0;
    int16_t lines = 1;
    for (size_t i = 0; i < count; i++) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        // CR LF is one line end; CR alone and LF alone are one each.
        if (text[i] == '\r' && i + 1 < count && text[i + 1] == '\n') text[i++] = 0;
        text[i] = 0;
        if (lines < MAX_LINES) starts[lines++] = i + 1;
    }
    // When the file went on past the read, the last line that began within
    // it is cut short (-1: no line is).
    // A CR that is the last byte read and the LF just past it end the line
    // whole.
    const bool whole = truncated && bytes[count - 1] == '\r' && bytes[count] == '\n';
    const int16_t cut_line = truncated && !whole ? static_cast<int16_t>(lines - 1) : -1;

    const char* line[MAX_LINES];
    for (int16_t i = 0; i < MAX_LINES; i++) line[i] = text + starts[i];

    copy_text(info->alias, DROP_TEXT_WIDTH, line[1]);
    copy_text(info->real_name, DROP_TEXT_WIDTH, line[2]);
    info->security_level = parse_decimal(line[10]);
    info->ansi = parse_decimal(line[13]);

    // A path cut by the read names another file, as one cut to width would.
    const bool cut_17 = cut_line == 16;
    const bool cut_18 = cut_line == 17;
    const bool cut_19 = cut_line == 18;
    info->data_dir_too_long = 0;
    if (cut_18 || copy_text(info->data_dir, DROP_TEXT_WIDTH, line[17]) != 0) {
        info->data_dir[0] = 0;
        info->data_dir_too_long = 1;
    }
    info->log_path_too_long = 0;
    info->sysop_log_path[0] = 0;
    if (cut_17 || cut_19 || append_whole(info->sysop_log_path, DROP_TEXT_WIDTH, line[16]) != 0 ||
        append_whole(info->sysop_log_path, DROP_TEXT_WIDTH, line[18]) != 0) {
        info->sysop_log_path[0] = 0;
        info->log_path_too_long = 1;
    }
}

int16_t load_drop_file(const char* path, drop_info* info) {
    int16_t handle = file_open(path, FILE_READ);
    if (handle < 0) return -1;
    // One byte more than is looked at tells whether the file goes on.
    char bytes[DROP_READ_SIZE + 1];
    int16_t got = file_read(handle, bytes, DROP_READ_SIZE + 1);
    file_close(handle);
    // A file that opens but cannot be read is as unreadable as a missing
    // one: it must not pass for an empty drop file.
    if (got < 0) return -1;
    parse_drop_file(bytes, static_cast<size_t>(got), info);
    return 0;
}
