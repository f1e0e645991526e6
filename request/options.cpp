// The command line of the door, the same on every platform (a DOS command
// tail holds at most 127 characters, so the options are short).
#include "request/options.h"

#include "build_settings.h"
#include "platform/platform.h"
#include "terminal/text.h"
#include "terminal/values.h"

// Turns the argument list into a run_options in one pass and reads three numeric settings through
// environment_text. read_options looks each option up in OPTIONS, leaves unlisted names to the
// platform's line_option and hands the sysop's kinds to sysop_option. Rules that join two options
// are checked only after the loop, so the order of the words does not matter to them. The texts
// stored in run_options are pointers into the arguments, not copies, so the arguments must outlive
// it. A mistake is written to SHELL_ERROR and ends the program with status 2.
static const char HELP[] =
    "Usage: parlix [OPTION]... [DROPFILE]\n"
    "Page the sysop for a chat: a door for BBS hosts. DROPFILE is read by its\n"
    "name (door32.sys, door.sys, dorinfo*.def, sfdoors.dat, callinfo.bbs,\n"
    "tribbs.sys, doorfile.sr, utidoor.txt, xtrn.dat; any other as chain.txt),\n"
    "or is a folder holding one (the newest). An option's value follows it\n"
    "after \"=\" or as the next word; the first other word is the drop file.\n"
    "  --data=DIR     keep PARLIX.DAT in DIR\n"
    "  --log=FILE     append the sysop log to FILE\n"
    "  --pause=SECONDS  hold the last screen that long, or until a key (0)\n"
    "  --check        tell what a run would use and what is wrong\n";
// Kept apart from HELP so that read_options can leave it out when SYSOP_COMMANDS is 0, as OPTIONS
// leaves out the same names.
static const char SYSOP_HELP[] =
    "  --unanswered-status=N  end an unanswered page with status N (0-255)\n"
    "  --pages, --settings  list the pages running, edit PARLIX.DAT (--data=DIR)\n"
    "  --answer[=ID]  answer that page, or the only one running\n"
    "  --chat[=ID] [--lines]  answer it with a chat here (or by lines)\n"
    "  --check --notify  send a test notice through PARLIX_NOTIFY\n";
static const char HELP_END[] =
    "  -h, --help     show this help; -V, --version  show the version\n"
    "  --             no options after this\n"
    "Environment: PARLIX_IDLE_SECONDS=N (300), PARLIX_PAUSE=SECONDS (0)\n";
static const char HELP_MANUAL[] = "Or in PARLIX.CFG in the data folder. All of it is in: man parlix\n";

// What an option is, found by its name.
enum option_kind {
    OPTION_DATA,
    OPTION_LOG,
    OPTION_PAUSE,
    OPTION_CHECK,
    OPTION_HELP,
    OPTION_VERSION,
    // The order matters: read_options sends every kind from this one up to sysop_option, so a new
    // option for all builds belongs above it.
    OPTION_UNANSWERED_STATUS,  // the sysop's own from here on
    OPTION_PAGES,
    OPTION_ANSWER,
    OPTION_CHAT,
    OPTION_LINES,
    OPTION_SETTINGS,
    OPTION_NOTIFY,
    // Stands for "no match" after the search of OPTIONS, so it has to stay last.
    OPTION_KINDS
};

struct option_name {
    const char* name;
    int8_t kind;
    int8_t takes_value;  // 1: always; 0: never (--answer's is its own rule)
};

// Two names may share a kind, as --help and -h do. Names match whole, so the order of the rows
// decides nothing.
static const option_name OPTIONS[] = {
    {"--data", OPTION_DATA, 1},
    {"--log", OPTION_LOG, 1},
    {"--pause", OPTION_PAUSE, 1},
    {"--check", OPTION_CHECK, 0},
    {"--help", OPTION_HELP, 0},
    {"-h", OPTION_HELP, 0},
    {"--version", OPTION_VERSION, 0},
    {"-V", OPTION_VERSION, 0},
#if PARLIX_SYSOP_COMMANDS
    {"--unanswered-status", OPTION_UNANSWERED_STATUS, 1},
    {"--pages", OPTION_PAGES, 0},
    {"--answer", OPTION_ANSWER, 0},
    {"--chat", OPTION_CHAT, 0},
    {"--lines", OPTION_LINES, 0},
    {"--settings", OPTION_SETTINGS, 0},
    {"--notify", OPTION_NOTIFY, 0},
#endif
};
static const int16_t OPTION_NAMES = sizeof OPTIONS / sizeof OPTIONS[0];

