// --check: what a run would read and use, told to the sysop at a shell.
// It opens the files as a run would, but only for reading: nothing is
// created, written or changed. Every line is "what: how"; a line about
// something that would keep a caller from a working page begins "PROBLEM".
#include "request/check.h"

#include "platform/platform.h"
#include "request/config_file.h"
#include "dropfile/drop_for_run.h"
#include "request/gate.h"
#include "request/options.h"
#include "settings/settings.h"
#include "terminal/text.h"
#include "terminal/values.h"

static int16_t problems;

// Every part is shown escaped: names, paths and values come from the drop
// file, the command line and the environment, and the door's own words are
// printable ASCII, which the escaping leaves as they are.
static void say_parts(int16_t bad, const char* what, const char* how, const char* more, const char* last) {
    if (bad) {
        problems++;
        shell_write(SHELL_OUT, "PROBLEM ");
    }
    shell_write_shown(SHELL_OUT, what);
    shell_write(SHELL_OUT, ": ");
    const char* const parts[] = {how, more, last};
    for (const char* part : parts) shell_write_shown(SHELL_OUT, part);
    shell_write(SHELL_OUT, "\n");
}

// The line of one thing; also what the platform's findings become. Most
// lines have one part, and a call with three arguments is the shortest in
// PARLIX.COM.
static void say(int16_t bad, const char* what, const char* how) { say_parts(bad, what, how, "", ""); }

// `before`, the number, `after`, as one part of the line.
static void say_number(const char* what, const char* before, int32_t value, const char* after = "") {
    char digits[DECIMAL_SIZE];
    format_decimal(digits, value, 1);
    say_parts(0, what, before, digits, after);
}

static const char TOO_LONG[] = "its path is over 80 characters";
static const char CANNOT_LOG[] = " cannot be appended to: ";

static const char ADDED[] = " (its line has no separator at its end: the door adds one)";
static const char KEPT[] =
    ", where this board has always kept it (its line has no separator at its end); move it to ";

// A file kept beside its folder: where to move it so that it is in it.
static void report_kept(const char* path, size_t folder_length) {
    char moved[SETTINGS_PATH_WIDTH + 2];
    copy_text(moved, path);
    moved[folder_length] = 0;
    append_separator(moved);
    append_whole(moved, path + folder_length);
    say_parts(0, path, "is used", KEPT, moved);
}

// Why path_trouble says a path cannot be used, after ": ".
static const char* const TROUBLES[] = {"",
                                       "it is missing",
                                       "its folder is missing",
                                       "a part of its path is not a folder",
                                       "this user has no permission",
                                       "it is not a regular file",
                                       "its path is too long",
                                       "the path is empty"};

// Why path_trouble says `path` cannot be used, in words in `room` where
// they name a link and its owner, or, for a file the door makes itself
// (`door_makes`), how to make the folder it is missing.
typedef char trouble_room[SHOWN_PATH_SIZE + 200];
static const char* trouble_words(const char* path, int16_t trouble, trouble_room& room, int16_t door_makes = 0) {
    if (trouble == PATH_PLANTED_LINK) {
        planted_link_words(path, room, sizeof room);
        return room;
    }
    if (trouble != PATH_FOLDER_MISSING || !door_makes) return TROUBLES[trouble];
    copy_text(room, TROUBLES[trouble]);
    append_whole(room, "; make it with ");
    append_whole(room, MAKE_FOLDER_HOW);
    return room;
}

// `path` as the sysop would find it: absolute where the platform tells.
static const char* resolved(const char* path, char (&room)[SHOWN_PATH_SIZE]) {
    return full_path(path, room, sizeof room) == 0 ? room : path;
}

static_assert(TIME_OF_DAY_MOST == 2359, "the warning below names the range");

