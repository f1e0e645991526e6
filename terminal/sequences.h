// Every escape sequence and control byte the program writes, in one list, so
// that a reader sees at a glance what reaches the caller's terminal:
//   colour steps (written only when the caller's terminal takes colour):
//     red      ESC[0;31m ESC[1m        yellow   ESC[1;33m ESC[1m
//     green    ESC[0;32m ESC[1m        blue     ESC[0;34m ESC[1m
//     cyan     ESC[0;36m ESC[1m        magenta  ESC[0;35m ESC[1m
//     white    ESC[1;37m               clear    ESC[2J ESC[H
//   the banner's plain green ESC[0;32m and the blink ESC[5m of a wrong
//   password, both only with colour;
//   the line editor's bell BEL, its backspace-erase BS SP SP BS BS and its
//   Enter LF CR; the form feed FF before the settings menu;
//   in a chat with the sysop (Linux), the chat's erase BS SP BS, CR LF, the
//   green and cyan steps, and on the sysop's own terminal the reset ESC[0m.
// The clear step homes the cursor after clearing: the PC's ANSI driver and
// BBS terminals home on ESC[2J alone, xterm-style terminals do not, and a
// paging screen drawn wherever the cursor was is wrong on every one of them.
// The sysop log line carries codes of its own, whatever the caller's
// terminal takes: bright red before the reason, plain white on black after.
//
// They are string literals, not arrays, so that a text can be joined to
// them where it is written (the log line) and the linker keeps one copy of
// each.
#ifndef PARLIX_SEQUENCES_H
#define PARLIX_SEQUENCES_H

#define SEQ_RED "\033[0;31m\033[1m"
#define SEQ_YELLOW "\033[1;33m\033[1m"
#define SEQ_GREEN "\033[0;32m\033[1m"
#define SEQ_BLUE "\033[0;34m\033[1m"
#define SEQ_CYAN "\033[0;36m\033[1m"
#define SEQ_MAGENTA "\033[0;35m\033[1m"
#define SEQ_WHITE "\033[1;37m"
#define SEQ_CLEAR "\033[2J\033[H"

#define SEQ_PLAIN_GREEN "\033[0;32m"
#define SEQ_BLINK "\033[5m"

// The sysop's terminal in a chat is left in its own colours.
#define SEQ_RESET "\033[0m"
#define SEQ_CHAT_ERASE "\b \b"

#define SEQ_BELL "\a"
#define SEQ_BACKSPACE_ERASE "\b  \b\b"
#define SEQ_ENTER_ECHO "\n\r"
#define SEQ_FORM_FEED "\f"

#define SEQ_LOG_RED "\033[1;31m"
#define SEQ_LOG_PLAIN "\033[0;37;40m"

#endif
