// The chat between the caller and the sysop (see request/chat.h).
#include "request/chat.h"

#include "platform/platform.h"
#include "request/options.h"

#if PARLIX_SYSOP_COMMANDS

#include "terminal/colour.h"
#include "request/ending.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/sequences.h"
#include "terminal/text.h"
#include "terminal/values.h"

// How long one wait for either side lasts, at most: the idle limit is
// counted in these, and the refusals of other answers are sent at this pace.
static const int16_t WAIT_MS = 100;
// The caller's alias as a tag is cut to this many bytes.
static const size_t TAG_MOST = 20;
static const size_t TAG_SIZE = TAG_MOST + SHOWN_SIZE + 3;

static const int16_t NOBODY = 0;
static const int16_t CALLER = 1;
static const int16_t SYSOP = 2;

struct chat_side {
    char line[CHAT_COLUMNS + 1];
    int16_t length;
    char tag[TAG_SIZE];  // "ALIAS: " or "Sysop: "
};

static const chat_facts* facts;
static chat_side sides[3];  // CALLER and SYSOP
static int16_t owner;       // whose is the last line on the screens
static int16_t width;       // the characters a line holds
static int16_t mode;        // sysop_mode()
static int16_t log_handle = -1;

// The bytes from the sysop's side, by the keys' sequence rule.
static int16_t sysop_held = SYSOP_NONE;
static int16_t sysop_skipping = 0;

void chat_may_begin(const chat_facts* page) { facts = page; }

// ---- The two screens ----------------------------------------------------

// Text for the sysop's screen, every LF as CR LF; nothing in line mode.
static void to_sysop(const char* text) {
    if (mode == SYSOP_LINES) return;
    char chunk[128];
    while (*text != 0) {
        size_t n = expand_line_ends(&text, chunk);
        sysop_write(chunk, n);
    }
}

static void to_both(const char* text) {
    put_text(text);
    to_sysop(text);
}

// The start of a line of `side`: its colour, or its tag where colour is off.
static void line_start(int16_t side) {
    if (terminal_ansi()) {
        if (side == CALLER) colour_green();
        else colour_cyan();
    } else {
        put_text(sides[side].tag);
    }
    if (mode == SYSOP_COLOUR) to_sysop(side == CALLER ? SEQ_GREEN : SEQ_CYAN);
    if (mode == SYSOP_PLAIN) to_sysop(sides[side].tag);
}

static void bell(int16_t side) {
    if (side == CALLER) put_text(SEQ_BELL);
    else to_sysop(SEQ_BELL);
}

// The transcript's line: who, then the text.
static void log_text(const char* text) {
    if (log_handle >= 0 && file_write(log_handle, text, static_cast<uint16_t>(text_length(text))) < 0) {
        file_close(log_handle);
        log_handle = -1;
    }
}

static void log_line(int16_t side, const char* text) {
    char line[TAG_SIZE + CHAT_COLUMNS + 2] = "";
    append_whole(line, side == CALLER ? sides[CALLER].tag : "Sysop: ");
    append_whole(line, text);
    append_whole(line, "\n");
    log_text(line);
}

// A line `side` has finished: to the transcript, and the caller's to a
// program on the sysop's side, one line each.
static void line_finished(int16_t side, const char* text) {
    if (text[0] == 0) return;
    log_line(side, text);
    if (side == CALLER && mode == SYSOP_LINES) {
        char line[CHAT_COLUMNS * SHOWN_SIZE + 2] = "";
        append_shown(line, sizeof line - 1, text);
        append_whole(line, "\n");
        sysop_write(line, text_length(line));
    }
}

// `side` types next: the last line becomes its own.
static void take_over(int16_t side) {
    if (owner == side) return;
    if (owner != NOBODY) to_both("\n");
    line_start(side);
    to_both(sides[side].line);
    owner = side;
}

static void new_line(int16_t side) {
    to_both("\n");
    line_start(side);
    sides[side].length = 0;
    sides[side].line[0] = 0;
}