// A start or end time that is no time of day, and what the gate does with
// it. The editor keeps any number from 0 to 2359 (975 too); a start whose
// minutes are past 59 begins the hours at the next whole hour, one out of
// range at midnight; an end the gate's walk never comes to leaves no hour
// after hours.
static void warn_time(const char* which, int16_t time, const pager_settings* settings) {
    if (is_time_of_day(time)) return;
    char tail[128];
    copy_text(tail, " in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59)");
    int16_t start = settings->start_time;
    if (start == settings->end_time) {
        // No hours at all, whatever the time: the hours line tells it.
    } else if (time == start) {
        char digits[DECIMAL_SIZE];
        format_decimal(digits, time_in_range(start) ? (start / 100 + 1) * 100 : 0, 4);
        append_whole(tail, ": the hours begin at ");
        append_whole(tail, digits);
    } else if (!window_ends(start, time)) {
        append_whole(tail, ": the hours never end, so no hour is after hours");
    }
    say_number("warning", which, time, tail);
}

static_assert(PASSWORD_ENTRY_WIDTH == 15, "the warning below names the entry's width");

static void warn_password(const char* which, const char* password) {
    size_t length = text_length(password);
    if (length <= static_cast<size_t>(PASSWORD_ENTRY_WIDTH)) return;
    say_number("warning", which, static_cast<int32_t>(length),
               " characters: a caller can type 15, so no caller can give it");
}

// What PARLIX.DAT may hold that a run goes by without a word: times the
// editor keeps but no clock shows, and values only a hand-edited file holds.
static void report_settings_values(const pager_settings* settings) {
    warn_time("the start time ", settings->start_time, settings);
    warn_time("the end time ", settings->end_time, settings);
    if (settings->always_require_password != 0 && settings->always_require_password != 1)
        say_number("warning", "\"always require the password\" is ", settings->always_require_password,
                   " in PARLIX.DAT, not 0 or 1: the password is then never asked for");
    if (settings->real_password[0] == 0) {
        say(0, "warning", "the real password in PARLIX.DAT is empty: the password is never asked for");
    } else {
        warn_password("the real password in PARLIX.DAT has ", settings->real_password);
    }
    warn_password("the fake password in PARLIX.DAT has ", settings->fake_password);
}

// HHMM as the menu shows it: four digits.
static void four_digits(char (&digits)[DECIMAL_SIZE], int16_t time) { format_decimal(digits, time, 4); }

// What the gate does with these settings, and what it would do at this
// minute by the clock a run reads (named, with its time zone where the
// platform keeps one: a host may give its doors another).
static void report_gate(const pager_settings* settings) {
    char start[DECIMAL_SIZE];
    char end[DECIMAL_SIZE];
    four_digits(start, settings->start_time);
    four_digits(end, settings->end_time);
    int16_t no_hours = settings->start_time == settings->end_time;
    if (no_hours) {
        say_parts(0, "hours", "none (the start and end times are both ", start, "): every hour is after hours");
    } else {
        char hours[2 * DECIMAL_SIZE + 8];
        copy_text(hours, start);
        append_whole(hours, " to ");
        append_whole(hours, end);
        say_parts(0, "hours", hours, "; outside them is after hours", "");
    }

    int16_t off = settings->real_password[0] == 0 ||
                  (settings->always_require_password != 0 && settings->always_require_password != 1);
    if (off) {
        say(0, "gate", "off: no caller is asked for a password");
    } else {
        const char* who = "callers are asked for the after-hours password after hours";
        if (settings->always_require_password == 1) {
            who = "every caller is asked for the after-hours password (\"always require\" is on)";
        } else if (no_hours) {
            who = "every caller is asked for the after-hours password (there are no hours: set them)";
        }
        say(0, "gate", who);
        if (settings->min_after_hours_sl > 0)
            say_number("gate", "a caller asked for it needs level ", settings->min_after_hours_sl,
                       " or more, or is turned away");
    }

    int16_t now = clock_now();
    char clock[DECIMAL_SIZE];
    four_digits(clock, now);
    char zone[SHOWN_PATH_SIZE];
    time_zone_name(zone, sizeof zone);
    say_parts(0, "clock", clock, zone[0] != 0 ? ", time zone " : "", zone);
    say_parts(0, "now",
              outside_window(settings->start_time, settings->end_time, now) ? "after hours" : "inside the hours",
              password_asked(settings, now) ? ": a caller paging now is asked for the password"
                                            : ": a caller paging now is not asked for one",
              "");
}