// 1 when `argument` is the option `name`, alone or as "NAME=VALUE", with
// what follows the "=" in *value (0 when there is none); 0 otherwise.
static int16_t is_option(const char* argument, const char* name, const char** value) {
    // An argument shorter than the name fails here at its closing 0, so "--pa" is not taken for
    // "--pages" and nothing past its end is read.
    for (; *name != 0; argument++, name++) {
        if (*argument != *name) return 0;
    }
    // No "=" gives 0, while "--data=" gives an empty text. The difference counts: only 0 makes the
    // callers look at the next word.
    if (*argument == 0) {
        *value = 0;
        return 1;
    }
    if (*argument != '=') return 0;
    *value = argument + 1;
    return 1;
}

// Callers go on as if the value were good after this call, so it must not return. The message
// comes in three pieces because there is no formatting here; unused pieces are "".
[[noreturn]] static void refuse(const char* first, const char* what, const char* last) {
    shell_write(SHELL_ERROR, "parlix: ");
    shell_write(SHELL_ERROR, first);
    shell_write(SHELL_ERROR, what);
    shell_write(SHELL_ERROR, last);
    exit_program(2);
}

static_assert(PAUSE_SECONDS_MOST == 3600, "--pause's refusal names the most");

static_assert(STATUS_MOST == 255, "--unanswered-status's refusal names the most");

static void unknown_option(const char* a) { refuse("unknown option '", a, "'; try 'parlix --help'\n"); }

// One of the sysop's own options, with its value (or 0). Returns 1 when it
// took `next` as well.
static int16_t sysop_option(int16_t kind, const char* value, const char* next, run_options* options) {
    int16_t took_next = 0;
    switch (kind) {
    case OPTION_UNANSWERED_STATUS:
        // The value is not 0 here: the table marks this option as taking one, and read_options has
        // already found it or refused.
        options->unanswered_status = parse_status(value);
        if (options->unanswered_status < 0) refuse("--unanswered-status takes a status of 0 to 255", "", "\n");
        break;
    case OPTION_PAGES:
        options->pages = 1;
        break;
    case OPTION_ANSWER:
    case OPTION_CHAT:
        // Its id: after "=", or the next word when that is no option (it
        // takes no drop file, so such a word can be nothing else).
        options->answer = 1;
        if (kind == OPTION_CHAT) options->chat = 1;
        // "--answer 12" takes 12 and "--answer -" takes "-", but "--answer --check" leaves the id
        // 0, for the only page running. An empty id after "=" does not reach for the next word.
        if (value == 0 && next != 0 && (next[0] != '-' || next[1] == 0)) {
            value = next;
            took_next = 1;
        }
        options->answer_id = value;
        break;
    case OPTION_NOTIFY:
        options->notify = 1;
        break;
    case OPTION_LINES:
        options->lines = 1;
        break;
    default:  // OPTION_SETTINGS
        options->settings = 1;
        break;
    }
    return took_next;
}

