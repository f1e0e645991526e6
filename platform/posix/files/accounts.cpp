// The names of users and groups, as /etc/passwd and /etc/group give them:
// read from the files themselves and not through the system's name
// services, which a door linked statically (PARLIX_STATIC) could not load.

#include "platform/posix/posix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The name `file` (in the layout both files share, "name:password:id:...")
// gives the id `id`, in `name` of `capacity` bytes; "" when it names none
// (or a name that does not fit). The first line with that id counts.
void name_of(const char* file, unsigned long id, char* name, size_t capacity) {
    name[0] = '\0';
    FILE* entries = fopen(file, "re");
    if (entries == nullptr) return;
    char line[1024];
    while (fgets(line, sizeof line, entries) != nullptr) {
        char* first = strchr(line, ':');
        char* second = first == nullptr ? nullptr : strchr(first + 1, ':');
        if (second == nullptr || second[1] < '0' || second[1] > '9') continue;
        char* end;
        if (strtoul(second + 1, &end, 10) != id || *end != ':') continue;
        size_t length = size_t(first - line);
        if (length < capacity) {
            memcpy(name, line, length);
            name[length] = '\0';
        }
        break;
    }
    fclose(entries);
}

}  // namespace

void name_of_user(uid_t uid, char* name, size_t capacity) {
    name_of("/etc/passwd", static_cast<unsigned long>(uid), name, capacity);
}

void name_of_group(gid_t gid, char* name, size_t capacity) {
    name_of("/etc/group", static_cast<unsigned long>(gid), name, capacity);
}