// PARLIX.DAT as a run's load would find it, read but never created. A file
// that is there but cannot be read stops every run. Returns 1 when a run
// would go by `settings` (read, or the first run's), 0 when it stops.
static int16_t report_settings_file(const drop_info* drop, pager_settings* settings) {
    char path[SETTINGS_PATH_WIDTH + 1];
    if (settings_path(drop, path) != 0) {
        say_parts(1, SETTINGS_NAME, TOO_LONG, "; runs stop", "");
        return 0;
    }
    char shown[SHOWN_PATH_SIZE];
    const char* path_shown = resolved(path, shown);
    int16_t found = read_settings(settings, drop);
    if (found == SETTINGS_READ) {
        say(0, path_shown, "would be read");
        if (drop->folder_notes & DROP_DATA_JOINED_KEPT) report_kept(path, text_length(drop->data_dir));
        report_settings_values(settings);
    } else if (found == SETTINGS_FIRST_RUN) {
        int16_t trouble = path_trouble(path, FILE_APPEND);
        if (trouble != PATH_USABLE) {
            trouble_room words;
            say_parts(1, path_shown, "is missing and cannot be created: ", trouble_words(path, trouble, words, 1),
                      "");
        } else {
            say(0, path_shown, "would be created with the first-run settings");
        }
    } else if (found == SETTINGS_CUT_SHORT) {
        say(1, path_shown, "a read failed partway through it; runs stop");
    } else if (path_trouble(path, FILE_READ) == PATH_PLANTED_LINK) {
        trouble_room words;
        planted_link_words(path, words, sizeof words);
        say_parts(1, path_shown, "is not read: ", words, "; runs stop");
    } else if (is_folder(path)) {
        say(1, path_shown, "is a folder, not a file; runs stop");
    } else {
        say(1, path_shown, "cannot be opened for reading; runs stop");
    }
    return found == SETTINGS_READ || found == SETTINGS_FIRST_RUN ? 1 : 0;
}

static void report_files(const drop_info* drop) {
    char shown[SHOWN_PATH_SIZE];
    const char* folder = drop->data_dir[0] != 0 ? drop->data_dir : "./";
    const char* folder_shown = resolved(folder, shown);
    if (folder_shown == folder && drop->data_dir[0] == 0) folder_shown = "the current one";
    say_parts(0, "data folder", folder_shown, (drop->folder_notes & DROP_DATA_SEPARATOR_ADDED) ? ADDED : "", "");
    report_data_folder(drop->data_dir, say);
    pager_settings settings;
    int16_t settled = report_settings_file(drop, &settings);

    const char* log = drop->sysop_log_path;
    if (drop->log_path_too_long) {
        say(1, "sysop log", TOO_LONG);
    } else if (log[0] == 0) {
        say(1, "sysop log", "the path is empty: nothing can be appended to it");
    } else {
        int16_t trouble = path_trouble(log, FILE_APPEND);
        const char* log_shown = resolved(log, shown);
        const char* added = (drop->folder_notes & DROP_LOG_SEPARATOR_ADDED) ? ADDED : "";
        if (trouble != PATH_USABLE) {
            trouble_room words;
            say_parts(1, "sysop log", log_shown, CANNOT_LOG, trouble_words(log, trouble, words, 1));
        } else {
            say_parts(0, "sysop log", log_shown,
                      path_trouble(log, FILE_READ) != PATH_MISSING ? " can be appended to" : " would be created",
                      added);
        }
        if (drop->folder_notes & DROP_LOG_JOINED_KEPT)
            report_kept(log, static_cast<size_t>(drop->log_folder_length));
    }
    if (settled) report_gate(&settings);
}

