// The scripted platform. exit_program jumps back to the test that started
// the run; the core has no destructors to skip, so a longjmp is safe.
#include "scripted_platform.h"

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "platform/platform.h"
#include "platform/posix/line/telnet.h"
#include "platform/posix/line/telnet_choice.h"
#include "terminal/keys.h"

namespace scripted {
namespace {

// A byte of the caller's script or the sysop's, due once the run has made `after_pauses` pauses.
// Both scripts are taken strictly in the order they were added, so a byte that is due early still
// waits behind a later one added before it.
struct timed_key {
    int after_pauses;
    unsigned char key;
};

// One slot of the handle table; its index is the handle the core is given. The file is held by
// path, so a read or write works on the bytes stored under that path at that moment.
struct open_file {
    std::string path;
    // Moved by reads alone; a write always goes to the end of the file.
    size_t position;
    int16_t mode;
    bool in_use;
};

// A planned failure. `left` is 1 when the next operation of its kind fails and 0 once a single
// failure is spent; a persistent one stays at 1.
struct fault {
    file_op op;
    int left;  // operations of this kind still to pass before it strikes
    bool persistent;
};

// `key` counts from 0 and is compared with `keys_taken`, so the change lands just before that byte
// is taken from the script.
struct later_file {
    size_t key;
    std::string path;
    std::string bytes;
};

struct later_clock {
    size_t key;
    int hour, minute;
};

// Everything a test sets up and everything a run records. reset() assigns a fresh one, so a field
// added here needs a default that means "nothing scripted".
struct state {
    std::vector<timed_key> keys;
    // Index of the next byte to take; it also times the later files and clocks.
    size_t keys_taken = 0;
    bool stay_open = false;
    // The run's measure of time. It rises by one for a pause of whatever length, and jumps ahead
    // when a byte is taken before it is due.
    int pauses = 0;
    int hour = 12;
    int minute = 0;
    std::map<std::string, std::string> files;
    // Each file's version: a new one at every change, kept by a rename.
    std::map<std::string, uint32_t> versions;
    uint32_t last_version = 0;
    std::vector<later_file> later_files;
    std::vector<later_clock> later_clocks;
    std::string administrator;
    // Path prefixes rather than whole names, as is `read_only`; below() does the matching.
    std::vector<std::string> unreadable;
    std::vector<std::string> read_only;
    std::vector<open_file> handles;
    // Operations that reach operation_fails(), in order, those made to fail included.
    std::vector<file_op> operations;
    std::vector<fault> faults;
    int temp_counter = 0;
    std::string output;
    std::vector<std::string> folders;
    std::map<std::string, uint32_t> modified;  // a file's time, 0 when not set
    std::string separators = "\\/:";
    std::string shell_out;
    std::string shell_error;
    int platform_problems = 0;
    std::string node;
    std::vector<call> calls;
    bool speaker = false;
    std::string ending_text;
    line_choice line;
    prompt_call first_prompt;
    bool socket_telnet = false;  // a socket named anywhere carries telnet
    bool telnet = false;
    telnet_phase telnet_now = TELNET_DATA;
    bool key_held = false;  // key_waiting took held_key from the script
    int16_t held_key = 0;   // a key, or KEY_NOTHING for a byte of a telnet command
    int waits_begun = 0;
    bool session_line = false;
    bool session_speaker = false;
    // A pause count, or -1 for no such event; page_answered() sets it back to -1 once it has been
    // used.
    int answer_after = -1;
    int chat_after = -1;
    int chat_mode = SYSOP_COLOUR;
    std::vector<timed_key> sysop_keys;
    size_t sysop_taken = 0;
    int sysop_closes = -1;
    int sysop_stalls = -1;
    std::string sysop_output;
    bool sysop_closed = false;
    std::string sysop_ending;
    int turned_away = 0;
    std::string page_record = "none";
    std::string output_at_page_start;
    std::map<std::string, std::string> environment;
    std::map<std::string, int> distrusted;
    int idle_seconds = IDLE_SECONDS_DEFAULT;
    std::string pages_folder;
    std::string answered_id;
};

state the;
// Where exit_program() jumps to: the innermost run_ending() in progress, or null when no run is
// under way.
jmp_buf* exit_target = nullptr;

// Records the operation, then lets each fault of its kind count it. The loop does not stop at the
// first that strikes, so two faults of one kind both advance on the same operation.
bool operation_fails(file_op op) {
    the.operations.push_back(op);
    bool fails = false;
    for (fault& f : the.faults) {
        if (f.op != op) continue;
        if (f.left > 1) {
            f.left--;
        } else if (f.left == 1) {
            // With fail_next(WRITE, 3, false), `left` goes 3, 2, 1 over two good writes, the third
            // fails and leaves 0. A persistent fault keeps its 1, so the fourth write fails too.
            f.left = f.persistent ? 1 : 0;
            fails = true;
        }
    }
    return fails;
}

// A plain comparison of leading characters that knows nothing of folders: "DATA" covers "DATA/X"
// and "DATA2" alike, and a full file name covers itself.
bool below(const std::vector<std::string>& prefixes, const std::string& path) {
    for (const std::string& p : prefixes) {
        if (path.compare(0, p.size(), p) == 0) return true;
    }
    return false;
}

// Versions come from one rising counter shared by all files, so two changes never get the same
// number, even when they write the same bytes.
void changed(const std::string& path) { the.versions[path] = ++the.last_version; }

// Looks at the next byte alone, since the script is taken in order.
bool key_arrived() {
    return the.keys_taken < the.keys.size() && the.keys[the.keys_taken].after_pauses <= the.pauses;
}

// Null for a negative, unknown or closed handle. The pointer goes into the vector, so it must not
// be kept across new_handle(), which may move the slots.
open_file* handle_of(int16_t h) {
    if (h < 0 || static_cast<size_t>(h) >= the.handles.size() || !the.handles[h].in_use) return nullptr;
    return &the.handles[h];
}

// Takes the lowest free slot, as POSIX does with descriptors, so a closed handle's number can soon
// stand for another file.
int16_t new_handle(const std::string& path, int16_t mode) {
    open_file f{path, 0, mode, true};
    for (size_t i = 0; i < the.handles.size(); i++) {
        if (!the.handles[i].in_use) {
            the.handles[i] = f;
            return static_cast<int16_t>(i);
        }
    }
    the.handles.push_back(f);
    return static_cast<int16_t>(the.handles.size() - 1);
}

}  // namespace

// What forget_keys() clears is not part of `the`, so a fresh start needs both steps.
void reset() {
    the = state();
    forget_keys();
}

void keys(const std::string& bytes) { keys_after_pauses(0, bytes); }

// Adds to the script, so several calls build one sequence. The cast keeps bytes from 128 up as 128
// to 255 where `char` is signed.
void keys_after_pauses(int pauses, const std::string& bytes) {
    for (char c : bytes) the.keys.push_back({pauses, static_cast<unsigned char>(c)});
}

void line_stays_open(bool stay) { the.stay_open = stay; }
void clock(int hour, int minute) {
    the.hour = hour;
    the.minute = minute;
}
// Stands for a change from outside as well: the new version makes an earlier stamp of this path
// stale, and file_replace() then answers FILE_CHANGED.
void put_file(const std::string& path, const std::string& bytes) {
    the.files[path] = bytes;
    changed(path);
}
// The file appears when byte number `key` (the first is 0) is taken; if the script has no such
// byte, it never appears.
void put_file_before_key(size_t key, const std::string& path, const std::string& bytes) {
    the.later_files.push_back({key, path, bytes});
}
void clock_before_key(size_t key, int hour, int minute) { the.later_clocks.push_back({key, hour, minute}); }
void administrator(const std::string& owner) { the.administrator = owner; }
bool has_file(const std::string& path) { return the.files.count(path) != 0; }
// Asks has_file() first because indexing the map with a missing name would create an empty file.
std::string file(const std::string& path) { return has_file(path) ? the.files[path] : std::string(); }
std::vector<std::string> file_names() {
    std::vector<std::string> names;
    for (auto& f : the.files) names.push_back(f.first);
    return names;
}
void unreadable(const std::string& path) { the.unreadable.push_back(path); }
void read_only_folder(const std::string& prefix) { the.read_only.push_back(prefix); }
// Indexed by the enumerator, so the names must stay in the order of `file_op`.
const char* file_op_name(file_op op) {
    static const char* const names[] = {"open", "read", "write", "sync", "close", "open_temp", "rename", "remove"};
    return names[op];
}
// `k` counts from 1, the next operation of that kind; anything lower is taken as 1. Faults add up
// until no_faults() or reset().
void fail_next(file_op op, int k, bool persistent) { the.faults.push_back({op, k < 1 ? 1 : k, persistent}); }
void no_faults() { the.faults.clear(); }
const std::vector<file_op>& file_operations_made() { return the.operations; }
int file_operations() { return static_cast<int>(the.operations.size()); }
void put_folder(const std::string& path) { the.folders.push_back(path); }
void modified(const std::string& path, uint32_t seconds) { the.modified[path] = seconds; }
void separators(const std::string& characters) { the.separators = characters; }
const std::string& shell_out() { return the.shell_out; }
const std::string& shell_error() { return the.shell_error; }
void platform_problems(int count) { the.platform_problems = count; }
const std::string& notified_node() { return the.node; }
void answer_after_pauses(int pauses) { the.answer_after = pauses; }
void chat_after_pauses(int pauses, int mode) {
    the.chat_after = pauses;
    the.chat_mode = mode;
}
void sysop_keys_after_pauses(int pauses, const std::string& bytes) {
    for (char c : bytes) the.sysop_keys.push_back({pauses, static_cast<unsigned char>(c)});
}
void sysop_closes_after_pauses(int pauses) { the.sysop_closes = pauses; }
void sysop_stalls_after_pauses(int pauses) { the.sysop_stalls = pauses; }
const std::string& sysop_output() { return the.sysop_output; }
bool sysop_closed() { return the.sysop_closed; }
const std::string& sysop_ending_text() { return the.sysop_ending; }
int turned_away() { return the.turned_away; }
void environment(const std::string& name, const std::string& value) { the.environment[name] = value; }
void distrusted(const std::string& path, int trouble) { the.distrusted[path] = trouble; }
int idle_limit() { return the.idle_seconds; }
int pauses_made() { return the.pauses; }
// Raw script bytes, so bytes of telnet commands count, and so does one that key_waiting() took and
// still holds.
int bytes_taken() { return static_cast<int>(the.keys_taken); }
int waits_begun() { return the.waits_begun; }
const std::string& pages_folder() { return the.pages_folder; }
const std::string& page_record() { return the.page_record; }
const std::string& output_at_page_start() { return the.output_at_page_start; }
const std::string& answered_id() { return the.answered_id; }
const std::string& output() { return the.output; }
const std::vector<call>& calls() { return the.calls; }
bool speaker_on() { return the.speaker; }
const std::string& ending_text() { return the.ending_text; }
const line_choice& line() { return the.line; }
const prompt_call& first_prompt() { return the.first_prompt; }
void socket_carries_telnet() { the.socket_telnet = true; }
bool telnet() { return the.telnet; }
bool session_line() { return the.session_line; }
bool session_speaker() { return the.session_speaker; }

// Runs `body` until it calls exit_program() and returns the exit status, 0 to 255, or -1 when
// `body` returns by itself. The status travels one higher, because setjmp's own first return is 0:
// status 0 arrives as 1 and status 1 as 2.
int run_ending(void (*body)(void*), void* context) {
    jmp_buf target;
    // Kept so that a run started inside another hands the target back; both ways out must restore
    // it, or a later exit would jump into a frame that has gone.
    jmp_buf* outer = exit_target;
    exit_target = &target;
    int code = setjmp(target);
    if (code == 0) {
        body(context);
        exit_target = outer;
        return -1;
    }
    exit_target = outer;
    return code - 1;
}

// The arguments live in this frame, outside the one the jump lands in, so they last through the
// whole run and are freed normally on return.
int run(const std::vector<std::string>& arguments) {
    struct args {
        std::vector<std::string> text;
        std::vector<char*> pointers;
    } a;
    a.text.push_back("parlix");
    a.text.insert(a.text.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once all the strings are in place: a vector that grows moves its
    // strings, and short ones carry their characters with them.
    for (std::string& s : a.text) a.pointers.push_back(&s[0]);
    a.pointers.push_back(nullptr);
    return run_ending(
        [](void* context) {
            args* p = static_cast<args*>(context);
            run_request(static_cast<int>(p->text.size()), p->pointers.data());
        },
        &a);
}

}  // namespace scripted

using namespace scripted;

void out_write(const char* bytes, size_t count) { the.output.append(bytes, count); }

// The next byte of the script, through the telnet filter when telnet is on
// (TELNET_COMMAND for a byte of a command).
int16_t take_scripted_byte() {
    // Changes due at this byte are made before it is handed over and before the count moves on.
    // The count rises by one for each byte, so an equality test fires each change once.
    for (const later_file& f : the.later_files) {
        if (f.key == the.keys_taken) put_file(f.path, f.bytes);
    }
    for (const later_clock& c : the.later_clocks) {
        if (c.key == the.keys_taken) clock(c.hour, c.minute);
    }
    // A key that arrives later: the wait for it passes the time.
    timed_key k = the.keys[the.keys_taken];
    // With 2 pauses made, taking a byte due after 5 sets the count to 5, and whatever else was
    // timed for pauses 3 to 5 is then due as well.
    if (k.after_pauses > the.pauses) the.pauses = k.after_pauses;
    the.keys_taken++;
    return the.telnet ? telnet_take(&the.telnet_now, k.key) : k.key;
}

// Never blocks. A byte that belongs to a telnet command comes back as KEY_NOTHING, and a script
// that has run out gives KEY_IDLE or KEY_HANGUP, as line_stays_open() chose.
int16_t read_key() {
    // The held key was taken from the script earlier than anything still in it, so it must go
    // first to keep the order.
    if (the.key_held) {
        the.key_held = false;
        return the.held_key;
    }
    if (the.keys_taken < the.keys.size()) {
        int16_t key = take_scripted_byte();
        return key == TELNET_COMMAND ? KEY_NOTHING : key;
    }
    return the.stay_open ? KEY_IDLE : KEY_HANGUP;
}

void key_wait_begins() { the.waits_begun++; }

// Answers without using a key up: what it has to take is held for the next read_key(). A held
// KEY_NOTHING also answers 1, and the reader then finds that it was no key.
int16_t key_waiting() {
    // With telnet, a byte that has arrived is taken, as the Linux door takes
    // it, to see whether it is a key.
    if (!the.key_held && the.telnet && key_arrived()) {
        the.held_key = read_key();
        the.key_held = true;
    }
    if (the.key_held || key_arrived()) return 1;
    // A script that has run out on a closed line counts as waiting, so the caller goes on to
    // read_key() and learns of the hang-up there.
    return the.keys_taken >= the.keys.size() && !the.stay_open ? 1 : 0;
}

void tone_on(int16_t hertz) {
    // A tone at or below the floor leaves no call behind and the speaker as it was.
    if (hertz <= TONE_FLOOR_HZ) return;
    the.calls.push_back({scripted::TONE_ON, hertz});
    the.speaker = true;
}

void tone_off() {
    the.calls.push_back({scripted::TONE_OFF, 0});
    the.speaker = false;
}

// Nothing sleeps: the length is recorded for the test to check, while scripted time moves one step
// whether the pause is 1 ms or 1000.
void pause_ms(int16_t milliseconds) {
    the.calls.push_back({scripted::PAUSE, milliseconds});
    the.pauses++;
}

void clear_local_screen() { the.calls.push_back({scripted::CLEAR_LOCAL, 0}); }

// Packs the time as HHMM, so 14:30 is 1430, which time_of_day() splits back into 14 and 30. It
// stands still until clock() or a scripted change sets it.
void read_clock(clock_reading* reading) { reading->at = the.hour * 100 + the.minute; }

void time_of_day(const clock_reading* reading, int16_t* hour, int16_t* minute) {
    *hour = static_cast<int16_t>(reading->at / 100);
    *minute = static_cast<int16_t>(reading->at % 100);
}

void time_zone_name(char* text, size_t capacity) {
    if (capacity != 0) text[0] = 0;
}

// The fault is asked first, so an open that would fail anyway, of a missing file for instance, is
// still recorded and counted.
int16_t file_open(const char* path, int16_t mode) {
    if (scripted::operation_fails(scripted::OPEN)) return -1;
    std::string p(path);
    if (mode == FILE_READ) {
        if (!scripted::has_file(p) || scripted::below(the.unreadable, p)) return -1;
        return scripted::new_handle(p, mode);
    }
    if (scripted::below(the.read_only, p) || scripted::below(the.unreadable, p)) return -1;
    // FILE_WRITE empties a file that exists; any other writing mode keeps its bytes and creates it
    // only when missing.
    if (mode == FILE_WRITE || !scripted::has_file(p)) scripted::put_file(p, "");
    return scripted::new_handle(p, mode);
}

int16_t file_read(int16_t handle, char* buffer, uint16_t count) {
    scripted::open_file* f = scripted::handle_of(handle);
    if (f == nullptr || scripted::operation_fails(scripted::READ)) return -1;
    const std::string& content = the.files[f->path];
    // The inner minimum keeps the subtraction from wrapping when the file has become shorter than
    // the position. With 10 bytes and the position at 8, a read of 512 gives 2 and the next gives
    // 0, the end of the file.
    size_t n = std::min<size_t>(count, content.size() - std::min(content.size(), f->position));
    memcpy(buffer, content.data() + f->position, n);
    f->position += n;
    return static_cast<int16_t>(n);
}

int16_t file_write(int16_t handle, const char* bytes, uint16_t count) {
    scripted::open_file* f = scripted::handle_of(handle);
    if (f == nullptr || f->mode == FILE_READ || scripted::operation_fails(scripted::WRITE)) return -1;
    the.files[f->path].append(bytes, count);
    // A write changes the version too, so a stamp taken before it no longer matches.
    scripted::changed(f->path);
    return static_cast<int16_t>(count);
}

int16_t file_sync(int16_t handle) {
    if (scripted::handle_of(handle) == nullptr || scripted::operation_fails(scripted::SYNC)) return -1;
    return 0;
}

// The slot is freed before the fault is asked, so a close that fails has still given up its
// handle, and a second close of it returns -1 without being recorded.
int16_t file_close(int16_t handle) {
    scripted::open_file* f = scripted::handle_of(handle);
    if (f == nullptr) return -1;
    f->in_use = false;
    return scripted::operation_fails(scripted::CLOSE) ? -1 : 0;
}

// An unreadable path counts as existing even when no test put a file there, so a caller can tell
// "cannot be read" from "missing".
int16_t file_exists(const char* path) {
    return scripted::has_file(path) || scripted::below(the.unreadable, path) ? 1 : 0;
}

int16_t file_open_temp(const char* destination, char* path, size_t capacity) {
    // Beside the destination: its folder is everything up to the last separator.
    std::string folder(destination);
    size_t separator = folder.find_last_of("\\/:");
    folder.erase(separator == std::string::npos ? 0 : separator + 1);
    // The number rises even when the call then fails, so no name is tried twice in a run:
    // PARLIX.1.TMP, then PARLIX.2.TMP.
    std::string name = folder + "PARLIX." + std::to_string(++the.temp_counter) + ".TMP";
    // The name and its NUL must fit. One that does not is refused before the fault is asked, so it
    // uses up no planned failure.
    if (name.size() + 1 > capacity || scripted::operation_fails(scripted::OPEN_TEMP)) return -1;
    if (scripted::below(the.read_only, name)) return -1;
    memcpy(path, name.c_str(), name.size() + 1);
    scripted::put_file(name, "");
    return scripted::new_handle(name, FILE_WRITE);
}

// Returns 1 when an owner was set, even if the name had to be cut to fit; `text` always ends in a
// NUL unless there is no room at all.
int16_t saved_file_owner(const char*, char* text, size_t capacity) {
    if (capacity == 0) return 0;
    size_t length = std::min(the.administrator.size(), capacity - 1);
    the.administrator.copy(text, length);
    text[length] = 0;
    return the.administrator.empty() ? 0 : 1;
}

// The version stands in the first word and the rest are zeroed. A bad handle gives FILE_UNSTAMPED,
// with which file_replace() makes no comparison.
void file_stamp_of(int16_t handle, file_stamp* stamp) {
    scripted::open_file* f = scripted::handle_of(handle);
    stamp->kind = f == nullptr ? FILE_UNSTAMPED : FILE_STAMPED;
    for (uint32_t& word : stamp->words) word = 0;
    if (f != nullptr) stamp->words[0] = the.versions[f->path];
}

// Moves `from` over `to`, but only if `to` is still as the stamp describes it. If it was stamped
// at version 4 and is now at 5, the answer is FILE_CHANGED and both files stay as they are.
int16_t file_replace(const char* from, const char* to, file_stamp* stamp) {
    if (scripted::operation_fails(scripted::RENAME) || !scripted::has_file(from)) return -1;
    if (stamp != nullptr && stamp->kind != FILE_UNSTAMPED) {
        const bool there = scripted::has_file(to);
        // A stamp that is neither kind says the file was absent, so a file that has appeared since
        // is as much a change as one that has vanished.
        if (there != (stamp->kind == FILE_STAMPED)) return FILE_CHANGED;
        if (there && stamp->words[0] != the.versions[to]) return FILE_CHANGED;
    }
    the.files[to] = the.files[from];
    // The version moves with the bytes, and the caller's stamp is brought up to it below, so the
    // same holder can save again without meeting its own change.
    the.versions[to] = the.versions[from];
    the.files.erase(from);
    the.versions.erase(from);
    if (stamp != nullptr) {
        stamp->kind = FILE_STAMPED;
        for (uint32_t& word : stamp->words) word = 0;
        stamp->words[0] = the.versions[to];
    }
    return 0;
}

int16_t file_remove(const char* path) {
    if (scripted::operation_fails(scripted::REMOVE)) return -1;
    the.versions.erase(path);
    return the.files.erase(path) != 0 ? 0 : -1;
}

const char* path_separators() { return the.separators.c_str(); }

// Only folders given to put_folder() count, not those implied by file names. One given as "DATA/"
// also answers for "DATA", but one given as "DATA" does not answer for "DATA/".
int16_t is_folder(const char* path) {
    std::string p(path);
    for (const std::string& f : the.folders) {
        if (f == p || (f.size() == p.size() + 1 && f.compare(0, p.size(), p) == 0)) return 1;
    }
    return 0;
}

// `folder` is joined to the name as it stands, so it must end in its separator. Requiring the
// exact total length keeps out files in deeper folders.
int16_t find_in_folder(const char* folder, const char* name, char* path, size_t capacity) {
    std::string prefix(folder);
    std::string wanted(name);
    std::string best;
    for (auto& f : the.files) {
        const std::string& p = f.first;
        if (p.size() != prefix.size() + wanted.size() || p.compare(0, prefix.size(), prefix) != 0) continue;
        if (strcasecmp(p.c_str() + prefix.size(), name) != 0) continue;
        // Like the Linux platform: the name as asked for first, then the
        // first in order.
        if (best.empty() || p.compare(prefix.size(), std::string::npos, wanted) == 0) best = p;
    }
    if (best.empty() || best.size() + 1 > capacity) return -1;
    memcpy(path, best.c_str(), best.size() + 1);
    return 0;
}

int16_t file_modified(const char* path, uint32_t* seconds) {
    if (!scripted::has_file(path)) return -1;
    auto found = the.modified.find(path);
    *seconds = found == the.modified.end() ? 0 : found->second;
    return 0;
}

// Permission is judged before existence, so an unreadable path is never reported missing. For
// writing, a file that does not exist yet is usable.
int16_t path_trouble(const char* path, int16_t mode) {
    if (path[0] == 0) return PATH_NO_NAME;
    if (scripted::below(the.unreadable, path)) return PATH_NO_PERMISSION;
    if (mode == FILE_READ) return scripted::has_file(path) ? PATH_USABLE : PATH_MISSING;
    return scripted::below(the.read_only, path) ? PATH_NO_PERMISSION : PATH_USABLE;
}

void planted_link_words(const char*, char* text, size_t) { text[0] = 0; }

int16_t full_path(const char*, char*, size_t) { return -1; }

void shell_write(int16_t stream, const char* text) {
    (stream == SHELL_ERROR ? the.shell_error : the.shell_out) += text;
}

void report_platform(check_finding tell) {
    tell(0, "platform", "scripted");
    for (int i = 0; i < the.platform_problems; i++) tell(1, "platform", "scripted fault");
}

void report_data_folder(const char*, check_finding) {}

// A value needs room for its NUL: with a capacity of 8, seven characters are ENVIRONMENT_SET,
// while eight are ENVIRONMENT_TOO_LONG with the first seven copied.
int16_t environment_text(const char* name, char* text, size_t capacity) {
    auto found = the.environment.find(name);
    if (found == the.environment.end()) return ENVIRONMENT_UNSET;
    const std::string& value = found->second;
    if (capacity == 0) return ENVIRONMENT_TOO_LONG;
    size_t length = std::min(value.size(), capacity - 1);
    value.copy(text, length);
    text[length] = 0;
    return value.size() < capacity ? ENVIRONMENT_SET : ENVIRONMENT_TOO_LONG;
}

// emplace() leaves a name that is already set alone, so the environment wins over an adopted
// setting.
int16_t adopt_setting(const char* name, const char* value) {
    the.environment.emplace(name, value);
    return 0;
}

// The first trouble found is the one told: a scripted distrust, then unreadable, then missing. No
// fault is asked and no operation recorded.
int16_t open_trusted(const char* path, int16_t* trouble) {
    std::string p(path);
    auto refused = the.distrusted.find(p);
    *trouble = refused != the.distrusted.end()      ? refused->second
               : scripted::below(the.unreadable, p) ? CONFIG_UNREADABLE
               : !scripted::has_file(p)             ? CONFIG_MISSING
                                                    : 0;
    return *trouble != 0 ? -1 : scripted::new_handle(p, FILE_READ);
}

void notify_page(const char*, const char*, const char*, const char* node) {
    the.node = node;
    the.calls.push_back({scripted::NOTIFY, 0});
}

void set_ending_text(const char* bytes) { the.ending_text = bytes; }

const char LINE_OPTIONS_HELP[] = "  --socket=N  (scripted)\n  --telnet    (scripted)\n";
const char MAKE_FOLDER_HOW[] = "mkdir";

const char ENVIRONMENT_HELP[] = "  PARLIX_SCRIPTED (scripted)\n";

// OPTION_TAKEN_NEXT tells the caller that `next` was used as the value and must be skipped; the
// forms with "=" use one argument.
int16_t line_option(const char* argument, const char* next) {
    std::string a(argument);
    if (a.compare(0, 9, "--socket=") == 0) {
        the.line.socket = a.substr(9);
    } else if (a == "--socket") {
        if (next == nullptr) return OPTION_NEEDS_VALUE;
        the.line.socket = next;
        return OPTION_TAKEN_NEXT;
    } else if (a == "--telnet") {
        the.line.telnet = TELNET_SAID_ON;
    } else if (a.compare(0, 9, "--telnet=") == 0) {
        the.line.telnet = read_telnet_word(argument + 9);
        if (the.line.telnet != TELNET_SAID_ON && the.line.telnet != TELNET_SAID_OFF) return OPTION_UNKNOWN;
    } else {
        return OPTION_UNKNOWN;
    }
    return OPTION_TAKEN;
}

// Records what the core passed and how much output came before it, then settles telnet through the
// platform's own choose_telnet().
void choose_line(int16_t comm_type, int16_t comm_handle, const char* host_name, int16_t check) {
    scripted::line_choice& c = the.line;
    c.chosen++;
    c.comm_type = comm_type;
    c.comm_handle = comm_handle;
    c.host_name = host_name;
    c.check = check;
    c.output_before = the.output.size();
    // Room for seven characters and a NUL; a longer value is not ENVIRONMENT_SET and so counts as
    // unsaid.
    char setting[8];
    int16_t set = environment_text("PARLIX_TELNET", setting, sizeof setting);
    telnet_word environment = set == ENVIRONMENT_SET ? read_telnet_word(setting) : TELNET_UNSAID;
    const bool socket = the.socket_telnet && (!c.socket.empty() || comm_type == 2);
    the.telnet = choose_telnet(static_cast<telnet_word>(c.telnet), environment, host_name, socket).on;
}

// Each call overwrites the two positions, so they belong to the first prompt only while `calls` is
// 1.
void first_prompt_shown() {
    the.first_prompt.calls++;
    the.first_prompt.output_before = the.output.size();
    the.first_prompt.keys_taken = the.keys_taken;
}

void start_caller_line() {
    the.session_line = true;
    the.line.output_before_session = the.output.size();
}
void start_speaker() { the.session_speaker = true; }
// Starts a record that later calls add to in order, for example "sounding silenced ended". The
// output is copied whole, so a test can compare it with what follows.
void page_begins(const char* data_dir, const char*, const char*, const char*, const char*) {
    the.pages_folder = data_dir;
    the.page_record = "sounding";
    the.output_at_page_start = the.output;
}

void page_silenced() { the.page_record += " silenced"; }
void page_ended() {
    if (the.page_record != "none") the.page_record += " ended";  // a page that keeps no record has none to end
}

// Gives each scripted request once, an answer before a chat when both are due.
int16_t page_answered(int16_t accepted) {
    int16_t asked = 0;
    if (the.answer_after >= 0 && the.pauses >= the.answer_after) {
        the.answer_after = -1;
        asked = PAGE_ANSWER;
    } else if (the.chat_after >= 0 && the.pauses >= the.chat_after) {
        the.chat_after = -1;
        asked = PAGE_CHAT;
    }
    // `accepted` is a set of bits. A request outside it is counted as turned away and is already
    // used up, so it does not come back on the next call.
    if (asked != 0 && (asked & accepted) == 0) {
        the.turned_away++;
        return 0;
    }
    if (asked == PAGE_CHAT) the.page_record = "chatting";
    return asked;
}

int16_t sysop_mode() { return static_cast<int16_t>(the.chat_mode); }

// Bytes that are due come before the closing, so what the sysop typed up to then is read before
// SYSOP_GONE.
int16_t sysop_byte() {
    if (the.sysop_taken < the.sysop_keys.size() && the.sysop_keys[the.sysop_taken].after_pauses <= the.pauses)
        return the.sysop_keys[the.sysop_taken++].key;
    if (the.sysop_closes >= 0 && the.pauses >= the.sysop_closes) return SYSOP_GONE;
    return SYSOP_NONE;
}

void sysop_write(const char* bytes, size_t count) {
    if (the.sysop_stalls >= 0 && the.pauses >= the.sysop_stalls) return;
    the.sysop_output.append(bytes, count);
}

// Writes are dropped from the stall on, but it is reported only 10 pauses later: a stall at 5
// loses output from pause 5 and answers 1 from 15.
int16_t sysop_stalled() { return the.sysop_stalls >= 0 && the.pauses >= the.sysop_stalls + 10 ? 1 : 0; }

void set_sysop_ending_text(const char* bytes) { the.sysop_ending = bytes; }

void sysop_close() { the.sysop_closed = true; }

// Recorded and counted just like pause_ms(), and reports the full time as waited.
int16_t chat_wait(int16_t milliseconds) {
    the.calls.push_back({scripted::PAUSE, milliseconds});
    the.pauses++;
    return milliseconds;
}

// Opens through file_open(), so planned faults and read-only folders apply to the chat log too.
// The heading is filled in even when that open fails.
int16_t chat_log_open(char* heading, size_t capacity) {
    auto found = the.environment.find("PARLIX_CHAT_LOG");
    if (found == the.environment.end()) return -1;
    snprintf(heading, capacity, "2027-01-02 %02d:%02d:00 page 3", the.hour, the.minute);
    return file_open(found->second.c_str(), FILE_APPEND);
}

int16_t chat_page(const char* data_dir, const char* id, int16_t lines) {
    the.pages_folder = data_dir;
    the.answered_id = std::string(id == nullptr ? "(only)" : id) + (lines ? " lines" : " chat");
    return 1;
}

int16_t show_pages(const char* data_dir) {
    the.pages_folder = data_dir;
    the.shell_out += "pages\n";
    return 0;
}

void send_test_notice(check_finding tell) { tell(1, "test notice", "scripted"); }

int16_t answer_page(const char* data_dir, const char* id) {
    the.pages_folder = data_dir;
    the.answered_id = id == nullptr ? "(only)" : id;
    return 1;
}

void set_idle_limit(int32_t seconds) { the.idle_seconds = seconds; }

// Keeps the low 8 bits, so 256 ends as 0 and -1 as 255, then adds the one that run_ending() takes
// off. The speaker flag is cleared without a TONE_OFF call, so a test that reads the calls sees
// only the silence the core asked for.
void exit_program(int16_t status) {
    the.speaker = false;
    if (scripted::exit_target == nullptr) abort();
    longjmp(*scripted::exit_target, (status & 0xFF) + 1);
}
