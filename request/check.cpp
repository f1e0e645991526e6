// --check: what a run would read and use, told to the sysop at a shell.
// It opens the files as a run would, but only for reading: nothing is
// created, written or changed. Every line is "what: how"; a line about
// something that would keep a caller from a working page begins "PROBLEM".
#include "request/check.h"

#include "platform/platform.h"
#include "request/drop_for_run.h"
#include "settings/settings.h"
#include "terminal/text.h"

static int16_t problems;

static void say(int16_t bad, const char* what, const char* how, const char* more = "", const char* last = "") {
    if (bad) {
        problems++;
        shell_write(SHELL_OUT, "PROBLEM ");
    }
    shell_write(SHELL_OUT, what);
    shell_write(SHELL_OUT, ": ");
    shell_write(SHELL_OUT, how);
    shell_write(SHELL_OUT, more);
    shell_write(SHELL_OUT, last);
    shell_write(SHELL_OUT, "\n");
}

static void say_number(const char* what, int32_t value, const char* more = "") {
    char digits[DECIMAL_SIZE];
    format_decimal(digits, value, 1);
    say(0, what, digits, more);
}

static const char* const LAYOUTS[DROP_LAYOUTS] = {"CHAIN.TXT",  "DOOR32.SYS",  "DOOR.SYS",
                                                  "DORINFO",    "SFDOORS.DAT", "CALLINFO.BBS",
                                                  "TRIBBS.SYS", "DOORFILE.SR", "UTIDOOR.TXT"};
static const char TOO_LONG[] = "its path is over 80 characters";
static const char CANNOT_LOG[] = " cannot be appended to";

static const char ADDED[] = " (its line has no separator at its end: the door adds one)";
static const char KEPT[] =
    ", where this board has always kept it (its line has no separator at its end); move it to ";

// A file kept beside its folder: where to move it so that it is in it.
static void report_kept(const char* path, size_t folder_length) {
    char moved[SETTINGS_PATH_WIDTH + 2];
    copy_text(moved, path);
    moved[folder_length] = 0;
    const char separator[2] = {path_separators()[0], 0};
    append_whole(moved, separator);
    append_whole(moved, path + folder_length);
    say(0, path, "is used", KEPT, moved);
}

static void report_files(const drop_info* drop) {
    say(0, "data folder", drop->data_dir[0] != 0 ? drop->data_dir : "the current one",
        (drop->folder_notes & DROP_DATA_SEPARATOR_ADDED) ? ADDED : "");
    char path[SETTINGS_PATH_WIDTH + 1];
    // The same tests as a run's load: read it, else create it only when it
    // is surely missing.
    int16_t unusable = settings_path(drop, path);
    int16_t handle = unusable ? -1 : file_open(path, FILE_READ);
    if (unusable) {
        say(1, SETTINGS_NAME, TOO_LONG);
    } else if (handle >= 0) {
        file_close(handle);
        say(0, path, "would be read");
        if (drop->folder_notes & DROP_DATA_JOINED_KEPT) report_kept(path, text_length(drop->data_dir));
    } else if (file_exists(path) != 0) {
        say(1, path, "cannot be read; it is left alone and runs use the first-run settings");
    } else {
        int16_t bad = !file_writable(path);
        say(bad, path, bad ? "is missing and cannot be created" : "would be created with the first-run settings");
    }

    const char* log = drop->sysop_log_path;
    if (drop->log_path_too_long) {
        say(1, "sysop log", TOO_LONG);
    } else {
        int16_t bad = !file_writable(log);
        say(bad, "sysop log", log,
            bad                ? CANNOT_LOG
            : file_exists(log) ? " can be appended to"
                               : " would be created",
            (drop->folder_notes & DROP_LOG_SEPARATOR_ADDED) ? ADDED : "");
        if (drop->folder_notes & DROP_LOG_JOINED_KEPT)
            report_kept(log, static_cast<size_t>(drop->log_folder_length));
    }
}

// What the layout has no line for, and what the door does instead.
static void report_lacks(const drop_info* drop) {
    const char* layout = LAYOUTS[drop->format];
    int16_t lacks = drop_lacks(drop->format);
    if (lacks & DROP_ONE_NAME) say(0, layout, "carries one name: it is both the alias and the name");
    if (lacks & DROP_LACKS_LEVEL)
        say(0, layout,
            "carries no security level: the door reads 0, so the settings editor cannot be opened from it; "
            "use --settings");
    if (lacks & DROP_LACKS_COLOUR) say(0, layout, "carries no colour setting: the door pages without colour");
    if (lacks & DROP_LACKS_NODE) {
        say(0, layout, "carries no node number: the notifier is told none");
    } else if (!drop->node_named) {
        say(0, "node", "none (its line is not a number from 1 to 65535)");
    }
}

// Why no drop file was read, where the reason is one the sysop can mend:
// a binary layout, or a folder with several nodes' DORINFOx.DEF.
static void report_unread(const char* path) {
    if (drop_format(path) == DROP_BINARY) {
        say(1, path,
            "is a binary layout (the caller's password is inside); it is not read. Have the host write "
            "DOOR32.SYS (or DOOR.SYS) instead");
        return;
    }
    // The folder searched, as a prefix of the files in it.
    char prefix[DROP_TEXT_WIDTH + 2];
    size_t length = text_length(path);
    if (length == 0 || copy_text(prefix, path) != 0) return;
    bool ends = false;
    for (const char* p = path_separators(); *p != 0; p++) ends = ends || *p == path[length - 1];
    if (!ends) {
        const char separator[2] = {path_separators()[0], 0};
        if (!is_folder(path) || append_whole(prefix, separator) != 0) return;
    }
    char found[DROP_TEXT_WIDTH + 1];
    int16_t count = 0;
    for (int16_t i = 0; i < DORINFO_NODE_COUNT; i++) {
        if (find_node_dorinfo(prefix, i, found) == 0 && ++count > 1) break;
    }
    if (count < 2) return;
    for (int16_t i = 0; i < DORINFO_NODE_COUNT; i++) {
        if (find_node_dorinfo(prefix, i, found) == 0)
            say(1, found, "is one of several DORINFOx.DEF: pass the file itself");
    }
}

static_assert(PAUSE_SECONDS_MOST == 3600, "the PROBLEM line below names the most");

// How long the endings the caller should read are held: --pause, else
// PARLIX_PAUSE, else none.
static void report_pause(const run_options* options) {
    int16_t seconds = options->pause;
    const char* by = " seconds (--pause)";
    if (seconds < 0) {
        seconds = pause_setting();
        by = " seconds (PARLIX_PAUSE)";
    }
    if (seconds == PAUSE_BAD) {
        say(1, "pause", "PARLIX_PAUSE is not a number of seconds from 0 to 3600; none is made");
    } else if (seconds > 0) {
        say_number("pause", seconds, by);
    } else {
        say(0, "pause", "none");
    }
}

void run_check(const run_options* options, int16_t loaded, const char* found, const drop_info* drop) {
    problems = 0;
    if (loaded != 0) {
        say(1, "drop file", options->drop_path, " cannot be read");
        report_unread(options->drop_path);
    } else {
        say(0, "drop file", found);
        say(0, "layout", LAYOUTS[drop->format]);
        say(0, "alias", drop->alias);
        say(0, "name", drop->real_name);
        say_number("level", drop->security_level);
        say(0, "colour", drop->ansi != 0 ? "yes" : "no");
        if (drop->node_named) say_number("node", drop->node);
        report_lacks(drop);
        report_files(drop);
    }
    report_pause(options);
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
