// The command-line splitter of PARLIX.COM. It has no DOS calls in it, so the
// unit tests run it on the build host.
#include "platform/dos/arguments.h"

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

int split_arguments(char* text, char** arguments, int capacity) {
    int count = 0;
    char* p = text;
    while (count < capacity) {
        while (is_blank(*p)) ++p;
        if (*p == 0) break;
        arguments[count++] = p;
        // Copy the argument down over its quotes; `out` never passes `p`.
        char* out = p;
        bool quoted = false;
        while (*p != 0 && (quoted || !is_blank(*p))) {
            if (*p == '"') quoted = !quoted;
            else *out++ = *p;
            ++p;
        }
        bool last = *p == 0;
        *out = 0;
        if (last) break;
        ++p;
    }
    return count;
}
