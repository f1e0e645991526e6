// DOS text mode over the platform's byte files.
#include "terminal/text_file.h"

#include "platform/platform.h"
#include "terminal/output.h"

// Ctrl-Z: the end of a DOS text file, whatever bytes follow it.
static const unsigned char END_OF_TEXT = 26;

void text_reader_start(text_reader* reader, int16_t handle) {
    reader->handle = handle;
    reader->ended = 0;
    reader->failed = 0;
    // Equal position and length mean an empty buffer, so the first text_read_byte goes to the
    // file.
    reader->position = 0;
    reader->length = 0;
}

int16_t text_read_byte(text_reader* reader) {
    for (;;) {
        if (reader->ended) return -1;
        if (reader->position == reader->length) {
            int16_t got = file_read(reader->handle, reader->buffer, sizeof reader->buffer);
            if (got <= 0) {
                if (got < 0) reader->failed = 1;
                // The flag makes the next turn return -1, and every later call too, without
                // another read.
                reader->ended = 1;
                continue;
            }
            reader->position = 0;
            reader->length = static_cast<uint16_t>(got);
        }
        // Taken as unsigned so that bytes 128..255 stay positive and none is mistaken for the -1
        // of the end.
        unsigned char c = static_cast<unsigned char>(reader->buffer[reader->position++]);
        if (c == '\r') continue;
        if (c == END_OF_TEXT) {
            reader->ended = 1;
            continue;
        }
        return c;
    }
}

int16_t text_write(int16_t handle, const char* text) {
    char chunk[256];
    while (*text != 0) {
        size_t n = expand_line_ends(&text, chunk);
        // n is at most 256, so both casts hold. A short write counts as failed, and chunks written
        // before it are not taken back.
        if (file_write(handle, chunk, static_cast<uint16_t>(n)) != static_cast<int16_t>(n)) return -1;
    }
    return 0;
}
