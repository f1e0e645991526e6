// --check: what a run would read and use, told to the sysop at a shell.
// It opens the files as a run would, but only for reading: nothing is
// created, written or changed. Every line is "what: how"; a line about
// something that would keep a caller from a working page begins "PROBLEM".
#include "request/check.h"

#include "platform/platform.h"
#include "settings/settings.h"
#include "terminal/text.h"

static int16_t problems;

static void say(int16_t bad, const char* what, const char* how, const char* more = "") {
    if (bad) {
        problems++;
        shell_write(SHELL_OUT, "PROBLEM ");
    }
    shell_write(SHELL_OUT, what);
    shell_write(SHELL_OUT, ": ");
    shell_write(SHELL_OUT, how);
    shell_write(SHELL_OUT, more);
    shell_write(SHELL_OUT, "\n");
}

static void say_number(const char* what, int16_t value, const char* more = "") {
    char digits[DECIMAL_SIZE];
    format_decimal(digits, value, 1);
    say(0, what, digits, more);
}

static const char* const LAYOUTS[] = {"CHAIN.TXT", "DOOR32.SYS", "DOOR.SYS", "DORINFO"};
static const char TOO_LONG[] = "its path is over 80 characters";
static const char CANNOT_LOG[] = " cannot be appended to";

// PARLIX.DAT as a run's load would find it, read but never created. A file
// that is there but cannot be read stops every run.
static void report_settings_file(const drop_info* drop) {
    char path[SETTINGS_PATH_WIDTH + 1];
    if (settings_path(drop, path) != 0) {
        say(1, SETTINGS_NAME, TOO_LONG, "; runs stop");
        return;
    }
    pager_settings settings;
    int16_t found = read_settings(&settings, drop);
    if (found == SETTINGS_READ) {
        say(0, path, "would be read");
    } else if (found == SETTINGS_FIRST_RUN) {
        int16_t bad = !file_writable(path);
        say(bad, path, bad ? "is missing and cannot be created" : "would be created with the first-run settings");
    } else if (found == SETTINGS_CUT_SHORT) {
        say(1, path, "a read failed partway through it; runs stop");
    } else if (is_folder(path)) {
        say(1, path, "is a folder, not a file; runs stop");
    } else {
        say(1, path, "cannot be opened for reading; runs stop");
    }
}

static void report_files(const drop_info* drop) {
    say(0, "data folder", drop->data_dir[0] != 0 ? drop->data_dir : "the current one");
    report_settings_file(drop);

    const char* log = drop->sysop_log_path;
    if (drop->log_path_too_long) {
        say(1, "sysop log", TOO_LONG);
    } else {
        int16_t bad = !file_writable(log);
        say(bad, "sysop log", log,
            bad                ? CANNOT_LOG
            : file_exists(log) ? " can be appended to"
                               : " would be created");
    }
}

void run_check(const run_options* options, int16_t loaded, const char* found, const drop_info* drop) {
    problems = 0;
    if (loaded != 0) {
        say(1, "drop file", options->drop_path, " cannot be read");
    } else {
        say(0, "drop file", found);
        say(0, "layout", LAYOUTS[drop->format]);
        say(0, "alias", drop->alias);
        say(0, "name", drop->real_name);
        say_number("level", drop->security_level);
        say(0, "colour", drop->ansi != 0 ? "yes" : "no");
        if (drop->node_named) say_number("node", drop->node);
        report_files(drop);
    }
    problems = static_cast<int16_t>(problems + report_platform());
    if (problems == 0) {
        say(0, "result", "ready: a caller would get a working page");
        exit_program(0);
    }
    char digits[DECIMAL_SIZE];
    format_decimal(digits, problems, 1);
    say(0, "result", "not ready; PROBLEM lines: ", digits);
    exit_program(1);
}
