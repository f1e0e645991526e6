// What the notifier's files share with each other: notify_start.cpp starts
// it, notify_watch.cpp watches it and keeps its log, notify_check.cpp sends
// --check --notify's test notice, notify_find.cpp finds the file it names.
//
// Everything here but prepare_start and open_notify_log also runs in the
// forked processes, so it sticks to async-signal-safe calls and the memory
// prepared before the fork.
#ifndef PARLIX_NOTIFY_H
#define PARLIX_NOTIFY_H

#include <cstddef>
#include <sys/types.h>

// ---- Starting it (notify_start.cpp) ----------------------------------------

// The page's facts a notifier is told: the alias, the real name, the
// reason, the node and the page's id, in that order.
const int PAGE_FACTS = 5;

// What a notifier is started with: the candidate paths, its arguments and
// its environment, in one block mapped for one start.
struct start_block {
    void* block;
    size_t size;
    char** paths;
    char** argv;
    char** envp;
};

// Builds everything the children need now, so that after the fork they only
// call the system. False when there is no memory for it.
bool prepare_start(const char* program, const char* const* facts, start_block* start);

// The door's handlers and mask are no child's: every signal back to its
// default.
void plain_signals();

// Becomes the notifier. Its standard input is /dev/null, its output and
// error `output` (3 or above) or /dev/null when that is -1. When execve
// fails, its errno is written to `report` (3 or above, close-on-exec), when
// there is one.
[[noreturn]] void become_notifier(const start_block& start, int output, int report);

// Closes every descriptor from `first` on.
void close_descriptors_from(int first);

// ---- Watching it (notify_watch.cpp) ----------------------------------------

// How long a notifier's end is waited for before its log line (or the
// answer to --check --notify) is written, and how much of what it writes is
// kept for it.
const int NOTIFY_SECONDS = 10;
const size_t OUTPUT_KEPT = 300;

// A line of text built without the heap or stdio (it is also built in the
// forked watcher).
struct line_text {
    char bytes[2048];
    size_t used;
};
void add(line_text* line, const char* text);
// Adds `count` bytes that did not come from the door, escaped as the
// example notifiers escape text (append_shown): nothing it adds can act on
// a terminal or end a line.
void add_escaped(line_text* line, const char* bytes, size_t count);

// How a notifier went, as far as it has been watched.
struct outcome {
    bool ended;
    int status;      // waitpid's, once ended
    int exec_error;  // errno of a notifier that could not be started, or 0
    char output[OUTPUT_KEPT];
    size_t kept;
    unsigned long long written;  // all it wrote, kept or not
    bool output_open;
};

// Starts the notifier in a child of this process, in a session of its own,
// with its output and error on a pipe, and watches it for NOTIFY_SECONDS.
// The pipes' ends are handed back (the caller closes them); false when the
// notifier could not be forked.
bool start_watched(const start_block& start, pid_t* pid, int* output, int* report, outcome* how);

// How it went, in words: the part of a log line after its heading.
void add_outcome(line_text* line, const outcome* how, bool hung);
bool went_wrong(const outcome* how);

// The log named by PARLIX_NOTIFY_LOG, opened for appending; -1 when it is
// unset or may not be used.
int open_notify_log();
// The beginning of each of a page's lines in the log: when, which notifier
// and whose page.
void log_heading(line_text* heading, const char* program, const char* alias, const char* node);
// The watcher of a page's notifier: only the log and the pipes are open in
// it. Writes the log's line (and a second one when the notifier ends after
// NOTIFY_SECONDS) and ends.
[[noreturn]] void become_watcher(const start_block& start, int log, const line_text* heading);

// ---- Finding it (notify_find.cpp) ------------------------------------------

// PARLIX_NOTIFY, or nullptr when it is unset or empty.
const char* notifier_setting();

// The files a notifier named `program` is looked for at, one after
// another: the name itself when it holds a '/', otherwise each folder of
// PATH in order ("." for an empty one) with a slash and the name.
struct notifier_search {
    const char* program;
    const char* folders;  // what is left of PATH; nullptr for a path, or after the last folder
    bool done;
};
notifier_search search_begin(const char* program);
// The next candidate's length (its NUL not counted), written to `path` only
// when it fits in `capacity` bytes; -1 after the last.
long search_next(notifier_search* search, char* path, size_t capacity);

// Why the system could not start the executable file the notifier
// `program` is found at (a script whose "#!" names no interpreter that is
// there, say), or nullptr, also when no such file is found.
const char* notifier_trouble(const char* program);

#endif
