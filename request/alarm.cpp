// The page alarm.
#include "request/alarm.h"

#include "platform/platform.h"
#include "request/chat.h"
#include "request/options.h"
#include "terminal/keys.h"
#include "terminal/colour.h"
#include "request/ending.h"
#include "terminal/output.h"

static const int16_t PASSES = 20;
static const int16_t FIRST_HERTZ = 1000;
// The bound itself is not sounded: a sweep runs 1000, 1020 and so on to 1980 Hz, 50 steps of 20
// ms, so its pauses add up to one second and the whole alarm's to twenty.
static const int16_t LAST_HERTZ_BOUND = 2000;
static const int16_t HERTZ_STEP = 20;
static const int16_t STEP_MS = 20;

void run_alarm(const pager_settings* settings, int16_t* silent_page) {
    for (int16_t pass = 0; pass < PASSES; pass++) {
        put_text("<==>");
        for (int16_t hertz = FIRST_HERTZ; hertz < LAST_HERTZ_BOUND; hertz += HERTZ_STEP) {
            // Silence skips only the tone; the pause still runs, so a silenced page leaves as long
            // to answer.
            if (!*silent_page) tone_on(hertz);
            pause_ms(STEP_MS);
            // An answer from the sysop's shell ends the page as a key does;
            // a chat ends it once the chat is over.
            if (SYSOP_COMMANDS) {
                int16_t asked = page_answered(PAGE_ANSWER | PAGE_CHAT);
                // This does not come back: run_chat leaves only through end_chat, which ends the
                // run itself.
                if (asked == PAGE_CHAT) run_chat();
                if (asked != 0) {
                    tone_off();
                    end_run(0);
                }
            }
            if (key_ready()) {
                tone_off();
                if (get_key() != KEY_ESCAPE) end_run(0);
                // The flag set next keeps a second ESC from reporting the silence again.
                if (SYSOP_COMMANDS && !*silent_page) page_silenced();
                *silent_page = 1;
            }
        }
    }
    tone_off();
    if (SYSOP_COMMANDS) page_ended();
    colour_magenta();
    put_text("\n\n");
    put_text(settings->no_answer_message);
    put_text("\n");
    colour_white();
}
