// Shared pieces of the unit tests: drop files of every layout, PARLIX.DAT,
// a board in the scripted platform's memory and the exact bytes of the
// screens the door writes. The fixed data is read from tests/data (the
// golden drop files and screens.txt), which the end-to-end tests read too.
#ifndef PARLIX_TEST_FIXTURE_H
#define PARLIX_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "scripted_platform.h"
#include "terminal/keys.h"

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

// The whole of tests/data/`name`; a file that is missing ends the run.
inline std::string data_file(const std::string& name) {
    std::ifstream in(std::string(PARLIX_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read the test data " << PARLIX_TEST_DATA_DIR << "/" << name << "\n";
        std::abort();
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the golden drop file tests/data/dropfiles/`name`.
inline std::vector<std::string> golden(const std::string& name) {
    std::string text = data_file("dropfiles/" + name);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The golden `name` with {line index, value} put in.
inline std::vector<std::string> layout(const std::string& name,
                                       const std::vector<std::pair<size_t, std::string>>& values) {
    std::vector<std::string> lines = golden(name);
    for (const auto& v : values) lines.at(v.first) = v.second;
    return lines;
}

// Drop files, one builder a layout: the golden file of the layout (the
// lines a host writes) with these values on the lines the door reads.

// CHAIN.TXT.
inline std::vector<std::string> chain_lines(int level = 20, int ansi = 1, const std::string& alias = "NIGHT OWL",
                                            const std::string& real_name = "Nora Example",
                                            const std::string& data_dir = DATA_DIR,
                                            const std::string& log_dir = LOG_DIR,
                                            const std::string& log_name = LOG_NAME) {
    return layout("CHAIN.TXT", {{1, alias},
                                {2, real_name},
                                {10, std::to_string(level)},
                                {13, std::to_string(ansi)},
                                {16, log_dir},
                                {17, data_dir},
                                {18, log_name}});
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
    return layout("DOOR32.SYS", {{5, real_name}, {6, alias}, {7, level}, {9, emulation}, {10, node}});
}

// DOOR.SYS, all 52 lines; a host that writes only 31 is door_sys(...) cut
// with resize.
inline std::vector<std::string> door_sys(const std::string& real_name, const std::string& alias,
                                         const std::string& level, const std::string& graphics,
                                         const std::string& node = "4", const std::string& folder = "C:\\BBS\\") {
    return layout(
        "DOOR.SYS",
        {{3, node}, {9, real_name}, {14, level}, {19, graphics}, {32, folder}, {33, folder}, {35, alias}});
}

// DORINFO<n>.DEF.
inline std::vector<std::string> dorinfo(const std::string& first, const std::string& last,
                                        const std::string& level, const std::string& graphics) {
    return layout("DORINFO1.DEF", {{6, first}, {7, last}, {9, graphics}, {10, level}});
}

// The layouts with one name (or a name and an alias), as the hosts' own
// writers lay them out; the password lines hold "SECRET", which the door
// must never show.
inline std::vector<std::string> sfdoors(const std::string& name, const std::string& ansi, const std::string& level,
                                        const std::string& node) {
    return layout("SFDOORS.DAT",
                  {{1, name}, {3, name.substr(0, name.find(' '))}, {9, ansi}, {10, level}, {23, node}});
}

inline std::vector<std::string> callinfo(const std::string& name, const std::string& level,
                                         const std::string& colour, const std::string& node) {
    return layout("CALLINFO.BBS", {{0, name}, {3, level}, {5, colour}, {34, node}});
}

inline std::vector<std::string> tribbs(const std::string& name, const std::string& alias, const std::string& level,
                                       const std::string& ansi, const std::string& node) {
    return layout("TRIBBS.SYS", {{1, name}, {3, level}, {5, ansi}, {10, node}, {18, alias}});
}

inline std::vector<std::string> doorfile(const std::string& name, const std::string& ansi,
                                         const std::string& real_name) {
    return layout("DOORFILE.SR", {{0, name}, {1, ansi}, {7, real_name}});
}

inline std::vector<std::string> utidoor(const std::string& name) { return layout("UTIDOOR.TXT", {{0, name}}); }

// XTRN.DAT with these programs in place of the golden file's three: the
// count on line 32, the names after it, and the real name 12 lines after
// the last.
inline std::vector<std::string> xtrn(const std::string& name, const std::string& real_name,
                                     const std::string& level, const std::string& ansi, const std::string& node,
                                     const std::vector<std::string>& programs = {"Legend of the Red Dragon", "",
                                                                                 "Parlix Request"}) {
    std::vector<std::string> lines = layout("XTRN.DAT", {{0, name}, {7, node}, {9, ansi}, {12, level}});
    const size_t count = 31, first = 32, golden_programs = 3;
    lines.at(count) = std::to_string(programs.size());
    lines.erase(lines.begin() + first, lines.begin() + first + golden_programs);
    lines.insert(lines.begin() + first, programs.begin(), programs.end());
    lines.at(first + programs.size() + 11) = real_name;
    return lines;
}

// The fixed screens and lines of tests/data/screens.txt by name: NAME =
// "text", further quoted pieces on the lines after, with \r, \n, \\, \"
// and \xHH escapes.
inline std::map<std::string, std::string> load_screens() {
    std::map<std::string, std::string> texts;
    std::istringstream in(data_file("screens.txt"));
    std::string line, name;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            name.clear();
            continue;
        }
        size_t open = line.find('"'), close = line.rfind('"'), equals = line.find('=');
        bool more = first != 0 && !name.empty() && first == open;
        if (!more && first == 0 && equals < open) {
            name = line.substr(0, line.find_last_not_of(' ', equals - 1) + 1);
            if (!texts.emplace(name, "").second) {
                std::cerr << "screens.txt: " << name << " twice\n";
                std::abort();
            }
        } else if (!more) {
            open = std::string::npos;
        }
        if (open == std::string::npos || close == open) {
            std::cerr << "screens.txt: a quoted text expected in: " << line << "\n";
            std::abort();
        }
        std::string& text = texts[name];
        for (size_t i = open + 1; i < close; i++) {
            char c = line[i];
            if (c == '\\') {
                c = line[++i];
                if (c == 'x') {
                    c = static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else if (c == 'r' || c == 'n') {
                    c = c == 'r' ? '\r' : '\n';
                } else if (c != '\\' && c != '"') {
                    std::cerr << "screens.txt: unknown escape in: " << line << "\n";
                    std::abort();
                }
            }
            text += c;
        }
    }
    return texts;
}

// The text `name` with each {word} replaced by its value.
inline std::string screen(const std::string& name, const std::map<std::string, std::string>& values = {}) {
    static const std::map<std::string, std::string> texts = load_screens();
    auto found = texts.find(name);
    if (found == texts.end()) {
        std::cerr << "screens.txt has no " << name << "\n";
        std::abort();
    }
    std::string text;
    const std::string& pattern = found->second;
    for (size_t i = 0; i < pattern.size(); i++) {
        size_t end = pattern[i] == '{' ? pattern.find('}', i) : std::string::npos;
        auto value = end == std::string::npos ? values.end() : values.find(pattern.substr(i + 1, end - i - 1));
        if (value == values.end()) {
            text += pattern[i];
        } else {
            text += value->second;
            i = end;
        }
    }
    return text;
}

// PARLIX.DAT as the door writes it.
inline std::string settings_file(int start, int end, int min_level, int always, const std::string& real,
                                 const std::string& fake, const std::string& message) {
    return screen("SETTINGS", {{"start", std::to_string(start)},
                               {"end", std::to_string(end)},
                               {"level", std::to_string(min_level)},
                               {"always", std::to_string(always)},
                               {"real", real},
                               {"fake", fake},
                               {"message", message}});
}

inline const std::string DEFAULT_MESSAGE = screen("DEFAULT_MESSAGE");

// An open window (all day but 23:59) and no level bar: the gate lets
// everyone through without a password.
inline std::string open_settings(const std::string& message = DEFAULT_MESSAGE) {
    return settings_file(0, 2359, 0, 0, "OPAL", "MOSS", message);
}

// Puts chain.txt and PARLIX.DAT in place on a fresh platform.
inline void board(int level = 20, int ansi = 1, const std::string& settings = open_settings()) {
    scripted::reset();
    scripted::put_file("chain.txt", drop_file(level, ansi));
    if (!settings.empty()) scripted::put_file(settings_path(), settings);
}

inline const std::string BANNER_COLOUR = screen("BANNER_COLOUR", {{"version", VERSION}});
inline const std::string BANNER_PLAIN = screen("BANNER_PLAIN", {{"version", VERSION}});
inline const std::string CONFIRM_COLOUR = screen("CONFIRM_COLOUR");
inline const std::string CONFIRM_PLAIN = screen("CONFIRM_PLAIN");
inline const std::string MENU_PROMPT = screen("MENU_PROMPT");
inline const std::string NO_ANSWER_COLOUR = screen("NO_ANSWER_COLOUR", {{"message", DEFAULT_MESSAGE}});
inline const std::string ASK_PASSWORD = screen("ASK_PASSWORD");
inline const std::string WRONG_PASSWORD_COLOUR = screen("WRONG_PASSWORD_COLOUR");
inline const std::string NOT_FOUND = screen("NOT_FOUND");
inline const std::string NOT_READ = screen("NOT_READ");
inline const std::string CANT_LOG = screen("CANT_LOG");
inline const std::string NOT_SAVED = screen("NOT_SAVED");

// The gate's refusal of the window from `start` to `end`, in colour.
inline std::string refused_colour(int start, int end) {
    return screen("REFUSED_COLOUR", {{"start", std::to_string(start)}, {"end", std::to_string(end)}});
}

inline std::string paging_screen_colour(const std::string& alias, const std::string& name,
                                        const std::string& reason) {
    return screen("PAGING_COLOUR", {{"alias", alias}, {"name", name}, {"reason", reason}});
}

inline std::string paging_screen_plain(const std::string& alias, const std::string& name,
                                       const std::string& reason) {
    return screen("PAGING_PLAIN", {{"alias", alias}, {"name", name}, {"reason", reason}});
}

inline const std::string ABORTED = screen("ABORTED", {{"version", VERSION}});
inline const std::string WHITE = screen("WHITE");

// Adds to `got` every key get_key hands over until the line ends.
inline void keys_until_the_line_ends(std::vector<int>* got) {
    scripted::run_ending(
        [](void* p) {
            for (;;) static_cast<std::vector<int>*>(p)->push_back(get_key());
        },
        got);
}

inline std::string markers(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += screen("MARKER");
    return s;
}

}  // namespace fixture

#endif
