// PARLIX.COM's limits: the numbers that the core, or more than one file of
// this platform, size buffers by. The core sees them through
// platform/platform.h, which the DOS build points here.
#ifndef PARLIX_DOS_LIMITS_H
#define PARLIX_DOS_LIMITS_H

#include <cstddef>

// A file as standard output is written in blocks of this size.
const size_t OUTPUT_BLOCK_SIZE = 512;

// The longest path DOS's file calls take, NUL not counted.
const size_t DOS_PATH_WIDTH = 127;

// The longest path file_open_temp makes, NUL not counted: the folder of the
// file it replaces and the name DOS makes up in it.
const size_t TEMP_PATH_WIDTH = DOS_PATH_WIDTH;

// A file's stamp (platform.h): its date, time and size, 16 bits a word.
const size_t FILE_STAMP_WORDS = 4;

#endif
