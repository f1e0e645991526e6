// The page alarm: twenty rising sweeps on the speaker with a marker each;
// ESC silences it, any other key (or the sysop's answer from a shell) ends
// the program, a chat the sysop asks for begins at once (request/chat.h),
// and a page nobody answered closes with the no-answer message.
#ifndef PARLIX_ALARM_H
#define PARLIX_ALARM_H

#include <cstdint>

#include "settings/settings.h"

void run_alarm(const pager_settings* settings, int16_t* silent_page);

#endif
