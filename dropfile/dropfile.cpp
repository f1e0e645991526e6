// The drop-file reader: one read of at most 1024 bytes for CHAIN.TXT, 4096
// for the other layouts (DOOR.SYS with long paths runs past 1024), split
// into lines that end at CR LF, or at a CR or an LF alone (hosts on POSIX
// systems write LF, a few CR). Which line holds what is in layouts.cpp.
// This is not the rule of the sysop's text files (settings/text_file.h):
// a drop file is the host's, so a Ctrl-Z is a byte of a line like any
// other and CR CR LF is two line ends, where PARLIX.DAT's reader takes the
// Ctrl-Z for the end of the file and CR CR LF for one line end.
// XTRN.DAT's real name lies after a list of programs as long as the board
// has: the file is read through again for that one line.
#include "dropfile/dropfile.h"

#include "dropfile/layouts.h"
#include "platform/platform.h"
#include "terminal/text.h"

static const uint16_t CHAIN_READ_SIZE = 1024;
static const uint16_t DROP_READ_SIZE = 4096;

// The bytes read and one more, plus the NUL that ends the last line. Kept
// out of the stack, which is small in PARLIX.COM.
static char drop_text[DROP_READ_SIZE + 2];

static uint16_t read_limit(int16_t format) { return format == DROP_CHAIN ? CHAIN_READ_SIZE : DROP_READ_SIZE; }

// Splits the `count` bytes in drop_text into lines and fills the record from
// them in the layout `format`. Returns fill_layout's counted line.
static int32_t fill_from_text(uint16_t count, int16_t format, drop_info* info) {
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

    return fill_layout(line, cut_line, format, info);
}

// The search for one line of a file fed to it a piece at a time: its index
// (line 1 is 0), the line the bytes so far have reached, whether the last
// byte was a CR, and the line's text as far as it has come (cut to width).
struct line_search {
    int32_t wanted;
    int32_t at;
    bool after_cr;
    uint16_t used;
    char text[DROP_TEXT_WIDTH + 1];
};

// Feeds `count` more bytes to the search: true once the line has ended.
static bool search_on(line_search& s, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        char c = bytes[i];
        bool second_half = s.after_cr && c == '\n';
        s.after_cr = c == '\r';
        if (second_half) continue;
        if (c == '\r' || c == '\n') {
            if (s.at++ == s.wanted) return true;
        } else if (s.at == s.wanted && s.used < DROP_TEXT_WIDTH) {
            s.text[s.used++] = c;
        }
    }
    return false;
}

// The real name from the search's line, found whole, or from the end of a
// file that ended (before the most that is read) within it. An empty one
// leaves the name of line 1.
static void take_counted(line_search& s, bool found, bool ended, drop_info* info) {
    if (!found && !(ended && s.at == s.wanted)) return;
    s.text[s.used] = 0;
    if (s.used != 0) copy_text(info->real_name, s.text);
}

static void start_search(line_search& s, int32_t wanted) {
    s.wanted = wanted;
    s.at = 0;
    s.after_cr = false;
    s.used = 0;
}

void parse_drop_file(const char* bytes, size_t count, drop_info* info, int16_t format) {
    size_t whole = count;
    if (count > DROP_READ_SIZE + 1) count = DROP_READ_SIZE + 1;
    for (size_t i = 0; i < count; i++) drop_text[i] = bytes[i];
    int32_t counted = fill_from_text(static_cast<uint16_t>(count), format, info);
    if (counted < 0) return;
    line_search s;
    start_search(s, counted);
    size_t looked = whole < DROP_COUNTED_READ_MOST ? whole : DROP_COUNTED_READ_MOST;
    take_counted(s, search_on(s, bytes, looked), whole < DROP_COUNTED_READ_MOST, info);
}

// XTRN.DAT's real name, on line `wanted` of the file at `path`, read through
// again a block at a time into drop_text (the record is filled by then).
static void load_counted(const char* path, int32_t wanted, drop_info* info) {
    int16_t handle = file_open(path, FILE_READ);
    if (handle < 0) return;
    line_search s;
    start_search(s, wanted);
    uint32_t looked = 0;
    bool found = false;
    int16_t got = 0;
    while (!found && looked < DROP_COUNTED_READ_MOST) {
        got = file_read(handle, drop_text, DROP_READ_SIZE);
        if (got <= 0) break;
        looked += static_cast<uint16_t>(got);
        found = search_on(s, drop_text, static_cast<uint16_t>(got));
    }
    file_close(handle);
    take_counted(s, found, got == 0, info);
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
    int32_t counted = fill_from_text(static_cast<uint16_t>(got), format, info);
    if (counted >= 0) load_counted(path, counted, info);
    return 0;
}
