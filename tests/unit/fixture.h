// Shared pieces of the unit tests: drop files of every layout, PARLIX.DAT,
// a board in the scripted platform's memory and the exact bytes of the
// screens the door writes.
#ifndef PARLIX_TEST_FIXTURE_H
#define PARLIX_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "scripted_platform.h"

namespace fixture {

// The settings of the build under test: the editor's keyword, the passwords
// a first run writes, and the version the banner names.
const char KEYWORD[] = PARLIX_EDITOR_KEYWORD;
const char FIRST_RUN_REAL[] = PARLIX_FIRST_RUN_REAL_PASSWORD;
const char FIRST_RUN_FAKE[] = PARLIX_FIRST_RUN_FAKE_PASSWORD;
const char VERSION[] = PARLIX_VERSION;

inline std::string lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

const char DATA_DIR[] = "C:\\BBS\\DATA\\";
const char LOG_DIR[] = "C:\\BBS\\LOGS\\";
const char LOG_NAME[] = "SYSOP.LOG";

inline std::string log_path() { return std::string(LOG_DIR) + LOG_NAME; }
inline std::string settings_path() { return std::string(DATA_DIR) + "PARLIX.DAT"; }

// Lines joined with `eol`; line n of the file is lines[n - 1].
inline std::string join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
    std::string text;
    for (const std::string& l : lines) text += l + eol;
    return text;
}

// Drop files, one builder a layout: the lines a host writes, with these
// values on the lines the door reads and typical ones elsewhere.

// CHAIN.TXT.
inline std::vector<std::string> chain_lines(int level = 20, int ansi = 1, const std::string& alias = "NIGHT OWL",
                                            const std::string& real_name = "Nora Example",
                                            const std::string& data_dir = DATA_DIR,
                                            const std::string& log_dir = LOG_DIR,
                                            const std::string& log_name = LOG_NAME) {
    std::vector<std::string> lines(19, "0");
    lines[0] = "1";
    lines[1] = alias;
    lines[2] = real_name;
    lines[10] = std::to_string(level);
    lines[13] = std::to_string(ansi);
    lines[16] = log_dir;
    lines[17] = data_dir;
    lines[18] = log_name;
    return lines;
}

inline std::string drop_file(int level = 20, int ansi = 1, const std::string& alias = "NIGHT OWL",
                             const std::string& real_name = "Nora Example",
                             const std::string& data_dir = DATA_DIR) {
    return join(chain_lines(level, ansi, alias, real_name, data_dir));
}

// DOOR32.SYS.
inline std::vector<std::string> door32(const std::string& real_name, const std::string& alias,
                                       const std::string& level, const std::string& emulation,
                                       const std::string& node = "3") {
    return {"2", "5", "38400", "Board 1.0", "7", real_name, alias, level, "60", emulation, node};
}

// DOOR.SYS, all 52 lines; a host that writes only 31 is door_sys(...) cut
// with resize.
inline std::vector<std::string> door_sys(const std::string& real_name, const std::string& alias,
                                         const std::string& level, const std::string& graphics,
                                         const std::string& node = "4", const std::string& folder = "C:\\BBS\\") {
    return {"COM1:",   "38400",    "8",        node,       "38400",    "Y",    "N",        "Y",         "Y",
            real_name, "Lakeside", "555 0100", "555 0100", "SECRET",   level,  "12",       "01/01/99",  "3600",
            "60",      graphics,   "24",       "N",        "1,2,3",    "1",    "01/01/99", "7",         "Z",
            "0",       "0",        "0",        "0",        "01/01/80", folder, folder,     "Sam Sysop", alias,
            "00:00",   "Y",        "N",        "Y",        "7",        "0",    "01/01/99", "12:00",     "12:00",
            "9999",    "0",        "0",        "0",        "",         "0",    "0"};
}

// DORINFO<n>.DEF.
inline std::vector<std::string> dorinfo(const std::string& first, const std::string& last,
                                        const std::string& level, const std::string& graphics) {
    return {"Lakeside Board", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", first, last, "LAKESIDE",
            graphics,         level, "60",    "-1"};
}

// The layouts with one name (or a name and an alias), as the hosts' own
// writers lay them out; the password lines hold "SECRET", which the door
// must never show.
inline std::vector<std::string> sfdoors(const std::string& name, const std::string& ansi, const std::string& level,
                                        const std::string& node) {
    std::vector<std::string> lines = {
        "12", "",   "SECRET", "",      "38400", "0",     "60",    "76500", "/sbbs/node3/", ansi,      level,
        "0",  "0",  "60",     "76400", "0",     "FALSE", "FALSE", "FALSE", "38400",        "FALSE",   "0",
        "0",  node, "0",      "0",     "0",     "0",     "0",     "0",     "555 0100",     "Lakeside"};
    lines[1] = name;
    lines[3] = name.substr(0, name.find(' '));
    return lines;
}

