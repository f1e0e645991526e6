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
            shell_write(SHELL_OUT, LINE_OPTIONS_HELP);
            shell_write(SHELL_OUT, HELP_END);
            exit_program(0);
        } else if (text_equal(a, "--version")) {
            shell_write(SHELL_OUT, "parlix (Parlix Request) " PARLIX_VERSION "\n");
            exit_program(0);
        } else if (!line_option(a)) {
            shell_write(SHELL_ERROR, "parlix: unknown option '");
            shell_write(SHELL_ERROR, a);
            shell_write(SHELL_ERROR, "'; try 'parlix --help'\n");
            exit_program(2);
        }
    }
    if (options->drop_path == 0) options->drop_path = "chain.txt";
}
