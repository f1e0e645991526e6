// DOS text-mode files, the same on every platform: lines end in CR LF when
// written; on reading Ctrl-Z ends the file, and CR LF, CR CR LF (which some
// editors write), a lone LF and a lone CR each end a line.
//
// PARLIX.DAT, PARLIX.CFG and the sysop log are such files: the files the
// sysop keeps and reads. Writing one is the caller's output rule
// (expand_line_ends) aimed at a file. The drop file is not read here: its
// lines end by the drop-file reader's own rule (dropfile/dropfile.cpp), in
// which a Ctrl-Z is no end and CR CR LF is two line ends.
#ifndef PARLIX_TEXT_FILE_H
#define PARLIX_TEXT_FILE_H

#include <cstddef>
#include <cstdint>

struct text_reader {
    int16_t handle;
    int16_t ended;
    int16_t failed;  // 1 once a read has failed (the text ended early)
    uint16_t position;
    uint16_t length;
    int16_t ahead[2];  // bytes looked at behind a CR, not yet handed over
    int16_t ahead_count;
    char buffer[128];
};

void text_reader_start(text_reader* reader, int16_t handle);

// The next byte of the text, 0..255, with every line end as one LF, or -1
// once the file has ended (its end, a Ctrl-Z, or a read error). After the
// end every call returns -1.
int16_t text_read_byte(text_reader* reader);

// Writes `text` with every LF as CR LF. A text of up to TEXT_ONE_WRITE_MOST
// bytes after the expansion goes out in a single write, which an append
// relies on to keep lines from several nodes whole. Returns 0, or -1 when a
// write failed.
const size_t TEXT_ONE_WRITE_MOST = 255;
int16_t text_write(int16_t handle, const char* text);

#endif
