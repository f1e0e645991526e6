// PARLIX.COM's files and folders, through DOS's handle calls.
#include "platform/platform.h"
#include "platform/dos/dos.h"

namespace {

// Renames a file within its drive; returns 0 or the DOS error code.
uint16_t rename_file(const char* from, const char* to) {
    uint16_t ax = 0x5600;
    bool failed;
    asm volatile("int $0x21\n\tsetc %1"
                 : "+a"(ax), "=m"(failed)
                 : "d"(near(from)), "D"(near(to))
                 : "cc", "memory");
    return failed ? ax : 0;
}

size_t length_of(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

uint32_t append_handles;  // one bit for each handle opened with FILE_APPEND

// Another node that has the file open under SHARE refuses it for a moment
// (while it saves, say): a file to be read is asked for again a few times,
// about a tenth of a second apart, before it counts as unreadable.
const uint16_t SHARING_VIOLATION = 0x20;
const uint16_t LOCK_VIOLATION = 0x21;
const int SHARING_RETRIES = 5;
const uint32_t SHARING_WAIT_TICKS = 2;

}  // namespace

int16_t file_open(const char* path, int16_t mode) {
    regs r = {static_cast<uint16_t>(mode == FILE_WRITE    ? 0x3c00
                                    : mode == FILE_APPEND ? 0x3d01
                                                          : 0x3d00),
              0, 0, near(path)};
    const regs asked = r;
    bool failed = int21(r);
    for (int retry = 0; failed && mode == FILE_READ && retry < SHARING_RETRIES &&
                        (r.ax == SHARING_VIOLATION || r.ax == LOCK_VIOLATION);
         ++retry) {
        uint32_t start = bios_ticks();
        while (ticks_since(start) < SHARING_WAIT_TICKS) give_time_slice();
        r = asked;
        failed = int21(r);
    }
    if (mode == FILE_APPEND) {
        if (failed && r.ax == 2) {
            r = {0x3c00, 0, 0, near(path)};
            failed = int21(r);
        }
        if (!failed && r.ax < 32) append_handles |= 1UL << r.ax;
    }
    return failed ? -1 : static_cast<int16_t>(r.ax);
}

int16_t file_read(int16_t handle, char* buffer, uint16_t count) {
    if (count > 0x7fff) count = 0x7fff;
    regs r = {0x3f00, static_cast<uint16_t>(handle), count, near(buffer)};
    return int21(r) ? -1 : static_cast<int16_t>(r.ax);
}

int16_t file_write(int16_t handle, const char* bytes, uint16_t count) {
    if (count == 0) return 0;
    if (handle < 32 && (append_handles >> handle & 1)) {
        // To the end as it is now: another node may have written since.
        regs end = {0x4202, static_cast<uint16_t>(handle), 0, 0};
        if (int21(end)) return -1;
    }
    return write_handle(static_cast<uint16_t>(handle), bytes, count);
}

int16_t file_sync(int16_t handle) {
    // Commit (DOS 3.3 and later). A DOS that does not know the call leaves
    // nothing to push: its writes reach the disk when the file is closed.
    regs r = {0x6800, static_cast<uint16_t>(handle), 0, 0};
    return int21(r) && r.ax != 1 ? -1 : 0;
}

int16_t file_close(int16_t handle) {
    if (handle < 32) append_handles &= ~(1UL << handle);
    regs r = {0x3e00, static_cast<uint16_t>(handle), 0, 0};
    return int21(r) ? -1 : 0;
}

int16_t file_exists(const char* path) {
    regs r = {0x3d00, 0, 0, near(path)};
    if (int21(r)) return r.ax != 2 && r.ax != 3;  // file or path not found
    file_close(static_cast<int16_t>(r.ax));
    return 1;
}

int16_t open_trusted(const char* path, int16_t* trouble) {
    int16_t handle = file_open(path, FILE_READ);
    *trouble = handle >= 0 ? 0 : file_exists(path) ? CONFIG_UNREADABLE : CONFIG_MISSING;
    return handle;
}

int16_t file_open_temp(const char* destination, char* path, size_t capacity) {
    // In the destination's folder: everything up to its last separator (DOS
    // has no links to follow). DOS's create-unique call appends a backslash
    // when the prefix lacks one and up to 13 bytes of name; an empty prefix
    // would mean the root, so the current directory is spelt out.
    size_t length = 0;
    for (size_t i = 0; destination[i] != 0; ++i) {
        char c = destination[i];
        if (c == '\\' || c == '/' || c == ':') length = i + 1;
    }
    if (length + 2 + 1 + 13 > capacity) return -1;
    for (size_t i = 0; i < length; ++i) path[i] = destination[i];
    path[length] = 0;
    if (length == 0) {
        path[0] = '.';
        path[1] = '\\';
        path[2] = 0;
    }
    regs r = {0x5a00, 0, 0, near(path)};
    return int21(r) ? -1 : static_cast<int16_t>(r.ax);
}

void file_stamp_of(int16_t handle, file_stamp* stamp) {
    // The date and time DOS keeps (to two seconds), then the size: the
    // position moved to the end tells it.
    regs r = {0x5700, static_cast<uint16_t>(handle), 0, 0};
    stamp->kind = FILE_UNSTAMPED;
    if (int21(r)) return;
    stamp->words[0] = r.dx;
    stamp->words[1] = r.cx;
    r = {0x4202, static_cast<uint16_t>(handle), 0, 0};
    if (int21(r)) return;
    stamp->words[2] = r.dx;
    stamp->words[3] = r.ax;
    stamp->kind = FILE_STAMPED;
}

namespace {

// The stamp of the file at `path` as it is now.
void stamp_path(const char* path, file_stamp* stamp) {
    int16_t handle = file_open(path, FILE_READ);
    stamp->kind = FILE_UNSTAMPED;
    if (handle < 0) {
        if (!file_exists(path)) stamp->kind = FILE_ABSENT;
        return;
    }
    file_stamp_of(handle, stamp);
    file_close(handle);
}

}  // namespace

int16_t file_replace(const char* from, const char* to, file_stamp* stamp) {
    // Another node's save since this one's was read is kept.
    if (stamp != 0 && stamp->kind != FILE_UNSTAMPED) {
        file_stamp now;
        stamp_path(to, &now);
        if (now.kind == FILE_UNSTAMPED) return -1;
        if (now.kind != stamp->kind ||
            (now.kind == FILE_STAMPED && __builtin_memcmp(now.words, stamp->words, sizeof now.words) != 0))
            return FILE_CHANGED;
    }
    // DOS will not rename onto an existing file, so the old one is moved
    // aside first (PARLIX.DAT to PARLIX.DA~) and put back if the new one
    // cannot take its place.
    char aside[DOS_PATH_WIDTH + 1];
    size_t length = length_of(to);
    if (length == 0 || length >= sizeof aside) return -1;
    for (size_t i = 0; i <= length; ++i) aside[i] = to[i];
    aside[length - 1] = to[length - 1] == '~' ? '$' : '~';
    file_remove(aside);  // left by a save that was cut short
    uint16_t error = rename_file(to, aside);
    bool moved = error == 0;
    if (!moved && error != 2) return -1;  // 2: there was no old file
    if (rename_file(from, to) != 0) {
        if (moved) rename_file(aside, to);
        return -1;
    }
    if (moved) file_remove(aside);
    if (stamp != 0) stamp_path(to, stamp);
    return 0;
}

int16_t file_remove(const char* path) {
    regs r = {0x4100, 0, 0, near(path)};
    return int21(r) ? -1 : 0;
}

const char* path_separators() { return "\\/:"; }

int16_t is_folder(const char* path) {
    regs r = {0x4300, 0, 0, near(path)};  // get attributes
    return !int21(r) && (r.cx & 0x10) ? 1 : 0;
}

int16_t find_in_folder(const char* folder, const char* name, char* path, size_t capacity) {
    // DOS names have no letter case: the name as it is either opens or not.
    size_t used = length_of(folder);
    size_t length = length_of(name);
    if (used + length + 1 > capacity) return -1;
    for (size_t i = 0; i < used; ++i) path[i] = folder[i];
    for (size_t i = 0; i <= length; ++i) path[used + i] = name[i];
    regs r = {0x3d00, 0, 0, near(path)};
    if (int21(r)) return -1;
    file_close(static_cast<int16_t>(r.ax));
    return 0;
}

int16_t file_modified(const char* path, uint32_t* seconds) {
    regs r = {0x3d00, 0, 0, near(path)};
    if (int21(r)) return -1;
    uint16_t handle = r.ax;
    r = {0x5700, handle, 0, 0};  // the date and time the directory keeps
    bool failed = int21(r);
    file_close(static_cast<int16_t>(handle));
    if (failed) return -1;
    // Days since 1 January 1980 (each fourth year a leap year, as all are
    // from 1980 to 2099), then the time of day, to two seconds.
    static const uint16_t DAYS_BEFORE[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    uint32_t years = r.dx >> 9;
    uint16_t month = (r.dx >> 5 & 15) - 1;
    uint32_t days = years * 365 + (years + 3) / 4 + DAYS_BEFORE[month % 12] + (r.dx & 31) - 1;
    if (month >= 2 && years % 4 == 0) days++;
    *seconds = ((days * 24 + (r.cx >> 11)) * 60 + (r.cx >> 5 & 63)) * 60 + (r.cx & 31) * 2;
    return 0;
}

int16_t path_trouble(const char* path, int16_t mode) {
    if (path[0] == 0) return PATH_NO_NAME;
    // An open that reads or writes nothing leaves the file as it was.
    regs r = {static_cast<uint16_t>(mode == FILE_READ ? 0x3d00 : 0x3d01), 0, 0, near(path)};
    if (!int21(r)) {
        file_close(static_cast<int16_t>(r.ax));
        return PATH_USABLE;
    }
    if (r.ax == 2) return mode == FILE_READ ? PATH_MISSING : PATH_USABLE;  // its folder is there
    if (r.ax == 3) return PATH_FOLDER_MISSING;
    return r.ax == 5 ? PATH_NO_PERMISSION : PATH_NOT_FILE;
}

// DOS has no links: path_trouble never finds one.
void planted_link_words(const char*, char* text, size_t) { text[0] = 0; }

int16_t full_path(const char*, char*, size_t) { return -1; }
