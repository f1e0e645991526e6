// Inside the drop-file reader: the layouts' field tables, filled from a file
// already split into lines.
#ifndef PARLIX_LAYOUTS_H
#define PARLIX_LAYOUTS_H

#include <cstdint>

#include "dropfile/dropfile.h"

// The most lines any layout has (DOOR.SYS); those past it are not looked at.
const int16_t DROP_MAX_LINES = 52;

// Fills `info` from the lines of a file in the layout `format`; a line
// never read is empty text. `cut_line` is the index of the line the read
// cut short, or -1. Returns the index of the line that holds the real name
// when the layout counts it from a line of its own (XTRN.DAT, past the
// lines above: the reader looks for it, and `real_name` holds the name of
// line 1 until it is found), or -1.
int32_t fill_layout(const char* const (&line)[DROP_MAX_LINES], int16_t cut_line, int16_t format, drop_info* info);

#endif
