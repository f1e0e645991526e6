// PARLIX.CFG: NAME=value lines, read as PARLIX.DAT's are (DOS text mode:
// CR LF or LF, Ctrl-Z ends; spaces before a line's text dropped), "#"
// beginning a comment line. Each value is taken as if the environment held
// it, unless the environment sets that name itself.
#include "request/config_file.h"

#include "platform/platform.h"
#include "settings/settings.h"
#include "terminal/text.h"
#include "terminal/values.h"
#include "settings/text_file.h"

static config_found config;

const config_found* config_result() { return &config; }

static const char PREFIX[] = "PARLIX_";

// The length of the name before "=", or 0 when the line is no PARLIX_NAME=value.
static size_t name_length(const char* line) {
    size_t length = 0;
    for (; line[length] != '='; length++) {
        char c = line[length];
        char letter = static_cast<char>(c | 32);
        bool allowed = length < sizeof PREFIX - 1
                           ? c == PREFIX[length]
                           : c == '_' || (c >= '0' && c <= '9') || (letter >= 'a' && letter <= 'z');
        if (!allowed || length == CONFIG_NAME_WIDTH) return 0;
    }
    return length < sizeof PREFIX ? 0 : length;
}

// The earlier line that took `name`, or 0.
static int16_t line_taking(const char* name) {
    for (int16_t i = 0; i < config.notes; i++) {
        if (config.note[i].kind == CONFIG_USED && text_equal(config.note[i].name, name))
            return config.note[i].line;
    }
    return 0;
}

// What to do with one line of text (NAME=value, cut at "=").
static int16_t take_line(char* line, int16_t length, char* name_room) {
    if (length > static_cast<int16_t>(CONFIG_LINE_WIDTH)) return CONFIG_TOO_LONG;
    size_t name = name_length(line);
    if (name == 0) return CONFIG_MALFORMED;
    // The line's width leaves a short name room for a longer value than the
    // environment's values may have.
    if (text_length(line + name + 1) > SETTING_TEXT_SIZE - 1) return CONFIG_TOO_LONG;
    line[name] = 0;
    copy_text(name_room, CONFIG_NAME_WIDTH + 1, line);
    if (line_taking(line) != 0) return CONFIG_REPEATED;
    char ignored[2];
    if (environment_text(line, ignored, sizeof ignored) != ENVIRONMENT_UNSET) return CONFIG_ENVIRONMENT;
    return adopt_setting(line, line + name + 1) == 0 ? CONFIG_USED : CONFIG_NO_ROOM;
}

int16_t load_config(const char* folder) {
    config = config_found();
    if (copy_text(config.path, folder) != 0 || append_whole(config.path, CONFIG_NAME) != 0) {
        config.path[0] = 0;
        return CONFIG_ABSENT;  // no data folder fits: no PARLIX.DAT either
    }
    int16_t handle = open_trusted(config.path, &config.trouble);
    if (handle < 0) {
        config.found = config.trouble == CONFIG_MISSING ? CONFIG_ABSENT : CONFIG_REFUSED;
        return config.found;
    }
    text_reader reader;
    text_reader_start(&reader, handle);
    // One byte over the widest line tells a line too long.
    char line[CONFIG_LINE_WIDTH + 2];
    char name[CONFIG_NAME_WIDTH + 1];
    for (int16_t number = 1;; number++) {
        int16_t length = read_settings_line(&reader, line);
        if (length < 0) break;
        if (length == 0 || line[0] == '#') continue;
        name[0] = 0;
        int16_t kind = take_line(line, length, name);
        if (config.notes == CONFIG_NOTES_MOST) {
            config.unnoted = 1;
            continue;
        }
        config_note* note = &config.note[config.notes++];
        note->line = number;
        note->kind = kind;
        copy_text(note->name, name);
    }
    file_close(handle);
    config.found = reader.failed ? CONFIG_REFUSED : CONFIG_READ;
    return config.found;
}

const char* config_line_name(int16_t line) {
    static char text[CONFIG_LINE_NAME_SIZE];
    char digits[DECIMAL_SIZE];
    format_decimal(digits, line, 1);
    copy_text(text, CONFIG_NAME);
    append_whole(text, " line ");
    append_whole(text, digits);
    return text;
}

const char* setting_origin(const char* name) {
    char ignored[2];
    int16_t line = line_taking(name);
    if (line != 0) return config_line_name(line);
    if (environment_text(name, ignored, sizeof ignored) == ENVIRONMENT_UNSET) return "";
    // A line past the noted ones may have set it too.
    return config.unnoted ? "the environment or a PARLIX.CFG line not told of" : "the environment";
}
