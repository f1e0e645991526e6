// --answer and --chat's request: the sysop's command reaches a running page
// through the socket its record names, and tells what became of it
// (chat_line.cpp has the chat that follows).

#include "platform/platform.h"
#include "platform/posix/pages/page_record.h"
#include "platform/posix/posix.h"
#include "terminal/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const int64_t ANSWER_WAIT_NS = 5000000000;  // --answer waits this long for the acknowledgement
const int ANSWER_WAIT_SECONDS = int(ANSWER_WAIT_NS / 1000000000);

void say_error(const char* a, const char* b = "", const char* c = "") {
    shell_write(SHELL_ERROR, "parlix: ");
    shell_write(SHELL_ERROR, a);
    shell_write(SHELL_ERROR, b);
    shell_write(SHELL_ERROR, c);
    shell_write(SHELL_ERROR, "\n");
}

// Connects to the socket of the page `p` in the folder `list` has open,
// never through a link: only to the socket its record names, when that is
// a socket of the record's owner. The connected descriptor, or -1.
int connect_to(const page_list& list, const char* data_dir, const page& p) {
    int named = openat(list.folder, p.socket, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (named < 0) return -1;
    struct stat info;
    int fd = -1;
    if (fstat(named, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == p.owner) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Through the descriptor just checked; by its path where there is
        // no /proc.
        struct sockaddr_un address;
        memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", named);
        bool connected = fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
        if (!connected && fd >= 0 && (errno == ENOENT || errno == ENOTDIR) &&
            socket_address(&address, *data_dir == '\0' ? "" : data_dir, list.folder, p.socket)) {
            connected = connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
        }
        if (!connected && fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    close(named);
    return fd;
}

// What became of a request (send_request).
const int REQUEST_FAILED = -1;     // the connection failed or ended first
const int REQUEST_UNANSWERED = 0;  // no reply within ANSWER_WAIT_NS
const int REQUEST_TAKEN = 1;
const int REQUEST_TURNED_AWAY = 2;

// Sends the answer (`chat` 0) or the chat request (1, or 2 with --lines)
// to the page on `fd` and waits for the door's reply.
int send_request(int fd, const page& p, int16_t chat) {
    // The far end must be the door that made the record.
    struct ucred peer;
    socklen_t size = sizeof peer;
    char words[ID_SIZE + sizeof ANSWER + 16];
    int length = chat ? snprintf(words, sizeof words, "%s%s %s\n", CHAT, p.id, sysop_chat_mode(chat == 2))
                      : snprintf(words, sizeof words, "%s%s\n", ANSWER, p.id);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != p.owner ||
        send(fd, words, size_t(length), MSG_NOSIGNAL) != length) {
        return -1;
    }
    char reply[8];
    size_t got = 0;
    const int64_t deadline = monotonic_ns() + ANSWER_WAIT_NS;
    while (got < sizeof ACKNOWLEDGED - 1) {
        int64_t left = deadline - monotonic_ns();
        if (left <= 0) return REQUEST_UNANSWERED;
        struct pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, int(left / 1000000) + 1) < 0) {
            if (errno == EINTR) continue;
            return REQUEST_FAILED;
        }
        if (wait.revents == 0) continue;
        ssize_t n = recv(fd, reply + got, sizeof ACKNOWLEDGED - 1 - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return REQUEST_FAILED;
        got += size_t(n);
    }
    if (memcmp(reply, ACKNOWLEDGED, got) == 0) return REQUEST_TAKEN;
    return memcmp(reply, TURNED_AWAY, got) == 0 ? REQUEST_TURNED_AWAY : REQUEST_FAILED;
}

// Whether the page `p` can take the answer (`chat` 0) or the chat request
// as its record tells: one in a chat takes neither, one whose alarm ran out
// (while its last screen is held) takes a chat and no answer, and one whose
// door could make no socket takes nothing.
bool takes(const page& p, int16_t chat) {
    return strcmp(p.state, CHATTING) != 0 && (chat || strcmp(p.state, ENDED) != 0) && p.answerable;
}

// --answer (`chat` 0) and --chat (1, or 2 with --lines).
int16_t reach_page(const char* data_dir, const char* id, int16_t chat) {
    static page_list list;
    if (id != nullptr && !id_well_formed(id)) {
        char shown[256] = "";
        append_shown(shown, sizeof shown, id);
        say_error("no page has the id '", shown, "' (see parlix --pages)");
        return 1;
    }
    if (!list_pages(data_dir, &list)) return 1;
    // Without an id, the one page that can take the request; when none can,
    // the one page running, which then says why not.
    int takers = 0;
    for (int i = 0; i < list.count; ++i) takers += takes(list.pages[i], chat);
    const page* found[MOST_PAGES];
    int candidates = 0;
    for (int i = 0; i < list.count; ++i) {
        const page& p = list.pages[i];
        if (id != nullptr ? strcmp(p.id, id) == 0 : takers == 0 || takes(p, chat)) found[candidates++] = &p;
    }
    const page* target = candidates > 0 ? found[candidates - 1] : nullptr;
    if (id == nullptr && candidates > 1) {
        char ids[1024] = "";
        for (int i = 0; i < candidates && strlen(ids) + ID_SIZE + 3 < sizeof ids; ++i) {
            if (i > 0) strcat(ids, ", ");
            strcat(ids, found[i]->id);
        }
        say_error("several pages are running (", ids,
                  chat ? "); chat with one with --chat=ID" : "); answer one with --answer=ID");
        close(list.folder);
        return 2;
    }
    if (target == nullptr) {
        char line[2 * PATH_MAX];
        snprintf(line, sizeof line, "no page is running%s%s", id == nullptr ? "" : " with the id ",
                 id == nullptr ? "" : id);
        say_where(line, sizeof line, list, "looked at");
        say_error(line);
        close(list.folder);
        return 1;
    }

    if (strcmp(target->state, CHATTING) == 0) {
        say_error("page ", target->id, " is in a chat already");
        close(list.folder);
        return 1;
    }

    int answered = REQUEST_FAILED;
    if (takes(*target, chat)) {
        int fd = connect_to(list, data_dir, *target);
        if (fd >= 0) {
            answered = send_request(fd, *target, chat);
            if (answered == REQUEST_TAKEN && chat) {
                close(list.folder);
                return sysop_chat(fd, chat == 2);
            }
            close(fd);
        }
    }
    if (answered == REQUEST_TAKEN) {
        close(list.folder);
        shell_write(SHELL_OUT, "answered page ");
        shell_write(SHELL_OUT, target->id);
        shell_write(SHELL_OUT, "\n");
        return 0;
    }
    // Why not, as the record tells now.
    char name[NAME_SIZE];
    record_name(name, target->id);
    page now;
    const bool still = read_page(list.folder, list.folder_info, name, &now);
    close(list.folder);
    if (!still) {
        say_error("page ", target->id, " ended before it could be answered");
    } else if (strcmp(now.state, CHATTING) == 0) {
        say_error("page ", target->id, " is in a chat already");
    } else if (strcmp(now.state, ENDED) == 0) {
        say_error("page ", target->id,
                  chat ? " ended unanswered (its alarm ran out)"
                       : " ended unanswered (its alarm ran out); while its last screen is held, --chat still "
                         "reaches the caller");
    } else if (answered == REQUEST_TURNED_AWAY) {
        say_error("page ", target->id, " takes no answer now");
    } else if (answered == REQUEST_UNANSWERED) {
        char seconds[64];
        snprintf(seconds, sizeof seconds, " did not acknowledge the answer within %d seconds; it is still ",
                 ANSWER_WAIT_SECONDS);
        char state[STATE_WIDTH * SHOWN_SIZE + 1] = "";
        append_shown(state, sizeof state, now.state);
        shell_write(SHELL_ERROR, "parlix: page ");
        shell_write(SHELL_ERROR, target->id);
        shell_write(SHELL_ERROR, seconds);
        shell_write(SHELL_ERROR, state);
        shell_write(SHELL_ERROR, "\n");
    } else if (!now.answerable) {
        say_error("page ", target->id, " cannot be answered: its door could make no answer socket");
    } else {
        say_error("page ", target->id, " closed the connection without taking the answer");
    }
    return 1;
}

}  // namespace

int16_t answer_page(const char* data_dir, const char* id) { return reach_page(data_dir, id, 0); }

int16_t chat_page(const char* data_dir, const char* id, int16_t lines) {
    return reach_page(data_dir, id, lines ? 2 : 1);
}