// What the layout has no line for, and what the door does instead.
static void report_lacks(const drop_info* drop) {
    char layout[LAYOUT_NAME_SIZE];
    layout_name(drop->format, layout);
    int16_t lacks = drop_lacks(drop->format);
    if (lacks & DROP_ONE_NAME) say(0, layout, "carries one name: it is both the alias and the name");
    if (lacks & DROP_LACKS_LEVEL)
        say(0, layout,
            SYSOP_COMMANDS
                ? "carries no security level: the door reads 0, so the settings editor cannot be opened "
                  "from it; use --settings"
                : "carries no security level: the door reads 0, so the settings editor cannot be opened "
                  "from it; use a drop file of level 255");
    if (lacks & DROP_LACKS_COLOUR) say(0, layout, "carries no colour setting: the door pages without colour");
    if ((lacks & DROP_CHAT_HANDLE) && text_length(drop->alias) == 8 && !text_equal(drop->alias, drop->real_name))
        say(0, "alias",
            "8 characters: it may be the host's 8-character chat handle (the alias cut to 8); a host set to "
            "aliases gives the whole one");
    if (lacks & DROP_LACKS_NODE) {
        say(0, layout, "carries no node number: the notifier is told none");
    } else if (!drop->node_named) {
        say(0, "node", "none (its line is not a number from 1 to 65535)");
    }
}

