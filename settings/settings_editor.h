// The sysop's settings editor: a one-key menu over the seven settings,
// opened by typing the keyword as the reason with security level 255.
#ifndef PARLIX_SETTINGS_EDITOR_H
#define PARLIX_SETTINGS_EDITOR_H

#include <cstdint>

#include "dropfile/dropfile.h"
#include "settings/settings.h"
#include "terminal/line_editor.h"

// Non-zero when this reason, typed by a caller of this level, opens the editor.
int16_t opens_settings_editor(const char* reason, int16_t security_level);

// Loops until Q or ESC, then saves the settings and ends the program with
// status 0, or with status 1 after telling the sysop that the save failed.
// `scratch` is room for the values typed.
[[noreturn]] void run_settings_editor(pager_settings* settings, const drop_info* drop,
                                      char (&scratch)[EDIT_LINE_SIZE]);

#endif
