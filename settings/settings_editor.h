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

// The menu: loops until Q or ESC, and returns then with the changes in
// `settings`. `scratch` is room for the values typed.
void edit_settings(pager_settings* settings, char (&scratch)[EDIT_LINE_SIZE]);

// Tells the sysop that leaving the editor did not save, and ends the
// program with status 1.
[[noreturn]] void end_not_saved();

// The editor as a caller of level 255 opens it: edit_settings, then the
// save, and the end of the program with status 0, or end_not_saved.
[[noreturn]] void run_settings_editor(pager_settings* settings, const drop_info* drop,
                                      char (&scratch)[EDIT_LINE_SIZE]);

#endif
