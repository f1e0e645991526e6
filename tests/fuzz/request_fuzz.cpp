// A whole request on the scripted platform, with any drop file, settings
// file, clock and keys, and file operations that fail on request.
//
// Input: a first line "HHMM FLAGS", then the drop file, PARLIX.DAT and the
// keys, separated by lines of "=====" (a missing part is empty):
//
//   1430 0
//   <drop file>
//   =====
//   <PARLIX.DAT>
//   =====
//   <keys>
//
// FLAGS, added up:   1 no drop file         2 drop file named on the command line
//                    4 no PARLIX.DAT        8 PARLIX.DAT unreadable
//                   16 data folder read-only   32 the line stays open when the keys run out
//                   64 a failed file operation stays failed
//                  128 telnet on the line (--telnet): the keys go through the telnet filter
//                  256 x n: a file operation of kind n fails (1 open, 2 read,
//                           3 write, 4 sync, 5 close, 6 open_temp, 7 rename,
//                           8 remove; 0 none)
//                 4096 x m: the (m + 1)-th of that kind, not the first
//
// Every run must end (the keys run out and the caller is gone), with status
// 0 or 1 for the reasons the door has; the speaker is off at the end;
// PARLIX.DAT is the old file or seven whole lines, and the old file when it
// was unreadable; the log gains at most one
// whole line; a caller without colour sees no escape code that nobody typed
// or wrote into a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "dropfile/dropfile.h"
#include "scripted_platform.h"

namespace {

const char SEPARATOR[] = "\n=====\n";

enum {
    NO_DROP_FILE = 1,
    DROP_FILE_ARGUMENT = 2,
    NO_SETTINGS = 4,
    SETTINGS_UNREADABLE = 8,
    DATA_READ_ONLY = 16,
    LINE_STAYS_OPEN = 32,
    FAILURE_PERSISTS = 64,
    TELNET_KEYS = 128,
};

struct request_input {
    int hour = 12;
    int minute = 0;
    long flags = 0;
    std::string drop, settings, keys;
};

request_input split(const std::string& text) {
    request_input in;
    size_t header_end = text.find('\n');
    std::string header = text.substr(0, header_end);
    long hhmm = strtol(header.c_str(), nullptr, 10);
    size_t space = header.find(' ');
    if (space != std::string::npos) in.flags = strtol(header.c_str() + space + 1, nullptr, 10);
    in.hour = static_cast<int>(((hhmm / 100) % 24 + 24) % 24);
    in.minute = static_cast<int>(((hhmm % 100) % 60 + 60) % 60);
    if (header_end == std::string::npos) return in;
    std::string* parts[3] = {&in.drop, &in.settings, &in.keys};
    size_t at = header_end + 1;
    for (int i = 0; i < 3 && at <= text.size(); i++) {
        size_t end = i < 2 ? text.find(SEPARATOR, at) : std::string::npos;
        *parts[i] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) break;
        at = end + sizeof SEPARATOR - 1;
    }
    return in;
}

bool has_escape(const std::string& s) { return s.find('\033') != std::string::npos; }

// Seven lines, each ended by CR LF: what a save writes.
bool whole_settings_file(const std::string& s) {
    size_t lines = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\n') {
            if (i == 0 || s[i - 1] != '\r') return false;
            lines++;
        }
    }
    return lines == 7 && s.size() >= 2 && s[s.size() - 1] == '\n';
}