// The line of `side` is full and another character comes: the last word
// goes to a new line (the part before it is finished), or, with no space
// to break at, the whole line is finished.
static void wrap(int16_t side) {
    chat_side& s = sides[side];
    int16_t space = static_cast<int16_t>(s.length - 1);
    while (space >= 0 && s.line[space] != ' ') space--;
    char word[CHAT_COLUMNS + 1] = "";
    if (space >= 0) {
        copy_text(word, s.line + space + 1);
        for (int16_t i = static_cast<int16_t>(space + 1); i < s.length; i++) to_both(SEQ_CHAT_ERASE);
        s.line[space] = 0;
    }
    line_finished(side, s.line);
    new_line(side);
    copy_text(s.line, word);
    s.length = static_cast<int16_t>(text_length(word));
    to_both(word);
}

static void take_key(int16_t side, int16_t key) {
    chat_side& s = sides[side];
    if (key == KEY_ENTER) {
        take_over(side);
        line_finished(side, s.line);
        new_line(side);
        return;
    }
    if (key == KEY_BACKSPACE) {
        if (s.length == 0) {
            bell(side);
            return;
        }
        take_over(side);
        s.line[--s.length] = 0;
        to_both(SEQ_CHAT_ERASE);
        return;
    }
    if (key < KEY_FIRST_PRINTABLE || key > KEY_LAST_PRINTABLE) {
        bell(side);
        return;
    }
    take_over(side);
    if (s.length == width) {
        // A space at the end of a full line is the break itself.
        wrap(side);
        if (key == ' ') return;
    }
    char typed[2] = {static_cast<char>(key), 0};
    s.line[s.length++] = typed[0];
    s.line[s.length] = 0;
    to_both(typed);
}

// The next key from the sysop's side, cursor-key sequences skipped as the
// caller's are: SYSOP_NONE when none is there yet, SYSOP_GONE at its end.
static int16_t next_sysop_key() {
    for (;;) {
        int16_t byte = sysop_held;
        if (byte != SYSOP_NONE) sysop_held = SYSOP_NONE;
        else byte = sysop_byte();
        if (byte < 0) return byte;
        if (sysop_skipping != 0) {
            int16_t rule = sequence_byte(sysop_skipping, byte);
            if (rule != SEQUENCE_GOES_ON) sysop_skipping = 0;
            if (rule != SEQUENCE_BROKEN) continue;
        }
        if (byte == KEY_ESCAPE) {
            int16_t next = sysop_byte();
            sysop_skipping = sequence_begun(next);
            if (sysop_skipping != 0) continue;
            sysop_held = next;
        }
        return byte;
    }
}

// ---- The beginning and the end ---------------------------------------------

static void begin() {
    mode = sysop_mode();
    owner = NOBODY;
    sysop_held = SYSOP_NONE;
    sysop_skipping = 0;
    sides[CALLER] = chat_side();
    sides[SYSOP] = chat_side();
    if (facts->alias[0] == 0) copy_text(sides[CALLER].tag, "Caller");
    else append_shown(sides[CALLER].tag, TAG_MOST + 1, facts->alias);
    append_whole(sides[CALLER].tag, ": ");
    copy_text(sides[SYSOP].tag, "Sysop: ");
    // A tag takes columns of the line where it is shown.
    width = CHAT_COLUMNS;
    if (!terminal_ansi() || mode == SYSOP_PLAIN) {
        size_t longest = text_length(sides[CALLER].tag);
        if (text_length(sides[SYSOP].tag) > longest) longest = text_length(sides[SYSOP].tag);
        width = static_cast<int16_t>(CHAT_COLUMNS - longest);
    }

    // The sysop's header, and the transcript's: who is on the line, and why.
    char who[3 * TAG_SIZE + 4 * PAGE_TEXT_WIDTH * SHOWN_SIZE] = "";
    append_shown(who, sizeof who, facts->alias);
    append_whole(who, " (");
    append_shown(who, sizeof who, facts->real_name);
    append_whole(who, ")");
    if (facts->node[0] != 0) {
        append_whole(who, " on node ");
        append_shown(who, sizeof who, facts->node);
    }
    append_whole(who, ", who paged: ");
    append_shown(who, sizeof who, facts->reason);

    char heading[64] = "";
    log_handle = chat_log_open(heading, sizeof heading);
    if (log_handle >= 0) {
        log_text(heading);
        log_text(" chat with ");
        log_text(who);
        log_text("\n");
    }

    if (mode == SYSOP_COLOUR) to_sysop(SEQ_YELLOW);
    to_sysop("Chat with ");
    to_sysop(who);
    to_sysop("\nESC ends the chat.\n");
    set_sysop_ending_text(mode == SYSOP_LINES ? ""
                          : mode == SYSOP_PLAIN
                              ? "\r\n-- The door has ended: the caller hung up, or it was stopped.\r\n"
                              : SEQ_RESET "\r\n-- The door has ended: the caller hung up, or it was stopped.\r\n");

    colour_yellow();
    put_text("\n\nThe Sysop is here to chat!  ESC ends the chat.\n");
}

