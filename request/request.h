// One chat request, from the command line to the end of the program.
#ifndef PARLIX_REQUEST_H
#define PARLIX_REQUEST_H

#include <cstdint>

#include "dropfile/dropfile.h"
#include "settings/settings.h"
#include "platform/platform.h"
#include "terminal/line_editor.h"

// Everything the run keeps from start to end.
struct request_run {
    drop_info drop;
    pager_settings settings;
    clock_reading now;    // the clock, read once before the banner
    int16_t silent_page;  // no tone: the fake password, or ESC in the alarm
    char reason[EDIT_LINE_SIZE];
    char scratch[EDIT_LINE_SIZE];
};

#endif