// One log line: the log's codes around a reason the line editor took.
bool whole_log_line(const std::string& s) {
    const std::string head = "\033[1;31m   RE: ", tail = "\033[0;37;40m\r\n";
    if (s.size() < head.size() + tail.size() + 1 || s.compare(0, head.size(), head) != 0 ||
        s.compare(s.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    size_t reason = s.size() - head.size() - tail.size();
    if (reason > 79) return false;
    for (size_t i = head.size(); i < head.size() + reason; i++) {
        if (s[i] < 32 || s[i] > 126) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    request_input in = split(std::string(reinterpret_cast<const char*>(data), size));
    const std::string drop_path = (in.flags & DROP_FILE_ARGUMENT) ? "NODE1.TXT" : "chain.txt";

    // Where the door will look, as the drop file says. The first read is
    // the drop file's: when it fails the door has read nothing.
    const int failing = static_cast<int>((in.flags >> 8) & 0xf);
    const int failing_kind = failing - 1;
    const int failing_nth = static_cast<int>((in.flags >> 12) & 0xf) + 1;
    const bool failing_valid = failing_kind >= 0 && failing_kind < scripted::FILE_OP_KINDS;
    const bool drop_read_fails = failing_valid && scripted::ALL_FILE_OPS[failing_kind] == scripted::READ &&
                                 failing_nth == 1;
    const std::string drop_read = drop_read_fails ? std::string() : in.drop;
    drop_info drop;
    memset(&drop, 0, sizeof drop);
    parse_drop_file(drop_read.data(), drop_read.size(), &drop);
    const std::string settings_path = std::string(drop.data_dir) + "PARLIX.DAT";
    const std::string log_path = drop.sysop_log_path;
    // Checks on a file make sense only when no other file shares its name.
    const bool distinct = !drop.data_dir_too_long && !drop.log_path_too_long && log_path != settings_path &&
                          log_path != drop_path && settings_path != drop_path &&
                          log_path.find(".TMP") == std::string::npos;

    scripted::reset();
    scripted::clock(in.hour, in.minute);
    scripted::keys(in.keys);
    scripted::line_stays_open((in.flags & LINE_STAYS_OPEN) != 0);
    if (!(in.flags & NO_DROP_FILE)) scripted::put_file(drop_path, in.drop);
    if (!(in.flags & NO_SETTINGS) && !drop.data_dir_too_long) scripted::put_file(settings_path, in.settings);
    if (in.flags & SETTINGS_UNREADABLE) scripted::unreadable(settings_path);
    if (in.flags & DATA_READ_ONLY) scripted::read_only_folder(drop.data_dir);
    if (failing_valid) {
        scripted::fail_next(scripted::ALL_FILE_OPS[failing_kind], failing_nth, (in.flags & FAILURE_PERSISTS) != 0);
    }
    const bool settings_before = scripted::has_file(settings_path);
    const std::string log_before = scripted::file(log_path);

    std::vector<std::string> arguments;
    if (in.flags & TELNET_KEYS) arguments.push_back("--telnet");
    if (in.flags & DROP_FILE_ARGUMENT) arguments.push_back(drop_path);
    const int status = scripted::run(arguments);

    const std::string& out = scripted::output();
    FUZZ_CHECK(status == 0 || status == 1);
    FUZZ_CHECK(scripted::telnet() == ((in.flags & TELNET_KEYS) != 0));
    if (status == 1) {
        const std::string not_saved = "PARLIX.DAT could not be saved!\r\n";
        const std::string not_read = "PARLIX.DAT could not be read!\r\nNotify the Sysop Immediatly!\r\n";
        FUZZ_CHECK(out == "Data File Not Found\r\n\r\n" || out == not_read || out == not_read + "\033[1;37m" ||
                   out.find("Parlix Request can only be run between ") != std::string::npos ||
                   (out.size() >= not_saved.size() &&
                    out.compare(out.size() - not_saved.size(), not_saved.size(), not_saved) == 0));
    }

    // Whatever ended the alarm, the last word to the speaker is silence.
    const std::vector<scripted::call>& calls = scripted::calls();
    for (size_t i = calls.size(); i-- > 0;) {
        if (calls[i].kind == scripted::TONE_ON) FUZZ_CHECK(false);
        if (calls[i].kind == scripted::TONE_OFF) break;
    }

    if (distinct && !(in.flags & NO_DROP_FILE)) {
        if (scripted::has_file(settings_path)) {
            const std::string now = scripted::file(settings_path);
            FUZZ_CHECK((settings_before && now == in.settings) || whole_settings_file(now));
            // A file the door could not read is never replaced.
            if (settings_before && (in.flags & SETTINGS_UNREADABLE)) FUZZ_CHECK(now == in.settings);
        }
        const std::string log_now = scripted::file(log_path);
        FUZZ_CHECK(log_now.compare(0, log_before.size(), log_before) == 0);
        if (log_now.size() > log_before.size()) FUZZ_CHECK(whole_log_line(log_now.substr(log_before.size())));
        if (!failing_valid) {
            for (const std::string& name : scripted::file_names()) {
                const bool temporary = name.size() >= 4 && name.compare(name.size() - 4, 4, ".TMP") == 0;
                FUZZ_CHECK(!temporary || name == settings_path || name == drop_path);
            }
        }
    }

    if (drop.ansi == 0 && !has_escape(drop_read) && !has_escape(in.settings) && !has_escape(in.keys)) {
        FUZZ_CHECK(!has_escape(out));
    }
    return 0;
}