// The other drop files of the folder searched, and why the one read won.
static void report_passed_over() {
    const char* path;
    int32_t older;
    for (int16_t i = 0, why; (why = passed_over(i, &path, &older)) >= 0; i++) {
        if (why == PASSED_OVER_OLDER) {
            say_number(path, "passed over: ", older, " seconds older than the file read");
        } else {
            say(0, path, "passed over: written with the file read, which comes first");
        }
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
    if (!is_path_separator(path[length - 1])) {
        if (!is_folder(path) || append_separator(prefix) != 0) return;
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

// Where a value came from, as the end of its line: " (NAME from the
// environment)", " (NAME from PARLIX.CFG line N)", or " (the default)".
typedef char origin_room[CONFIG_NAME_WIDTH + CONFIG_PATH_WIDTH + 24];
static const char* origin_note(const char* name, origin_room& room) {
    const char* origin = setting_origin(name);
    if (origin[0] == 0) return " (the default)";
    copy_text(room, " (");
    append_whole(room, name);
    append_whole(room, " from ");
    append_whole(room, origin);
    append_whole(room, ")");
    return room;
}

// How long the endings the caller should read are held: --pause, else
// PARLIX_PAUSE, else none.
static void report_pause(const run_options* options) {
    origin_room room;
    int16_t seconds = options->pause;
    const char* by = " (--pause)";
    if (seconds < 0) {
        seconds = pause_setting();
        by = origin_note("PARLIX_PAUSE", room);
    }
    if (seconds == SETTING_BAD) {
        say_parts(1, "pause", "PARLIX_PAUSE is not a number of seconds from 0 to 3600; none is made", by, "");
    } else if (seconds > 0) {
        char digits[DECIMAL_SIZE];
        format_decimal(digits, seconds, 1);
        say_parts(0, "pause", digits, " seconds", by);
    } else {
        say_parts(0, "pause", "none", by, "");
    }
}

static_assert(IDLE_SECONDS_DEFAULT == 300, "the PROBLEM line below names the default");

// "NAME=VALUE is not ...": a bad value shown as it is set (its start, when
// it is too long to read), and where it was set.
static void say_bad_value(const char* what, const char* name, const char* rest) {
    char text[SETTING_TEXT_SIZE + 48 + CONFIG_LINE_NAME_SIZE];
    environment_text(name, text, SETTING_TEXT_SIZE);
    append_whole(text, rest);
    append_whole(text, " (from ");
    append_whole(text, setting_origin(name));
    append_whole(text, ")");
    say_parts(1, what, name, "=", text);
}

static void report_idle_limit() {
    origin_room room;
    int32_t seconds = idle_seconds_setting();
    const char* origin = origin_note("PARLIX_IDLE_SECONDS", room);
    if (seconds == SETTING_BAD) {
        say_bad_value("idle limit", "PARLIX_IDLE_SECONDS", " is not a number of seconds; 300 are used");
    } else if (seconds == 0) {
        say_parts(0, "idle limit", "none (a silent caller is waited for for ever)", origin, "");
    } else {
        char digits[DECIMAL_SIZE];
        format_decimal(digits, seconds < 0 ? IDLE_SECONDS_DEFAULT : seconds, 1);
        say_parts(0, "idle limit", digits, " seconds", origin);
    }
}

static void report_unanswered_status() {
    origin_room room;
    int16_t status = unanswered_status_setting();
    if (status == SETTING_BAD) {
        say_bad_value("unanswered status", "PARLIX_UNANSWERED_STATUS", " is not a status of 0 to 255; 0 is used");
    } else if (status < 0) {
        say_parts(0, "unanswered status", "0", origin_note("PARLIX_UNANSWERED_STATUS", room),
                  ": an unanswered page ends as a normal run");
    } else {
        char digits[DECIMAL_SIZE];
        format_decimal(digits, status, 1);
        say_parts(0, "unanswered status", digits, origin_note("PARLIX_UNANSWERED_STATUS", room), "");
    }
}

// PARLIX.CFG: whether a run reads it, and what became of each of its lines.
static const char* const CONFIG_TROUBLES[] = {
    "a read failed partway through it",    "",
    "it cannot be opened for reading",     "it belongs to another user, not this one or root",
    "its group or others may write to it", "a symbolic link on its way belongs to another user"};
static const char* const CONFIG_KINDS[] = {" is used",
                                           " is passed over: the environment sets it, even empty",
                                           " is passed over: an earlier line sets it",
                                           "is no PARLIX_NAME=value line; it is ignored",
                                           "is too long; it is ignored",
                                           " is passed over: no room is left for it"};

static void report_config() {
    const config_found* config = config_result();
    if (config->path[0] == 0) return;
    char shown[SHOWN_PATH_SIZE];
    const char* path = resolved(config->path, shown);
    if (config->found == CONFIG_ABSENT) {
        say(0, path, "none there (it is optional)");
        return;
    }
    if (config->found == CONFIG_REFUSED) {
        say_parts(1, path, "may not be used: ", CONFIG_TROUBLES[config->trouble], "; runs stop");
        return;
    }
    say(0, path, "is read");
    for (int16_t i = 0; i < config->notes; i++) {
        const config_note* note = &config->note[i];
        const char* line = config_line_name(note->line);
        say_parts(0, note->name[0] != 0 ? line : "warning", note->name[0] != 0 ? note->name : line,
                  note->name[0] != 0 ? "" : " ", CONFIG_KINDS[note->kind]);
    }
    if (config->unnoted) say(0, "warning", "PARLIX.CFG has more settings lines than --check tells of");
}

#if PARLIX_SYSOP_COMMANDS
void run_notice_check() {
    problems = 0;
    send_test_notice(say);
    exit_program(problems != 0 ? 1 : 0);
}
#endif

void run_check(const run_options* options, int16_t loaded, const char* found, const drop_info* drop) {
    problems = 0;
    if (loaded != 0) {
        int16_t trouble = path_trouble(options->drop_path, FILE_READ);
        trouble_room words;
        const char* why = is_folder(options->drop_path) ? "it is a folder with no drop file in it"
                                                        : trouble_words(options->drop_path, trouble, words);
        say_parts(1, "drop file", options->drop_path, why[0] == 0 ? " cannot be read" : " cannot be read: ", why);
        report_unread(options->drop_path);
    } else {
        say(0, "drop file", found);
        report_passed_over();
        char layout[LAYOUT_NAME_SIZE];
        layout_name(drop->format, layout);
        say(0, "layout", layout);
        say(0, "alias", drop->alias);
        say(0, "name", drop->real_name);
        say_number("level", "", drop->security_level);
        say(0, "colour", drop->ansi != 0 ? "yes" : "no");
        if (drop->node_named) say_number("node", "", drop->node);
        report_lacks(drop);
        report_files(drop);
    }
    report_config();
    report_pause(options);
    report_platform(say);
    report_idle_limit();
    if (SYSOP_COMMANDS) report_unanswered_status();
    if (problems == 0) {
        say(0, "result", "ready: a caller would get a working page");
        exit_program(0);
    }
    char digits[DECIMAL_SIZE];
    format_decimal(digits, problems, 1);
    say_parts(0, "result", "not ready; PROBLEM lines: ", digits, "");
    exit_program(1);
}
