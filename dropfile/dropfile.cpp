// The drop-file reader: one read of at most 1024 bytes for CHAIN.TXT, 4096
// for the other layouts (DOOR.SYS with long paths runs past 1024), split
// into lines that end at CR LF, or at a CR or an LF alone (hosts on POSIX
// systems write LF, a few CR). Which line holds what is in layouts.cpp.
#include "dropfile/dropfile.h"

#include "dropfile/layouts.h"
#include "platform/platform.h"

static const uint16_t CHAIN_READ_SIZE = 1024;
static const uint16_t DROP_READ_SIZE = 4096;

// The bytes read and one more, plus the NUL that ends the last line. Kept
// out of the stack, which is small in PARLIX.COM.
static char drop_text[DROP_READ_SIZE + 2];

static uint16_t read_limit(int16_t format) { return format == DROP_CHAIN ? CHAIN_READ_SIZE : DROP_READ_SIZE; }

// Splits the `count` bytes in drop_text into lines and fills the record from
// them in the layout `format`.
static void fill_from_text(uint16_t count, int16_t format, drop_info* info) {
    const uint16_t limit = read_limit(format);
    const bool truncated = count > limit;
    // A CR that is the last byte looked at and the LF just past it end the
    // line whole.
    const bool whole = truncated && drop_text[limit - 1] == '\r' && drop_text[limit] == '\n';
    if (truncated) count = limit;
    drop_text[count] = 0;

    // Lines that were never recorded read as empty text: they point at the
    // NUL just past the bytes read.
    const char* line[DROP_MAX_LINES];
    for (int16_t i = 0; i < DROP_MAX_LINES; i++) line[i] = drop_text + count;
    line[0] = drop_text;
    int16_t lines = 1;
    for (uint16_t i = 0; i < count; i++) {
        char c = drop_text[i];
        if (c != '\r' && c != '\n') continue;
        // CR LF is one line end; CR alone and LF alone are one each.
        if (c == '\r' && drop_text[i + 1] == '\n' && i + 1 < count) drop_text[i++] = 0;
        drop_text[i] = 0;
        if (lines < DROP_MAX_LINES) line[lines++] = drop_text + i + 1;
    }
    // When the file went on past the read, the last line that began within
    // it is cut short.
    const int16_t cut_line = truncated && !whole ? static_cast<int16_t>(lines - 1) : -1;

    fill_layout(line, cut_line, format, info);
}

void parse_drop_file(const char* bytes, size_t count, drop_info* info, int16_t format) {
    if (count > DROP_READ_SIZE + 1) count = DROP_READ_SIZE + 1;
    for (size_t i = 0; i < count; i++) drop_text[i] = bytes[i];
    fill_from_text(static_cast<uint16_t>(count), format, info);
}

int16_t load_drop_file(const char* path, drop_info* info) {
    int16_t format = drop_format(path);
    // A binary record holds the caller's password: it is not even opened.
    if (format == DROP_BINARY) return -1;
    int16_t handle = file_open(path, FILE_READ);
    if (handle < 0) return -1;
    // One byte more than is looked at tells whether the file goes on.
    int16_t got = file_read(handle, drop_text, static_cast<uint16_t>(read_limit(format) + 1));
    file_close(handle);
    // A file that opens but cannot be read is as unreadable as a missing
    // one: it must not pass for an empty drop file.
    if (got < 0) return -1;
    fill_from_text(static_cast<uint16_t>(got), format, info);
    return 0;
}
