// The drop-file reader. One read of at most 1024 bytes; lines end at CR
// (the next one starts two bytes on, past its LF) or at a bare LF, which
// hosts on POSIX systems write.
#include "dropfile/dropfile.h"

#include "platform/platform.h"
#include "terminal/text.h"

static const size_t DROP_READ_SIZE = 1024;
static const int16_t MAX_LINES = 30;

void parse_drop_file(const char* bytes, size_t count, drop_info* info) {
    char text[DROP_READ_SIZE + 1];
    if (count > DROP_READ_SIZE) count = DROP_READ_SIZE;
    for (size_t i = 0; i < count; i++) text[i] = bytes[i];
    text[count] = 0;

    // Lines that were never recorded read as empty text: they point at the
    // NUL just past the bytes read.
    size_t starts[MAX_LINES];
    for (int16_t i = 0; i < MAX_LINES; i++) starts[i] = count;
    starts[0] = 0;
    int16_t lines = 1;
    for (size_t i = 0; i < count; i++) {
        size_t next;
        if (text[i] == '\r') {
            next = i + 2;
        } else if (text[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            next = i + 1;
        } else {
            continue;
        }
        text[i] = 0;
        if (next > count) next = count;
        if (lines < MAX_LINES) starts[lines++] = next;
    }

    const char* line[MAX_LINES];
    for (int16_t i = 0; i < MAX_LINES; i++) line[i] = text + starts[i];

    copy_text(info->alias, DROP_TEXT_WIDTH, line[1]);
    copy_text(info->real_name, DROP_TEXT_WIDTH, line[2]);
    info->security_level = parse_decimal(line[10]);
    info->ansi = parse_decimal(line[13]);

    info->data_dir_too_long = 0;
    if (copy_text(info->data_dir, DROP_TEXT_WIDTH, line[17]) != 0) {
        info->data_dir[0] = 0;
        info->data_dir_too_long = 1;
    }
    info->log_path_too_long = 0;
    info->sysop_log_path[0] = 0;
    if (append_whole(info->sysop_log_path, DROP_TEXT_WIDTH, line[16]) != 0 ||
        append_whole(info->sysop_log_path, DROP_TEXT_WIDTH, line[18]) != 0) {
        info->sysop_log_path[0] = 0;
        info->log_path_too_long = 1;
    }
}

int16_t load_drop_file(const char* path, drop_info* info) {
    int16_t handle = file_open(path, FILE_READ);
    if (handle < 0) return -1;
    char bytes[DROP_READ_SIZE];
    int16_t got = file_read(handle, bytes, DROP_READ_SIZE);
    file_close(handle);
    // A file that opens but cannot be read is as unreadable as a missing
    // one: it must not pass for an empty drop file.
    if (got < 0) return -1;
    parse_drop_file(bytes, static_cast<size_t>(got), info);
    return 0;
}
