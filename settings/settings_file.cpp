// PARLIX.DAT: seven CR LF lines -- four numbers, two passwords, the no-answer
// message -- read once per run and written on the first run and when the
// sysop leaves the settings editor.
#include "settings/settings.h"

#include "build_settings.h"
#include "platform/platform.h"
#include "terminal/text.h"
#include "terminal/values.h"

void default_settings(pager_settings* settings) {
    settings->start_time = 0;
    settings->end_time = 0;
    settings->min_after_hours_sl = 0;
    settings->always_require_password = 0;
    settings->file_unreadable = 0;
    settings->read_from.kind = FILE_UNSTAMPED;
    copy_text(settings->real_password, PARLIX_FIRST_RUN_REAL_PASSWORD);
    copy_text(settings->fake_password, PARLIX_FIRST_RUN_FAKE_PASSWORD);
    copy_text(settings->no_answer_message, "If the sysop doesn't answer now, he's not going to...");
}

int16_t settings_path(const drop_info* drop, char (&path)[SETTINGS_PATH_WIDTH + 1]) {
    path[0] = 0;
    if (drop->data_dir_too_long) return -1;
    append_whole(path, drop->data_dir);
    return append_whole(path, SETTINGS_NAME);
}

int16_t read_settings_line(text_reader* reader, char* buffer, size_t width) {
    size_t count = 0;
    int16_t text_started = 0;
    buffer[0] = 0;
    int16_t c = text_read_byte(reader);
    if (c < 0) return -1;
    for (; c >= 0 && c != '\n'; c = text_read_byte(reader)) {
        if (c == ' ' && !text_started) continue;
        text_started = 1;
        if (count < width) {
            buffer[count++] = static_cast<char>(c);
            buffer[count] = 0;
        }
    }
    return static_cast<int16_t>(count);
}

int16_t read_settings(pager_settings* settings, const drop_info* drop) {
    char path[SETTINGS_PATH_WIDTH + 1];
    default_settings(settings);
    if (settings_path(drop, path) != 0) {
        settings->file_unreadable = 1;
        return SETTINGS_NO_PATH;
    }
    int16_t handle = file_open(path, FILE_READ);
    if (handle < 0) {
        // Only a file that is surely missing is a first run: one that exists
        // but cannot be read now (permissions, another node's lock, a link to
        // a share that is not mounted, a folder in its place) holds settings
        // of the sysop's that this run does not have.
        if (file_exists(path) == 0) {
            settings->read_from.kind = FILE_ABSENT;
            return SETTINGS_FIRST_RUN;
        }
        settings->file_unreadable = 1;
        return SETTINGS_UNREADABLE;
    }
    text_reader reader;
    text_reader_start(&reader, handle);
    char line[NUMBER_LINE_WIDTH + 1];
    int16_t* numbers[4] = {&settings->start_time, &settings->end_time, &settings->min_after_hours_sl,
                           &settings->always_require_password};
    for (int16_t i = 0; i < 4; i++) {
        read_settings_line(&reader, line);
        *numbers[i] = parse_decimal(line);
    }
    read_settings_line(&reader, settings->real_password);
    read_settings_line(&reader, settings->fake_password);
    read_settings_line(&reader, settings->no_answer_message);
    file_stamp_of(handle, &settings->read_from);
    file_close(handle);
    if (!reader.failed) return SETTINGS_READ;
    // What was read is not the whole file: neither used nor saved over it.
    default_settings(settings);
    settings->file_unreadable = 1;
    return SETTINGS_CUT_SHORT;
}

int16_t load_settings(pager_settings* settings, const drop_info* drop) {
    int16_t found = read_settings(settings, drop);
    if (found == SETTINGS_FIRST_RUN) save_settings(settings, drop);
    return found < 0 ? SETTINGS_UNREADABLE : 0;
}

// The writer's format: "%d\n%d\n%d\n%d\n%s\n%s\n%s\n".
static int16_t write_settings(int16_t handle, const pager_settings* settings) {
    const int16_t numbers[4] = {settings->start_time, settings->end_time, settings->min_after_hours_sl,
                                settings->always_require_password};
    const char* texts[3] = {settings->real_password, settings->fake_password, settings->no_answer_message};
    char content[4 * 7 + PASSWORD_WIDTH * 2 + MESSAGE_WIDTH + 7 + 1];
    content[0] = 0;
    char digits[DECIMAL_SIZE];
    // The four numbers, then the three texts, a line each.
    for (int16_t i = 0; i < 7; i++) {
        const char* line = digits;
        if (i < 4) format_decimal(digits, numbers[i], 1);
        else line = texts[i - 4];
        append_whole(content, line);
        append_whole(content, "\n");
    }
    return text_write(handle, content);
}

int16_t save_settings(pager_settings* settings, const drop_info* drop) {
    if (settings->file_unreadable) return -1;
    char path[SETTINGS_PATH_WIDTH + 1];
    if (settings_path(drop, path) != 0) return -1;

    // The platform's room for the new file's path: the folder of the file
    // it replaces, which a symbolic link may put deeper than the data
    // folder, and a unique name.
    static_assert(TEMP_PATH_WIDTH >= SETTINGS_PATH_WIDTH, "a path as long as PARLIX.DAT's own");
    char temporary[TEMP_PATH_WIDTH + 1];
    int16_t handle = file_open_temp(path, temporary, sizeof temporary);
    if (handle < 0) return -1;
    int16_t failed = write_settings(handle, settings);
    if (file_sync(handle) != 0) failed = -1;
    if (file_close(handle) != 0) failed = -1;
    if (failed == 0) failed = file_replace(temporary, path, &settings->read_from);
    if (failed == 0) return 0;
    file_remove(temporary);
    return failed == FILE_CHANGED ? SETTINGS_OVERTAKEN : -1;
}