static const int16_t ENDED_CALLER_ESC = 0;
static const int16_t ENDED_SYSOP_ESC = 1;
static const int16_t ENDED_SYSOP_GONE = 2;
static const int16_t ENDED_SYSOP_STALLED = 3;
static const int16_t ENDED_IDLE = 4;

[[noreturn]] static void end_chat(int16_t why) {
    static const char* const told[] = {"The caller ended the chat.", "You ended the chat.", "Your side closed.",
                                       "Your side took nothing for too long.", "Nobody typed for "};
    char words[80] = "";
    append_whole(words, told[why]);
    if (why == ENDED_IDLE) {
        char seconds[DECIMAL_SIZE];
        format_decimal(seconds, facts->idle_seconds, 1);
        append_whole(words, seconds);
        append_whole(words, facts->idle_seconds == 1 ? " second." : " seconds.");
    }
    if (mode == SYSOP_COLOUR) to_sysop(SEQ_RESET);
    to_sysop("\n-- ");
    to_sysop(words);
    to_sysop("\n");
    set_sysop_ending_text("");
    sysop_close();
    for (int16_t side = CALLER; side <= SYSOP; side++) line_finished(side, sides[side].line);
    log_text("-- ");
    log_text(words);
    log_text("\n");
    if (log_handle >= 0) file_close(log_handle);
    log_handle = -1;

    colour_yellow();
    put_text("\n\nThe chat with the Sysop is over.\n");
    end_run_held(0);
}

void run_chat() {
    tone_off();
    // The hold after the chat is the chat's own.
    watch_holds(0);
    begin();
    // Nobody has typed for this long.
    int32_t quiet_seconds = 0;
    int16_t quiet_ms = 0;
    for (;;) {
        // One key from each side a round, so neither can crowd out the other.
        int16_t typed = 0;
        if (key_ready()) {
            int16_t key = get_key();
            if (key == KEY_ESCAPE) end_chat(ENDED_CALLER_ESC);
            take_key(CALLER, key);
            typed = 1;
        }
        int16_t key = next_sysop_key();
        if (key == SYSOP_GONE) end_chat(ENDED_SYSOP_GONE);
        if (key >= 0) {
            // A program's lines hold no keys: ESC is a byte like any other.
            if (key == KEY_ESCAPE && mode != SYSOP_LINES) end_chat(ENDED_SYSOP_ESC);
            take_key(SYSOP, key);
            typed = 1;
        }
        if (sysop_stalled()) end_chat(ENDED_SYSOP_STALLED);
        // Anyone else answering now is told the page is in a chat.
        page_answered(0);
        if (typed) {
            quiet_seconds = 0;
            quiet_ms = 0;
            continue;
        }
        quiet_ms = static_cast<int16_t>(quiet_ms + chat_wait(WAIT_MS));
        for (; quiet_ms >= 1000; quiet_ms = static_cast<int16_t>(quiet_ms - 1000)) quiet_seconds++;
        if (facts->idle_seconds > 0 && quiet_seconds >= facts->idle_seconds) end_chat(ENDED_IDLE);
    }
}

void chat_if_asked() {
    if (facts != 0 && page_answered(PAGE_CHAT) == PAGE_CHAT) run_chat();
}

#endif
