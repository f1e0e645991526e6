// The drop file a run reads: the one the command line names, or the first
// of the text layouts found in the folder it names, with the folders --data
// and --log give put in place of what the drop file says.
#include "dropfile/drop_for_run.h"

#include "platform/platform.h"
#include "settings/settings.h"
#include "terminal/text.h"
#include "terminal/values.h"

int16_t folder_prefix(char (&prefix)[DROP_TEXT_WIDTH + 1], const char* folder) {
    if (copy_text(prefix, folder) != 0) return -1;
    size_t length = text_length(prefix);
    if (length == 0 || is_path_separator(prefix[length - 1])) return 0;
    return append_separator(prefix);
}

static const char DORINFO_NODES[DORINFO_NODE_COUNT + 1] = "023456789abcdefghijklmnopqrstuvwxyz";

int16_t find_node_dorinfo(const char* prefix, int16_t index, char (&found)[DROP_TEXT_WIDTH + 1]) {
    char name[] = "dorinfo1.def";
    name[7] = DORINFO_NODES[index];
    if (find_in_folder(prefix, name, found, sizeof found) != 0) return -1;
    return text_length(found) > DROP_TEXT_WIDTH ? -1 : 0;
}

// The DORINFOx.DEF of a node other than the first, when the folder holds
// exactly one: its path in `found`, and 0; -1 when there is none or there
// are several.
static int16_t find_one_node_dorinfo(const char* prefix, char (&found)[DROP_TEXT_WIDTH + 1]) {
    char path[DROP_TEXT_WIDTH + 1];
    int16_t count = 0;
    for (int16_t i = 0; i < DORINFO_NODE_COUNT; i++) {
        if (find_node_dorinfo(prefix, i, path) != 0) continue;
        if (count++ == 0) copy_text(found, path);
    }
    return count == 1 ? 0 : -1;
}

// The drop files the last folder search found, in the order of
// DROP_FILE_NAMES, with their times; and the one it read.
struct present_file {
    char path[DROP_TEXT_WIDTH + 1];
    uint32_t time;
    int16_t time_known;
};
static present_file present[DROP_LAYOUTS];
static int16_t present_count;
static int16_t present_read;

// How many seconds the file at `from` was written before the one at `to`.
static int32_t seconds_before(const present_file& from, const present_file& to) {
    return static_cast<int32_t>(to.time - from.time);
}

// The drop file the folder `prefix` holds that the host wrote last, by the
// rule above, into `found`; -1 when it holds none.
static int16_t search_folder(const char* prefix, char (&found)[DROP_TEXT_WIDTH + 1]) {
    int16_t newest = -1;
    for (int16_t i = 0; i < DROP_LAYOUTS; i++) {
        present_file& f = present[present_count];
        if (find_in_folder(prefix, DROP_FILE_NAMES[i], f.path, sizeof f.path) != 0 &&
            (i != DROP_DORINFO || find_one_node_dorinfo(prefix, f.path) != 0))
            continue;
        f.time_known = file_modified(f.path, &f.time) == 0;
        if (f.time_known && (newest < 0 || seconds_before(present[newest], f) > 0)) newest = present_count;
        present_count++;
    }
    for (int16_t i = 0; i < present_count; i++) {
        const present_file& f = present[i];
        if (newest < 0 || !f.time_known || seconds_before(f, present[newest]) <= DROP_WRITTEN_TOGETHER) {
            present_read = i;
            return copy_text(found, f.path);
        }
    }
    return -1;
}

int16_t passed_over(int16_t index, const char** path, int32_t* older) {
    if (index >= present_read) index++;
    if (index >= present_count) return -1;
    const present_file& f = present[index];
    const present_file& read = present[present_read];
    *path = f.path;
    *older = f.time_known && read.time_known ? seconds_before(f, read) : 0;
    return index < present_read || *older > DROP_WRITTEN_TOGETHER ? PASSED_OVER_OLDER : PASSED_OVER_BY_ORDER;
}

// Whether the first `length` characters of `path` are a folder that is
// there and written without a separator at its end.
static int16_t wants_separator(const char* path, size_t length) {
    if (length == 0 || length > DROP_TEXT_WIDTH || is_path_separator(path[length - 1])) return 0;
    char folder[DROP_TEXT_WIDTH + 1];
    copy_text(folder, path);
    folder[length] = 0;
    return is_folder(folder);
}

