// What the fuzz targets share: a check that stops the run with a message,
// so libFuzzer keeps the input that broke it.
#ifndef PARLIX_FUZZ_CHECK_H
#define PARLIX_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition)                                                             \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                      \
        }                                                                                 \
    } while (0)

// A fixed-width text field holds its NUL within its width.
#define FUZZ_CHECK_TEXT(field, width) FUZZ_CHECK(memchr((field), 0, (width) + 1) != nullptr)

#endif