inline std::vector<std::string> callinfo(const std::string& name, const std::string& level,
                                         const std::string& colour, const std::string& node) {
    return {name,
            "6",
            "Lakeside",
            level,
            "60",
            colour,
            "SECRET",
            "12",
            "3600",
            "21:15",
            "21:15 12/24/26",
            "",
            "0",
            "0",
            "0",
            "0",
            "555 0100",
            "12/20/26 20:00",
            "NOVICE",
            "Z",
            "12/20/26",
            "12",
            "24",
            "100",
            "0",
            "0",
            "8",
            "REMOTE",
            "COM0",
            "01/01/80",
            "38400",
            "FALSE",
            "Normal Connection",
            "12/24/26 21:15",
            node,
            "0"};
}

inline std::vector<std::string> tribbs(const std::string& name, const std::string& alias, const std::string& level,
                                       const std::string& ansi, const std::string& node) {
    return {"12",       name,       "SECRET",         level,       "N",  ansi,    "60",
            "555 0100", "Lakeside", "01/01/80",       node,        "0",  "38400", "38400",
            "Y",        "Y",        "Lakeside Board", "Sam Sysop", alias};
}

inline std::vector<std::string> doorfile(const std::string& name, const std::string& ansi,
                                         const std::string& real_name) {
    return {name, ansi, "1", "24", "38400", "0", "60", real_name};
}

inline std::vector<std::string> utidoor(const std::string& name) { return {name, "38400", "0", "38400", "3600"}; }

// PARLIX.DAT as the door writes it.
inline std::string settings_file(int start, int end, int min_level, int always, const std::string& real,
                                 const std::string& fake, const std::string& message) {
    return std::to_string(start) + "\r\n" + std::to_string(end) + "\r\n" + std::to_string(min_level) + "\r\n" +
           std::to_string(always) + "\r\n" + real + "\r\n" + fake + "\r\n" + message + "\r\n";
}

const char DEFAULT_MESSAGE[] = "If the sysop doesn't answer now, he's not going to...";

// An open window (all day but 23:59) and no level bar: the gate lets
// everyone through without a password.
inline std::string open_settings(const std::string& message = DEFAULT_MESSAGE) {
    return settings_file(0, 2359, 0, 0, "BRIM", "HOLT", message);
}

// Puts chain.txt and PARLIX.DAT in place on a fresh platform.
inline void board(int level = 20, int ansi = 1, const std::string& settings = open_settings()) {
    scripted::reset();
    scripted::put_file("chain.txt", drop_file(level, ansi));
    if (!settings.empty()) scripted::put_file(settings_path(), settings);
}

const char BANNER_COLOUR[] = "\033[0;31m\033[1m\r\nParlix Request Version " PARLIX_VERSION
                             "\r\n\r\n"
                             "\033[1;33m\033[1mMade by the Parlix Request developers; free for any board.\r\n"
                             "Credits:\r\n"
                             "\033[0;32m\r\n   Design and code: the Parlix team\r\n"
                             "   Testing: the sysops who page with it\r\n\r\n"
                             "\033[0;34m\033[1mPlease give a reason for this chat.\r\n\033[0;36m\033[1m";

const char BANNER_PLAIN[] = "\r\nParlix Request Version " PARLIX_VERSION
                            "\r\n\r\n"
                            "Made by the Parlix Request developers; free for any board.\r\n"
                            "Credits:\r\n"
                            "\r\n   Design and code: the Parlix team\r\n"
                            "   Testing: the sysops who page with it\r\n\r\n"
                            "Please give a reason for this chat.\r\n";

const char CONFIRM_COLOUR[] =
    "\033[1;33m\033[1m\r\nThe System is about to page the Sysop.  Continue:  [Y/N]\r\nCONT: ";
const char CONFIRM_PLAIN[] = "\r\nThe System is about to page the Sysop.  Continue:  [Y/N]\r\nCONT: ";

inline std::string paging_screen_colour(const std::string& alias, const std::string& name,
                                        const std::string& reason) {
    return "\033[2J\033[1;33m\033[1mUser Paging:\r\n\033[0;32m\033[1m" + alias + " (" + name +
           ")\r\n\r\n\r\n\033[1;33m\033[1mReason for chat:\r\n\033[0;32m\033[1m" + reason +
           "\r\n\r\n\033[0;34m\033[1m";
}

inline std::string markers(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "<==>";
    return s;
}

}  // namespace fixture

#endif
