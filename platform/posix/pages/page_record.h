// What the page files share: a page's record and its socket, as the door
// that pages keeps them (page_door.cpp) and the sysop's commands find them
// (page_list.cpp) and reach them (page_reach.cpp); page_record.cpp names and
// reads them.
//
// While a door pages it keeps a record in the data folder, "parlix-page.ID",
// and beside it the Unix socket an answer comes through, whose name the
// record gives: "parlix-page.ID.", random digits and ".answer". ID is the
// node's number when the drop file names one; otherwise (and when a running
// page already has that number) it is "c" and the door's process id, which
// no other running door has.
//
// Every name a door makes is new: its record's temporary file and its
// socket get random names, made exclusively and never through a link, so
// that nothing another user put in a shared folder beforehand can take
// them. The socket is made first, so a record is answerable once it is
// seen; a record whose door could make no socket says so (its socket is
// empty), and --pages tells the sysop that page cannot be answered.
//
// The record is written whole into the temporary file (readable by the
// door's user only), locked, and only then linked in under its name, so
// that it is seen whole or not at all, and only when it can be claimed; the
// door holds the lock until it ends. A record whose lock is free belongs to
// a door that is gone (killed, say): it is stale, never shown or answered,
// and whoever looks next removes it with the socket it names.
//
// Nothing is ever signalled, and no process id in a record is trusted. An
// answer reaches a door only through the socket the door itself made: the
// door takes it only from its own user or root, and only for its own id,
// and acknowledges it; --answer is satisfied only by that acknowledgement,
// from a socket whose far end runs as the record's owner. Records are
// looked at only when they belong to the user looking (or, for root, to
// that user or to the data folder's owner), so a record planted by another
// user in a shared folder is never acted on; a record or a socket is never
// reached through a link, and what belongs to another user is never removed.
#ifndef PARLIX_PAGE_RECORD_H
#define PARLIX_PAGE_RECORD_H

#include "platform/platform.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include <sys/stat.h>
#include <sys/types.h>

struct sockaddr_un;

const char PREFIX[] = "parlix-page.";
const char SOCKET_SUFFIX[] = ".answer";
const char HEADER[] = "PARLIX PAGE 1\nstate ";
const size_t STATE_OFFSET = sizeof HEADER - 1;
// The state is one word, padded with spaces to STATE_WIDTH so that it is
// rewritten in place: sounding, silenced (after ESC), chatting (with the
// sysop, see chat_line.cpp), ended (the alarm ran out, while the last
// screen is held: a chat may still begin then, an answer no more).
const size_t STATE_WIDTH = 8;
const char SOUNDING[] = "sounding";
const char SILENCED[] = "silenced";
const char ENDED[] = "ended";
const char CHATTING[] = "chatting";
static_assert(sizeof SOUNDING - 1 == STATE_WIDTH && sizeof SILENCED - 1 <= STATE_WIDTH &&
                  sizeof ENDED - 1 <= STATE_WIDTH && sizeof CHATTING - 1 <= STATE_WIDTH,
              "a state fits its place in the record");
// The requests: "ANSWER ID", and "CHAT ID MODE" for a chat.
const char ANSWER[] = "ANSWER ";
const char CHAT[] = "CHAT ";
const char* const CHAT_MODES[] = {"colour", "plain", "lines"};  // SYSOP_COLOUR, _PLAIN, _LINES
// The replies: taken, or not taken now (a page in a chat, or an answer
// after the alarm ran out).
const char ACKNOWLEDGED[] = "OK\n";
const char TURNED_AWAY[] = "NO\n";
static_assert(sizeof TURNED_AWAY == sizeof ACKNOWLEDGED, "a reply is read as one");
const size_t TEXT_WIDTH = PAGE_TEXT_WIDTH;  // the longest alias, name or reason a door is given
const size_t ID_SIZE = 16;
const size_t NAME_SIZE = 64;
const size_t RANDOM_DIGITS = 12;  // in a new name
const size_t RECORD_SIZE = 2048;
// The longest record (see compose_record): the header and the state, four
// lines of a number or an id of at most 20 characters, the socket's name
// and the three texts.
static_assert(RECORD_SIZE > sizeof HEADER + STATE_WIDTH + 4 * (sizeof "started " + 20) + sizeof "socket " +
                                NAME_SIZE + 3 * (sizeof "reason " + TEXT_WIDTH),
              "a record is written and read whole");
const char HEX[] = "0123456789abcdef";  // a new name's random digits

// A page as its record tells it.
struct page {
    char id[ID_SIZE];
    char node[ID_SIZE];
    char state[STATE_WIDTH + 1];
    char socket[NAME_SIZE];  // "" when its door could make none
    char alias[TEXT_WIDTH + 1];
    char real_name[TEXT_WIDTH + 1];
    char reason[TEXT_WIDTH + 1];
    long long started;
    bool answerable;  // its socket is there, a socket of the record's owner
    uid_t owner;
};

// An id as a door makes it: a node's number (1 to 5 digits, no leading
// zero), or "c" and a process id.
bool id_well_formed(const char* id);
// The record's name for `id`, in `name` of NAME_SIZE bytes.
void record_name(char* name, const char* id);

// The address of `name` in the folder open as `folder_fd` (whose path is
// `folder`): the path itself when it fits, else through /proc.
bool socket_address(struct sockaddr_un* address, const char* folder, int folder_fd, const char* name);
// Whether `name` in `folder` is itself (not through a link) a socket of `owner`.
bool socket_of(int folder, const char* name, uid_t owner);

// Removes the record `name` (and the socket it names) when it is one whose
// records count, its lock is free and the name still leads to the file
// found unlocked. True when it was stale.
bool remove_if_stale(int folder, const struct stat& folder_info, const char* name, const char* id);
// Reads the running page recorded under `name`; false for anything else
// (removing it when it is stale).
bool read_page(int folder, const struct stat& folder_info, const char* name, page* p);

// The running pages in the data folder, in id order (page_list.cpp).
const int MOST_PAGES = 256;
struct page_list {
    page pages[MOST_PAGES];
    int count;
    int folder;
    struct stat folder_info;
    char folder_path[PATH_MAX];  // the folder as the sysop is told it: its full path
};
// Opens the data folder and reads every running page in it, in id order.
// False (after saying why) when the folder cannot be read.
bool list_pages(const char* data_dir, page_list* list);
// Where nothing was found, and whose pages were looked for: "in FOLDER
// (only pages run as USER are VERB)", for root also those of the folder's
// owner.
void say_where(char* out, size_t capacity, const page_list& list, const char* verb);

#endif
