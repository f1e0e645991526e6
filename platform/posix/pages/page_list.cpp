// The running pages as the sysop's commands find them in the data folder,
// and --pages, which lists them.

#include "platform/platform.h"
#include "platform/posix/pages/page_record.h"
#include "platform/posix/posix.h"
#include "terminal/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Node ids in their order, then the others in theirs.
int by_id(const void* a, const void* b) {
    const char* x = static_cast<const page*>(a)->id;
    const char* y = static_cast<const page*>(b)->id;
    if ((x[0] == 'c') != (y[0] == 'c')) return x[0] == 'c' ? 1 : -1;
    size_t lx = strlen(x), ly = strlen(y);
    return lx != ly ? (lx < ly ? -1 : 1) : strcmp(x, y);
}

// The seconds a page begun at `started` has been paging at `now`: none for
// a start after now (the clock was set back), never more than now.
long long seconds_paging(long long started, long long now) {
    if (now < 0) now = 0;
    if (started < 0) started = 0;
    return started > now ? 0 : now - started;
}

// The user `uid` in words: the name, or "uid N" when it has none.
void user_name(char* out, size_t capacity, uid_t uid) {
    char name[256];
    name_of_user(uid, name, sizeof name);
    if (name[0] != '\0') {
        out[0] = '\0';
        append_shown(out, capacity, name);
    } else {
        snprintf(out, capacity, "uid %lu", static_cast<unsigned long>(uid));
    }
}

}  // namespace

// Opens the data folder and reads every running page in it, in id order.
// False (after saying why) when the folder cannot be read.
bool list_pages(const char* data_dir, page_list* list) {
    const char* folder = *data_dir == '\0' ? "." : data_dir;
    list->count = 0;
    list->folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list->folder < 0 || fstat(list->folder, &list->folder_info) != 0) {
        char line[PATH_MAX + 128];
        snprintf(line, sizeof line, "parlix: cannot read the data folder %s: %s\n", folder, strerror(errno));
        shell_write(SHELL_ERROR, line);
        return false;
    }
    if (realpath(folder, list->folder_path) == nullptr) snprintf(list->folder_path, PATH_MAX, "%s", folder);
    int listing = dup(list->folder);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) close(listing);
        return true;
    }
    while (struct dirent* entry = readdir(entries)) {
        if (list->count == MOST_PAGES) break;
        if (read_page(list->folder, list->folder_info, entry->d_name, &list->pages[list->count])) ++list->count;
    }
    closedir(entries);
    qsort(list->pages, size_t(list->count), sizeof(page), by_id);
    return true;
}

// Where nothing was found, and whose pages were looked for: "in FOLDER
// (only pages run as USER are VERB)", for root also those of the folder's
// owner.
void say_where(char* out, size_t capacity, const page_list& list, const char* verb) {
    char me[128], owner[128];
    user_name(me, sizeof me, geteuid());
    strcat(out, " in ");
    append_shown(out, capacity, list.folder_path);
    size_t used = strlen(out);
    if (geteuid() == 0 && list.folder_info.st_uid != 0) {
        user_name(owner, sizeof owner, list.folder_info.st_uid);
        snprintf(out + used, capacity - used, " (only pages run as %s or as the folder's owner %s are %s)", me,
                 owner, verb);
    } else {
        snprintf(out + used, capacity - used, " (only pages run as %s are %s)", me, verb);
    }
}

int16_t show_pages(const char* data_dir) {
    static page_list list;
    if (!list_pages(data_dir, &list)) return 1;
    close(list.folder);
    if (list.count == 0) {
        char line[2 * PATH_MAX];
        snprintf(line, sizeof line, "no page is running");
        say_where(line, sizeof line, list, "shown");
        strcat(line, "\n");
        shell_write(SHELL_OUT, line);
    }
    // A header naming the columns, for the sysop at a terminal; a pipe gets
    // the plain lines.
    if (list.count > 0 && isatty(STDOUT_FILENO))
        shell_write(SHELL_OUT, "ID\tNODE\tCALLER\tPAGING\tSTATE\tREASON\n");
    long long now = (long long)time(nullptr);
    for (int i = 0; i < list.count; ++i) {
        const page& p = list.pages[i];
        // Room for every field escaped at its longest (four bytes a byte).
        char line[2048] = "";
        append_shown(line, sizeof line, p.id);
        strcat(line, p.node[0] != '\0' ? "\tnode " : "\tno node");
        append_shown(line, sizeof line, p.node);
        strcat(line, "\t");
        append_shown(line, sizeof line, p.alias);
        strcat(line, " (");
        append_shown(line, sizeof line, p.real_name);
        size_t used = strlen(line);
        snprintf(line + used, sizeof line - used, ")\t%llds\t", seconds_paging(p.started, now));
        append_shown(line, sizeof line, p.state);
        if (!p.answerable && strcmp(p.state, ENDED) != 0) strcat(line, " (cannot be answered)");
        strcat(line, "\t");
        append_shown(line, sizeof line, p.reason);
        strcat(line, "\n");
        shell_write(SHELL_OUT, line);
    }
    return 0;
}
