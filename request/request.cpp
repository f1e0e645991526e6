// The request driver: the stages of one chat request in their fixed order.
// Any stage may end the program on the spot; nothing unwinds back here.
#include "request/request.h"

#include "build_settings.h"
#include "platform/platform.h"
#include "request/alarm.h"
#include "request/chat.h"
#include "request/check.h"
#include "request/config_file.h"
#include "dropfile/drop_for_run.h"
#include "request/gate.h"
#include "request/options.h"
#include "settings/settings_editor.h"
#include "terminal/colour.h"
#include "request/ending.h"
#include "terminal/keys.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "terminal/sequences.h"
#include "terminal/text.h"
#include "terminal/values.h"
#include "settings/text_file.h"

static request_run run;

static void show_banner() {
    colour_red();
    put_text("\nParlix Request Version " PARLIX_VERSION "\n\n");
    colour_yellow();
    put_text("Made by the Parlix Request developers; free for any board.\n");
    put_text("Credits:\n");
    colour_codes(SEQ_PLAIN_GREEN);
    put_text("\n   Design and code: the Parlix team\n");
    put_text("   Testing: the sysops who page with it\n\n");
    colour_blue();
    put_text("Please give a reason for this chat.\n");
    colour_cyan();
}

// One append of one whole line, so the lines of several nodes sharing the
// log never interleave. The codes are the log's own, whatever the caller's
// terminal takes.
static void log_reason() {
    static const char before[] = SEQ_LOG_RED "   RE: ";
    static const char after[] = SEQ_LOG_PLAIN "\n";
    char line[sizeof before - 1 + sizeof run.reason - 1 + sizeof after];
    // Written, the line takes as many bytes as its buffer: a CR before the
    // LF at its end in place of the NUL (the reason is typed, so it holds no
    // line end of its own).
    static_assert(sizeof line <= TEXT_ONE_WRITE_MOST, "the log line goes out in one write");
    line[0] = 0;
    append_whole(line, before);
    append_whole(line, run.reason);
    append_whole(line, after);
    int16_t handle = run.drop.log_path_too_long ? -1 : file_open(run.drop.sysop_log_path, FILE_APPEND);
    if (handle < 0) {
        put_text("Can't open Sysop Log!\nNotify the Sysop Immediatly!\n");
        return;
    }
    text_write(handle, line);
    file_sync(handle);
    file_close(handle);
}

static void confirm() {
    colour_yellow();
    put_text("\nThe System is about to page the Sysop.  Continue:  [Y/N]\nCONT: ");
    edit_line(1, run.scratch, EDIT_UPPER);
    if (!text_equal(run.scratch, "Y")) {
        put_text("\nParlix Version " PARLIX_VERSION " Aborted.\n\n");
        end_run_held(0);
    }
}

static void show_paging_screen() {
    clear_local_screen();
    colour_clear();
    colour_yellow();
    put_text("User Paging:\n");
    colour_green();
    put_text(run.drop.alias);
    put_text(" (");
    put_text(run.drop.real_name);
    put_text(")\n\n\n");
    colour_yellow();
    put_text("Reason for chat:\n");
    colour_green();
    put_text(run.reason);
    put_text("\n\n");
    colour_blue();
}

// What --settings tells the sysop goes to standard error, the sysop's
// terminal: never to the editor's screens.
static void tell(const char* text) { shell_write(SHELL_ERROR, text); }
static void tell_shown(const char* text) { shell_write_shown(SHELL_ERROR, text); }

// The settings whose values differ, by the names of their menu lines, after
// "changed: "; or that none does.
static void tell_changes(const pager_settings* before, const pager_settings* after) {
    const int16_t changed[7] = {
        before->start_time != after->start_time,
        before->end_time != after->end_time,
        before->min_after_hours_sl != after->min_after_hours_sl,
        before->always_require_password != after->always_require_password,
        !text_equal(before->real_password, after->real_password),
        !text_equal(before->fake_password, after->fake_password),
        !text_equal(before->no_answer_message, after->no_answer_message),
    };
    static const char* const names[7] = {
        "start time",    "end time",      "minimum level after hours", "always require password",
        "real password", "fake password", "no-answer message"};
    const char* between = " (changed: ";
    for (int16_t i = 0; i < 7; i++) {
        if (!changed[i]) continue;
        tell(between);
        tell(names[i]);
        between = ", ";
    }
    tell(between[0] == ',' ? ")\n" : " (no setting changed)\n");
}

// Room for PARLIX.DAT's owner.
const size_t OWNER_SIZE = 160;

