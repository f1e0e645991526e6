// The request driver: the stages of one chat request in their fixed order.
// Any stage may end the program on the spot; nothing unwinds back here.
#include "request/request.h"

#include "build_settings.h"
#include "platform/platform.h"
#include "request/alarm.h"
#include "request/check.h"
#include "request/drop_for_run.h"
#include "request/gate.h"
#include "request/options.h"
#include "settings/settings_editor.h"
#include "terminal/colour.h"
#include "terminal/ending.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "terminal/sequences.h"
#include "terminal/text.h"
#include "terminal/text_file.h"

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
    char line[128];
    line[0] = 0;
    append_whole(line, SEQ_LOG_RED "   RE: ");
    append_whole(line, run.reason);
    append_whole(line, SEQ_LOG_PLAIN "\n");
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
        end_run(0);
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

void run_request(int argument_count, char** arguments) {
    run = request_run();
    run_options options;
    read_options(argument_count, arguments, &options);
    char found[DROP_TEXT_WIDTH + 1];
    int16_t loaded = load_drop_for_run(&options, &run.drop, found);
    if (options.check) run_check(&options, loaded, found, &run.drop);
    if (loaded != 0) {
        put_text("Data File Not Found\n\n");
        exit_program(1);
    }
    terminal_set_ansi(run.drop.ansi);

    // Settings that are there but cannot be read are not replaced by the
    // first run's: those passwords are published, and the gate would open.
    if (load_settings(&run.settings, &run.drop) != 0) {
        put_text("PARLIX.DAT could not be read!\nNotify the Sysop Immediatly!\n");
        end_run(1);
    }

    int16_t hour = 0;
    int16_t minute = 0;
    time_of_day(&hour, &minute);
    run.now = static_cast<int16_t>(hour * 100 + minute);

    show_banner();

    int16_t result = edit_line(79, run.reason, EDIT_TEXT);
    if (result == EDIT_ESCAPE || result == EDIT_EMPTY) end_run(0);

    if (opens_settings_editor(run.reason, run.drop.security_level)) {
        run_settings_editor(&run.settings, &run.drop, run.scratch);
    }

    log_reason();
    check_after_hours(&run.settings, &run.drop, run.now, &run.silent_page);
    confirm();
    show_paging_screen();
    char node[DECIMAL_SIZE] = "";
    if (run.drop.node_named) format_decimal(node, run.drop.node, 1);
    if (!run.silent_page) notify_page(run.drop.alias, run.drop.real_name, run.reason, node);
    run_alarm(&run.settings, &run.silent_page);
    // The page ran its course unanswered: the host's usual status for a door
    // that ended normally.
    exit_program(0);
}
