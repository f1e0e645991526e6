// The command line of the door, the same on every platform (a DOS command
// tail holds at most 127 characters, so the options are short).
#include "request/options.h"

#include "build_settings.h"
#include "platform/platform.h"
#include "terminal/text.h"

static const char SYSOP_HELP[] =
    "  --unanswered-status=N  end an unanswered page with status N (0-255)\n"
    "  --pages     list the pages running (with --data=DIR)\n"
    "  --answer[=ID]  answer that page, or the only one running\n"
    "  --settings  edit PARLIX.DAT on this terminal (with --data=DIR)\n"
    "  --check --notify  send a test notice through PARLIX_NOTIFY\n";

static const char HELP[] =
    "Usage: parlix [OPTION]... [DROPFILE]\n"
    "Page the sysop for a chat: a door for BBS hosts.\n"
    "DROPFILE: read by its name (door32.sys, door.sys, dorinfo*.def,\n"
    "sfdoors.dat, callinfo.bbs, tribbs.sys, doorfile.sr, utidoor.txt; any\n"
    "other name as chain.txt), or a folder holding one of them.\n"
    "\n"
    "  --data=DIR  keep PARLIX.DAT in DIR\n"
    "  --log=FILE  append the sysop log to FILE\n"
    "  --check     tell what a run would use and what is wrong\n";
static const char HELP_END[] =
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

// A status of 0..255 in one to three decimal digits, or -1 for anything else.
static int16_t parse_status(const char* text) {
    int16_t value = 0;
    int16_t digits = 0;
    for (; *text != 0; text++, digits++) {
        if (*text < '0' || *text > '9' || digits == 3) return -1;
        value = static_cast<int16_t>(value * 10 + (*text - '0'));
    }
    return digits == 0 || value > 255 ? -1 : value;
}

static void unknown_option(const char* a) {
    shell_write(SHELL_ERROR, "parlix: unknown option '");
    shell_write(SHELL_ERROR, a);
    shell_write(SHELL_ERROR, "'; try 'parlix --help'\n");
    exit_program(2);
}

void read_options(int argument_count, char** arguments, run_options* options) {
    *options = run_options();
    options->unanswered_status = -1;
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
        } else if (SYSOP_COMMANDS && (value = after(a, "--unanswered-status=")) != 0) {
            options->unanswered_status = parse_status(value);
            if (options->unanswered_status < 0) {
                shell_write(SHELL_ERROR, "parlix: --unanswered-status takes a status of 0 to 255\n");
                exit_program(2);
            }
        } else if (SYSOP_COMMANDS && text_equal(a, "--settings")) {
            options->settings = 1;
        } else if (SYSOP_COMMANDS && text_equal(a, "--pages")) {
            options->pages = 1;
        } else if (SYSOP_COMMANDS && text_equal(a, "--notify")) {
            options->notify = 1;
        } else if (SYSOP_COMMANDS && text_equal(a, "--answer")) {
            options->answer = 1;
        } else if (SYSOP_COMMANDS && (value = after(a, "--answer=")) != 0) {
            options->answer = 1;
            options->answer_id = value;
        } else if (text_equal(a, "--help")) {
            shell_write(SHELL_OUT, HELP);
            shell_write(SHELL_OUT, LINE_OPTIONS_HELP);
            if (SYSOP_COMMANDS) shell_write(SHELL_OUT, SYSOP_HELP);
            shell_write(SHELL_OUT, HELP_END);
            exit_program(0);
        } else if (text_equal(a, "--version")) {
            shell_write(SHELL_OUT, "parlix (Parlix Request) " PARLIX_VERSION "\n");
            exit_program(0);
        } else if (!line_option(a)) {
            unknown_option(a);
        }
    }
    if (SYSOP_COMMANDS && options->notify && !options->check) {
        shell_write(SHELL_ERROR, "parlix: --notify goes with --check; try 'parlix --check --notify'\n");
        exit_program(2);
    }
    if (options->drop_path == 0) options->drop_path = "chain.txt";
}
