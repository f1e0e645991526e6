// The drop file a run reads: the one the command line names, or the first
// of the four layouts found in the folder it names, with the folders --data
// and --log give put in place of what the drop file says.
#include "request/drop_for_run.h"

#include "platform/platform.h"
#include "terminal/text.h"

static int16_t is_separator(char c) {
    for (const char* s = path_separators(); *s != 0; s++) {
        if (*s == c) return 1;
    }
    return 0;
}

int16_t folder_prefix(char (&prefix)[DROP_TEXT_WIDTH + 1], const char* folder) {
    if (copy_text(prefix, folder) != 0) return -1;
    size_t length = text_length(prefix);
    if (length == 0 || is_separator(prefix[length - 1])) return 0;
    const char separator[2] = {path_separators()[0], 0};
    return append_whole(prefix, separator);
}

int16_t load_drop_for_run(const run_options* options, drop_info* drop, char (&found)[DROP_TEXT_WIDTH + 1]) {
    const char* path = options->drop_path;
    // A path longer than the host's 80 characters is not cut to another name.
    if (copy_text(found, path) != 0) return -1;
    size_t length = text_length(path);
    if (length > 0 && (is_separator(path[length - 1]) || is_folder(path))) {
        char prefix[DROP_TEXT_WIDTH + 1];
        if (folder_prefix(prefix, path) != 0) return -1;
        int16_t i = 0;
        while (i < DROP_LAYOUTS && find_in_folder(prefix, DROP_FILE_NAMES[i], found, sizeof found) != 0) i++;
        if (i == DROP_LAYOUTS || text_length(found) > DROP_TEXT_WIDTH) return -1;
    }
    if (load_drop_file(found, drop) != 0) return -1;

    if (options->data_dir != 0) {
        drop->data_dir_too_long = folder_prefix(drop->data_dir, options->data_dir) != 0;
        if (drop->data_dir_too_long) drop->data_dir[0] = 0;
    }
    // A layout that names no log keeps it in the data folder, wherever the
    // options put that.
    if (options->log_path != 0 || drop->format != DROP_CHAIN) {
        char(&log)[DROP_TEXT_WIDTH + 1] = drop->sysop_log_path;
        log[0] = 0;
        int16_t bad = 0;
        if (options->log_path != 0) {
            bad = append_whole(log, options->log_path) != 0;
        } else {
            bad = drop->data_dir_too_long || append_whole(log, drop->data_dir) != 0 ||
                  append_whole(log, DEFAULT_LOG_NAME) != 0;
        }
        drop->log_path_too_long = bad;
        if (bad) log[0] = 0;
    }
    return 0;
}