// --settings: the editor on the sysop's own terminal, in colour, on the
// PARLIX.DAT of --data's folder or the current one. No drop file, no level.
// The sysop is told at the shell which file it edits and what the save did.
[[noreturn]] static void edit_settings_at_shell(const run_options* options) {
    run.drop.ansi = 1;
    run.drop.data_dir[0] = 0;
    if (options->data_dir != 0)
        run.drop.data_dir_too_long = folder_prefix(run.drop.data_dir, options->data_dir) != 0;
    char path[SETTINGS_PATH_WIDTH + 1];
    if (settings_path(&run.drop, path) != 0) {
        tell("parlix: the data folder's path is too long for PARLIX.DAT\n");
        exit_program(1);
    }
    // Read only: a file that is not there yet is made by the save alone, so
    // a run from the wrong folder leaves nothing behind unless the sysop
    // saves.
    int16_t found = read_settings(&run.settings, &run.drop);
    if (found < 0) {
        // Editing the first-run values could only end in a save refused.
        const char* why = found == SETTINGS_CUT_SHORT ? "a read failed partway through it"
                          : is_folder(path)           ? "is a folder, not a file"
                                                      : "exists but cannot be opened for reading";
        tell("parlix: ");
        tell(path);
        tell(": ");
        tell(why);
        tell("; nothing was changed\n");
        exit_program(1);
    }
    const int16_t is_new = found == SETTINGS_FIRST_RUN;
    char shown[SHOWN_PATH_SIZE];
    const char* path_shown = full_path(path, shown, sizeof shown) == 0 ? shown : path;
    char owner[OWNER_SIZE];
    const int16_t as_root = saved_file_owner(path, owner, sizeof owner);
    tell("parlix: editing ");
    tell_shown(path_shown);
    tell(is_new ? ", a new file: it is created only when you leave with Q or ESC, which save\n" : "\n");
    if (as_root) {
        tell(is_new ? "parlix: run as root: the new file goes to its folder's owner, "
                    : "parlix: run as root: the file stays its owner's, ");
        tell_shown(owner);
        tell("\n");
    }
    pager_settings before = run.settings;

    // The sysop's terminal takes the editor's keys in raw mode; there is no
    // page, so no speaker.
    choose_line(0, -1, "", 0);
    start_caller_line();
    terminal_set_ansi(run.drop.ansi);
    edit_settings(&run.settings, run.scratch);
    int16_t saved = save_settings(&run.settings, &run.drop);
    if (saved == SETTINGS_OVERTAKEN) {
        colour_white();
        tell("parlix: another save came first: ");
        tell_shown(path_shown);
        tell(is_new ? " was created after this editor started" : " changed after this editor read it");
        tell("; nothing was written, and the other save is kept (run parlix --settings again to edit it)\n");
        exit_program(1);
    }
    if (saved != 0) end_not_saved();
    colour_white();
    tell(is_new ? "parlix: created " : "parlix: saved ");
    tell_shown(path_shown);
    if (as_root) {
        tell(" for ");
        tell_shown(owner);
    }
    tell_changes(&before, &run.settings);
    exit_program(0);
}

// The status of a page that ran its course unanswered: --unanswered-status,
// else PARLIX_UNANSWERED_STATUS, else the host's usual status for a door
// that ended normally.
static int16_t unanswered_status(const run_options* options) {
    if (!SYSOP_COMMANDS) return 0;
    if (options->unanswered_status >= 0) return options->unanswered_status;
    int16_t status = unanswered_status_setting();
    return status >= 0 ? status : 0;
}

// PARLIX.CFG from the data folder: the drop file's (or --data's) when the
// drop file was read; --data's, or none, when it was not.
static int16_t load_config_for(const run_options* options, int16_t loaded) {
    char folder[DROP_TEXT_WIDTH + 1];
    if (loaded == 0) {
        if (run.drop.data_dir_too_long) return CONFIG_ABSENT;
        return load_config(run.drop.data_dir);
    }
    if (options->data_dir == 0 || folder_prefix(folder, options->data_dir) != 0) return CONFIG_ABSENT;
    return load_config(folder);
}

// The idle limit the settings give (0: none), handed to the keys' reading.
static int32_t set_idle_limit_from_settings() {
    int32_t idle_seconds = idle_seconds_setting();
    if (idle_seconds < 0) idle_seconds = IDLE_SECONDS_DEFAULT;
    use_idle_limit(idle_seconds);
    return idle_seconds;
}

