// A chat between the caller and the sysop on the door's own screens, when
// the sysop answers a page by asking for one (parlix --chat on Linux; not
// in PARLIX.COM, whose hosts have chat keys of their own).
//
// Both screens get one stream, in the order the door took the keys. Each
// side has its own unfinished line; the last line on the screen belongs to
// whoever typed last, and a key from the other side first starts a new
// line in that side's colour (green for the caller, cyan for the sysop) or,
// where colour is off, with its tag, and writes that side's unfinished line
// again. Only printable ASCII reaches either screen: cursor-key sequences
// are skipped, and any other byte rings the bell on the typist's side
// alone. Backspace erases the typist's own last character, Enter finishes
// the line, and a full line takes its last word to the next one. ESC from
// either side, the caller hanging up, the sysop's side closing or taking
// nothing for the idle limit, or nobody typing for it ends the chat.
#ifndef PARLIX_CHAT_H
#define PARLIX_CHAT_H

#include <cstdint>

struct chat_facts {
    const char* alias;
    const char* real_name;
    const char* reason;
    const char* node;      // "" when the drop file names none
    int32_t idle_seconds;  // 0: no limit
};

// The columns a line of the chat takes at most, its tag included.
const int16_t CHAT_COLUMNS = 79;

// The page's facts for a chat that may begin from now on (kept, not copied).
void chat_may_begin(const chat_facts* facts);

// Begins the chat if the sysop has asked for one (for the hold after an
// alarm that ran out); returns at once otherwise.
void chat_if_asked();

// The chat, once page_answered gave PAGE_CHAT. It ends the program as an
// answered page does: the closing words, the hold, the white step, status 0.
[[noreturn]] void run_chat();

#endif
