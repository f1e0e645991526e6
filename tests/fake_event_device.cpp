// Preloaded into the door by the end-to-end tests that listen to the PC
// speaker: the file named by PARLIX_FAKE_EVENT_DEVICE passes for an input
// event device (a character device that answers EVIOCGVERSION), so the door
// writes its tone events into it and a test can read them back. Everything
// else goes to the C library unchanged.
#include <dlfcn.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_fake(int fd) {
    const char* wanted = getenv("PARLIX_FAKE_EVENT_DEVICE");
    if (wanted == nullptr || *wanted == '\0') return false;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    char resolved[PATH_MAX];
    return realpath(wanted, resolved) != nullptr && strcmp(resolved, target) == 0;
}

template <typename function>
function next(const char* name) {
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

template <typename stat_record>
int fake_mode(int fd, stat_record* info, int result) {
    if (result == 0 && is_fake(fd)) info->st_mode = (info->st_mode & ~S_IFMT) | S_IFCHR;
    return result;
}

}  // namespace

extern "C" int fstat(int fd, struct stat* info) noexcept {
    static auto real = next<int (*)(int, struct stat*)>("fstat");
    return fake_mode(fd, info, real(fd, info));
}

extern "C" int fstat64(int fd, struct stat64* info) noexcept {
    static auto real = next<int (*)(int, struct stat64*)>("fstat64");
    return fake_mode(fd, info, real(fd, info));
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == EVIOCGVERSION && is_fake(fd)) {
        *static_cast<int*>(argument) = EV_VERSION;
        return 0;
    }
    static auto real = next<int (*)(int, unsigned long, void*)>("ioctl");
    return real(fd, request, argument);
}
