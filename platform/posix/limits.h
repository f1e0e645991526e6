// The Linux door's limits: the numbers that the core, or more than one file
// of this platform, size buffers by. The core sees them through
// platform/platform.h; the scripted platform of the tests runs the core as
// the Linux door builds it, and so with these.
#ifndef PARLIX_POSIX_LIMITS_H
#define PARLIX_POSIX_LIMITS_H

#include <cstddef>

// A regular file as the caller's line is written in blocks of this size.
const size_t OUTPUT_BLOCK_SIZE = 512;

// The longest path file_open_temp makes, NUL not counted: the folder of the
// file it replaces, which a symbolic link may put anywhere, so as long as
// any path Linux takes (PATH_MAX with its NUL; files.cpp checks it).
const size_t TEMP_PATH_WIDTH = 4095;

// A file's stamp (platform.h): its device, inode and size, two words each,
// and its modification time, in seconds (two words) and nanoseconds.
const size_t FILE_STAMP_WORDS = 9;

#endif