void read_options(int argument_count, char** arguments, run_options* options) {
    *options = run_options();
    // Since 0 is a valid value for this and for pause, -1 marks them as not given.
    options->unanswered_status = -1;
    options->pause = -1;
    int16_t options_end = 0;
    const char* drop = 0;
    for (int i = 1; i < argument_count; i++) {
        const char* a = arguments[i];
        const char* next = i + 1 < argument_count ? arguments[i + 1] : 0;
        // A lone "-" counts as a word, and after "--" so does everything else.
        if (options_end || a[0] != '-' || a[1] == 0) {
            if (drop == 0) drop = a;
            continue;
        }
        if (text_equal(a, "--")) {
            options_end = 1;
            continue;
        }
        const char* value = 0;
        int16_t kind = OPTION_KINDS;
        int16_t takes_value = 0;
        for (int16_t n = 0; n < OPTION_NAMES; n++) {
            if (is_option(a, OPTIONS[n].name, &value)) {
                kind = OPTIONS[n].kind;
                takes_value = OPTIONS[n].takes_value;
                break;
            }
        }
        if (kind == OPTION_KINDS) {
            // Asked only after the table, so a name listed there never reaches the platform.
            int16_t taken = line_option(a, next);
            if (taken == OPTION_UNKNOWN) unknown_option(a);
            if (taken == OPTION_NEEDS_VALUE) refuse("option '", a, "' needs a value\n");
            if (taken == OPTION_TAKEN_NEXT) i++;
            continue;
        }
        // The value of an option that takes one: after "=", or the next word.
        // The others take no "=" at all (--answer's "=ID" aside).
        if (takes_value && value == 0) {
            if (next == 0) refuse("option '", a, "' needs a value\n");
            // Taken without a look at its first character: "--data --check" makes "--check" the
            // folder and runs no check.
            value = next;
            i++;
        } else if (!takes_value && value != 0 && kind != OPTION_ANSWER &&
                   !(SYSOP_COMMANDS && kind == OPTION_CHAT)) {
            unknown_option(a);
        }
        if (SYSOP_COMMANDS && kind >= OPTION_UNANSWERED_STATUS) {
            // The index cannot move twice for one option: sysop_option takes the next word only
            // for --answer and --chat, which the step above never does.
            if (sysop_option(kind, value, next, options)) i++;
            continue;
        }
        switch (kind) {
        case OPTION_DATA:
            options->data_dir = value;
            break;
        case OPTION_LOG:
            options->log_path = value;
            break;
        case OPTION_PAUSE:
            options->pause = static_cast<int16_t>(parse_seconds(value, PAUSE_SECONDS_MOST));
            if (options->pause < 0) refuse("--pause takes a number of seconds from 0 to 3600", "", "\n");
            break;
        case OPTION_CHECK:
            options->check = 1;
            break;
        case OPTION_HELP:
            // Ends at once, so words after --help are not looked at, but a bad option before it
            // has already been refused.
            shell_write(SHELL_OUT, HELP);
            shell_write(SHELL_OUT, LINE_OPTIONS_HELP);
            if (SYSOP_COMMANDS) shell_write(SHELL_OUT, SYSOP_HELP);
            shell_write(SHELL_OUT, HELP_END);
            shell_write(SHELL_OUT, ENVIRONMENT_HELP);
            shell_write(SHELL_OUT, HELP_MANUAL);
            exit_program(0);
        default:  // OPTION_VERSION
            shell_write(SHELL_OUT, "parlix (Parlix Request) " PARLIX_VERSION "\n");
            exit_program(0);
        }
    }
    // Tested after the loop so that "--notify --check" works as well as "--check --notify".
    if (SYSOP_COMMANDS && options->notify && !options->check)
        refuse("--notify goes with --check; try 'parlix --check --notify'", "", "\n");
    if (SYSOP_COMMANDS && options->lines && !options->chat)
        refuse("--lines goes with --chat; try 'parlix --chat=ID --lines'", "", "\n");
    options->drop_path = drop != 0 ? drop : "chain.txt";
    // The sysop's commands read no drop file: a word for one is a mistake.
    if (SYSOP_COMMANDS && drop != 0 && (options->pages || options->answer || options->settings)) {
        const char* command = options->pages    ? "--pages"
                              : options->chat   ? "--chat"
                              : options->answer ? "--answer"
                                                : "--settings";
        shell_write(SHELL_ERROR, "parlix: '");
        shell_write(SHELL_ERROR, drop);
        shell_write(SHELL_ERROR, "' is a stray word: ");
        shell_write(SHELL_ERROR, command);
        shell_write(SHELL_ERROR, " takes no drop file\n");
        exit_program(2);
    }
}

// An environment value read by `rule` (a grammar of terminal/values.h).
static int32_t number_setting(const char* name, int32_t most, int32_t (*rule)(const char*, int32_t)) {
    char text[SETTING_TEXT_SIZE];
    int16_t found = environment_text(name, text, sizeof text);
    // Tested before the text is used, so a value that was cut is never read as a shorter number.
    if (found == ENVIRONMENT_TOO_LONG) return SETTING_BAD;
    if (found == ENVIRONMENT_UNSET || text[0] == 0) return SETTING_UNSET;
    int32_t value = rule(text, most);
    // Each negative result becomes SETTING_BAD, so a rule's own -1 is not mistaken for
    // SETTING_UNSET.
    return value < 0 ? SETTING_BAD : value;
}

// Gives parse_status the shape number_setting calls. The most is not used, so the range is
// parse_status's own.
static int32_t status_rule(const char* text, int32_t) { return parse_status(text); }

// Uses the looser grammar, unlike --pause and PARLIX_PAUSE, which share parse_seconds.
int32_t idle_seconds_setting() {
    return number_setting("PARLIX_IDLE_SECONDS", IDLE_SECONDS_MOST, parse_loose_seconds);
}

// The cast keeps the value: 3600 at most, and the two negative marks, fit 16 bits.
int16_t pause_setting() {
    return static_cast<int16_t>(number_setting("PARLIX_PAUSE", PAUSE_SECONDS_MOST, parse_seconds));
}

int16_t unanswered_status_setting() {
    return static_cast<int16_t>(number_setting("PARLIX_UNANSWERED_STATUS", STATUS_MOST, status_rule));
}