void run_request(int argument_count, char** arguments) {
    run = request_run();
    run_options options;
    read_options(argument_count, arguments, &options);
    // Before the line is chosen: a write to it may wait that long too.
    set_idle_limit_from_settings();
    if (SYSOP_COMMANDS) {
        const char* data_dir = options.data_dir != 0 ? options.data_dir : "";
        if (options.notify) {
            // The notifier a run in that data folder would start.
            char folder[DROP_TEXT_WIDTH + 1] = "";
            if (folder_prefix(folder, data_dir) == 0) load_config(folder);
            run_notice_check();
        }
        if (options.pages) exit_program(show_pages(data_dir));
        if (options.chat) exit_program(chat_page(data_dir, options.answer_id, options.lines));
        if (options.answer) exit_program(answer_page(data_dir, options.answer_id));
        if (options.settings) edit_settings_at_shell(&options);
    }
    char found[DROP_TEXT_WIDTH + 1];
    int16_t loaded = load_drop_for_run(options.drop_path, options.data_dir, options.log_path, &run.drop, found);
    int16_t config = load_config_for(&options, loaded);
    int32_t idle_seconds = set_idle_limit_from_settings();
    // The line is chosen before anything is written to it: a socket named
    // on the command line hears "Data File Not Found" too. (A drop file that
    // did not load left the record empty: comm type 0.)
    choose_line(run.drop.comm_type, run.drop.comm_handle, run.drop.host_name, options.check);
    if (options.check) run_check(&options, loaded, found, &run.drop);
    // Only now is the run surely for a caller: no shell command reaches here.
    // The line is taken before anything is written to it, so that a
    // terminal gets the bytes written and adds no CR of its own.
    start_caller_line();
    if (loaded != 0) {
        put_text("Data File Not Found\n\n");
        exit_program(1);
    }
    int16_t pause = options.pause >= 0 ? options.pause : pause_setting();
    hold_endings(pause > 0 ? pause : 0);
    start_speaker();
    terminal_set_ansi(run.drop.ansi);

    // Settings that are there but cannot be read are not replaced by the
    // first run's: those passwords are published, and the gate would open.
    if (load_settings(&run.settings, &run.drop) != 0) {
        put_text("PARLIX.DAT could not be read!\nNotify the Sysop Immediatly!\n");
        end_run(1);
    }
    // A PARLIX.CFG that is there but may not be used holds settings of the
    // sysop's (a notifier, say) that this run would go without. (A data
    // folder that cannot be searched is told as PARLIX.DAT's, above.)
    if (config == CONFIG_REFUSED) {
        put_text("PARLIX.CFG could not be read!\nNotify the Sysop Immediatly!\n");
        end_run(1);
    }

    read_clock(&run.now);

    show_banner();
    first_prompt_shown();

    int16_t result = edit_line(79, run.reason, EDIT_TEXT);
    if (result == EDIT_ESCAPE || result == EDIT_EMPTY) end_run(0);

    if (opens_settings_editor(run.reason, run.drop.security_level)) {
        run_settings_editor(&run.settings, &run.drop, run.scratch);
    }

    log_reason();
    check_after_hours(&run.settings, &run.drop, clock_at(&run.now), &run.silent_page);
    confirm();
    char node[DECIMAL_SIZE] = "";
    if (run.drop.node_named) format_decimal(node, run.drop.node, 1);
    // A page with the fake password keeps no record: nobody may answer it,
    // and it must look like any other door.
    static_assert(DROP_TEXT_WIDTH <= PAGE_TEXT_WIDTH && sizeof run.reason - 1 <= PAGE_TEXT_WIDTH,
                  "the page's record holds the folder and the caller's facts whole");
    if (SYSOP_COMMANDS && !run.silent_page && !run.drop.data_dir_too_long) {
        page_begins(run.drop.data_dir, run.drop.alias, run.drop.real_name, run.reason, node);
    }
    show_paging_screen();
    if (!run.silent_page) notify_page(run.drop.alias, run.drop.real_name, run.reason, node);
    // The sysop may ask for a chat until the door ends: during the alarm,
    // and during the hold after it ran out.
    static chat_facts chat;
    if (SYSOP_COMMANDS) {
        chat = {run.drop.alias, run.drop.real_name, run.reason, node, idle_seconds};
        chat_may_begin(&chat);
    }
    run_alarm(&run.settings, &run.silent_page);
    if (SYSOP_COMMANDS) watch_holds(chat_if_asked);
    hold_screen();
    exit_program(unanswered_status(&options));
}