// `joined` with a separator put after its first `length` characters, into
// `out`: -1 when that no longer fits the width.
static int16_t separate(char (&out)[DROP_TEXT_WIDTH + 1], const char* joined, size_t length) {
    copy_text(out, joined);
    out[length] = 0;
    return append_separator(out) != 0 || append_whole(out, joined + length) != 0 ? -1 : 0;
}

// CHAIN.TXT's folders written without a separator at their end, as some
// hosts write them: when the line names a folder that is there, the files
// go in it, not beside it. A board that has always run on the joined name
// keeps its file there while only that one exists.
static void mend_chain_folders(drop_info* drop) {
    drop->folder_notes = 0;
    char mended[DROP_TEXT_WIDTH + 1];
    size_t length = text_length(drop->data_dir);
    if (!drop->data_dir_too_long && wants_separator(drop->data_dir, length)) {
        if (separate(mended, drop->data_dir, length) != 0) {
            drop->data_dir[0] = 0;
            drop->data_dir_too_long = 1;
        } else {
            char joined[SETTINGS_PATH_WIDTH + 1];
            char separated[SETTINGS_PATH_WIDTH + 1];
            settings_path(drop, joined);
            copy_text(separated, mended);
            append_whole(separated, SETTINGS_NAME);
            if (file_exists(joined) != 0 && file_exists(separated) == 0) {
                drop->folder_notes |= DROP_DATA_JOINED_KEPT;
            } else {
                copy_text(drop->data_dir, mended);
                drop->folder_notes |= DROP_DATA_SEPARATOR_ADDED;
            }
        }
    }
    char(&log)[DROP_TEXT_WIDTH + 1] = drop->sysop_log_path;
    length = static_cast<size_t>(drop->log_folder_length);
    if (!drop->log_path_too_long && wants_separator(log, length)) {
        if (separate(mended, log, length) != 0) {
            log[0] = 0;
            drop->log_path_too_long = 1;
        } else if (file_exists(log) != 0 && file_exists(mended) == 0) {
            drop->folder_notes |= DROP_LOG_JOINED_KEPT;
        } else {
            copy_text(log, mended);
            drop->folder_notes |= DROP_LOG_SEPARATOR_ADDED;
        }
    }
}

int16_t load_drop_for_run(const char* path, const char* data_dir, const char* log_path, drop_info* drop,
                          char (&found)[DROP_TEXT_WIDTH + 1]) {
    present_count = 0;
    // A path longer than the host's 80 characters is not cut to another name.
    if (copy_text(found, path) != 0) return -1;
    size_t length = text_length(path);
    if (length > 0 && (is_path_separator(path[length - 1]) || is_folder(path))) {
        char prefix[DROP_TEXT_WIDTH + 1];
        if (folder_prefix(prefix, path) != 0) return -1;
        if (search_folder(prefix, found) != 0) return -1;
    }
    if (load_drop_file(found, drop) != 0) return -1;
    if (drop->format == DROP_CHAIN) mend_chain_folders(drop);

    if (data_dir != 0) {
        drop->folder_notes &= ~(DROP_DATA_SEPARATOR_ADDED | DROP_DATA_JOINED_KEPT);
        drop->data_dir_too_long = folder_prefix(drop->data_dir, data_dir) != 0;
        if (drop->data_dir_too_long) drop->data_dir[0] = 0;
    }
    // A layout that names no log keeps it in the data folder, wherever the
    // options put that.
    if (log_path != 0 || drop->format != DROP_CHAIN) {
        drop->folder_notes &= ~(DROP_LOG_SEPARATOR_ADDED | DROP_LOG_JOINED_KEPT);
        char(&log)[DROP_TEXT_WIDTH + 1] = drop->sysop_log_path;
        log[0] = 0;
        int16_t bad = 0;
        if (log_path != 0) {
            bad = append_whole(log, log_path) != 0;
        } else {
            bad = drop->data_dir_too_long || append_whole(log, drop->data_dir) != 0 ||
                  append_whole(log, DEFAULT_LOG_NAME) != 0;
        }
        drop->log_path_too_long = bad;
        if (bad) log[0] = 0;
    }
    return 0;
}
