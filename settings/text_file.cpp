// DOS text mode over the platform's byte files.
#include "settings/text_file.h"

#include "platform/platform.h"
#include "terminal/output.h"

// Ctrl-Z: the end of a DOS text file, whatever bytes follow it.
static const unsigned char END_OF_TEXT = 26;

void text_reader_start(text_reader* reader, int16_t handle) {
    reader->handle = handle;
    reader->ended = 0;
    reader->failed = 0;
    reader->position = 0;
    reader->length = 0;
    reader->ahead_count = 0;
}

// The file's next byte as it stands, or -1 from its end (or a Ctrl-Z) on.
static int16_t raw_byte(text_reader* reader) {
    if (reader->ended) return -1;
    if (reader->position == reader->length) {
        int16_t got = file_read(reader->handle, reader->buffer, sizeof reader->buffer);
        if (got <= 0) {
            if (got < 0) reader->failed = 1;
            reader->ended = 1;
            return -1;
        }
        reader->position = 0;
        reader->length = static_cast<uint16_t>(got);
    }
    unsigned char c = static_cast<unsigned char>(reader->buffer[reader->position++]);
    if (c == END_OF_TEXT) {
        reader->ended = 1;
        return -1;
    }
    return c;
}

// The byte `at` places ahead (0 or 1) of the next one to hand over.
static int16_t peek_byte(text_reader* reader, int16_t at) {
    while (reader->ahead_count <= at) reader->ahead[reader->ahead_count++] = raw_byte(reader);
    return reader->ahead[at];
}

static int16_t next_byte(text_reader* reader) {
    if (reader->ahead_count == 0) return raw_byte(reader);
    int16_t c = reader->ahead[0];
    reader->ahead[0] = reader->ahead[1];
    reader->ahead_count--;
    return c;
}

int16_t text_read_byte(text_reader* reader) {
    for (;;) {
        int16_t c = next_byte(reader);
        if (c != '\r') return c;
        // A CR is part of the line end that follows it (CR LF, CR CR LF);
        // one that no LF follows that way ends a line by itself, so a file
        // saved with CR alone still has its seven lines.
        int16_t after = peek_byte(reader, 0);
        if (after == '\n' || (after == '\r' && peek_byte(reader, 1) == '\n')) continue;
        return '\n';
    }
}

int16_t text_write(int16_t handle, const char* text) {
    // expand_line_ends leaves a chunk only when fewer than two bytes of room
    // are left, so any text one byte shorter than the chunk fits in it.
    char chunk[TEXT_ONE_WRITE_MOST + 1];
    while (*text != 0) {
        size_t n = expand_line_ends(&text, chunk);
        if (file_write(handle, chunk, static_cast<uint16_t>(n)) != static_cast<int16_t>(n)) return -1;
    }
    return 0;
}
