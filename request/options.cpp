// The command line of the door, the same on every platform (a DOS command
// tail holds at most 127 characters, so the options are short).
#include "request/options.h"

#include "build_settings.h"
#include "platform/platform.h"
#include "terminal/text.h"

static const char HELP[] =
    "Usage: parlix [OPTION]... [DROPFILE]\n"
    "Page the sysop for a chat: a door for BBS hosts.\n"
    "DROPFILE: chain.txt, door32.sys, door.sys or dorinfo*.def (read by its\n"
    "name; any other name as chain.txt), or a folder holding one of them.\n"
    "\n"
    "  --data=DIR  keep PARLIX.DAT in DIR\n"
    "  --log=FILE  append the sysop log to FILE\n"
    "  --check     tell what a run would use and what is wrong\n"
    "  --help      show this help\n"
    "  --version   show the version\n"
    "  --          no options after this\n";

// The rest of `argument` when it begins with `prefix`, or 0.
static const char* after(const char* argument, const char* prefix) {
    for (; *prefix != 0; argument++, prefix++) {
        if (*argument != *prefix) return 0;
    }
    return argument;
}

void read_options(int argument_count, char** arguments, run_options* options) {
    options->drop_path = 0;
    options->data_dir = 0;
    options->log_path = 0;
    options->check = 0;
    int16_t options_end = 0;
    for (int i = 1; i < argument_count; i++) {
        const char* a = arguments[i];
        if (options_end || a[0] != '-' || a[1] == 0) {
            if (options->drop_path == 0) options->drop_path = a;
            continue;
        }
        const char* value;
        if (text_equal(a, "--")) {
            options_end = 1;
        } else if ((value = after(a, "--data=")) != 0) {
            options->data_dir = value;
        } else if ((value = after(a, "--log=")) != 0) {
            options->log_path = value;
        } else if (text_equal(a, "--check")) {
            options->check = 1;
        } else if (text_equal(a, "--help")) {
            shell_write(SHELL_OUT, HELP);
            exit_program(0);
        } else if (text_equal(a, "--version")) {
            shell_write(SHELL_OUT, "parlix (Parlix Request) " PARLIX_VERSION "\n");
            exit_program(0);
        } else {
            shell_write(SHELL_ERROR, "parlix: unknown option '");
            shell_write(SHELL_ERROR, a);
            shell_write(SHELL_ERROR, "'; try 'parlix --help'\n");
            exit_program(2);
        }
    }
    if (options->drop_path == 0) options->drop_path = "chain.txt";
}

static int16_t is_separator(char c) {
    for (const char* s = path_separators(); *s != 0; s++) {
        if (*s == c) return 1;
    }
    return 0;
}

// `folder` as a prefix of the files in it: with a separator at its end
// (none is added to an empty one, the current folder). -1 when it does not
// fit DROP_TEXT_WIDTH.
static int16_t folder_prefix(char* prefix, const char* folder) {
    if (copy_text(prefix, DROP_TEXT_WIDTH, folder) != 0) return -1;
    size_t length = text_length(prefix);
    if (length == 0 || is_separator(prefix[length - 1])) return 0;
    const char separator[2] = {path_separators()[0], 0};
    return append_whole(prefix, DROP_TEXT_WIDTH, separator);
}

static const char* const FOLDER_DROP_FILES[] = {"chain.txt", "door32.sys", "door.sys", "dorinfo1.def"};

int16_t load_drop_for_run(const run_options* options, drop_info* drop, char* found) {
    const char* path = options->drop_path;
    // A path longer than the host's 80 characters is not cut to another name.
    if (copy_text(found, DROP_TEXT_WIDTH, path) != 0) return -1;
    size_t length = text_length(path);
    if (length > 0 && (is_separator(path[length - 1]) || is_folder(path))) {
        char prefix[DROP_TEXT_WIDTH + 1];
        if (folder_prefix(prefix, path) != 0) return -1;
        int16_t i = 0;
        while (i < 4 && find_in_folder(prefix, FOLDER_DROP_FILES[i], found, DROP_TEXT_WIDTH + 1) != 0) i++;
        if (i == 4 || text_length(found) > DROP_TEXT_WIDTH) return -1;
    }
    if (load_drop_file(found, drop) != 0) return -1;

    if (options->data_dir != 0) {
        drop->data_dir_too_long = folder_prefix(drop->data_dir, options->data_dir) != 0;
        if (drop->data_dir_too_long) drop->data_dir[0] = 0;
    }
    // A layout that names no log keeps it in the data folder, wherever the
    // options put that.
    if (options->log_path != 0 || drop->format != DROP_CHAIN) {
        char* log = drop->sysop_log_path;
        log[0] = 0;
        int16_t bad = 0;
        if (options->log_path != 0) {
            bad = append_whole(log, DROP_TEXT_WIDTH, options->log_path) != 0;
        } else {
            bad = drop->data_dir_too_long || append_whole(log, DROP_TEXT_WIDTH, drop->data_dir) != 0 ||
                  append_whole(log, DROP_TEXT_WIDTH, DEFAULT_LOG_NAME) != 0;
        }
        drop->log_path_too_long = bad;
        if (bad) log[0] = 0;
    }
    return 0;
}
