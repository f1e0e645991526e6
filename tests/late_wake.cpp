// Preloaded into the door by a sound card test: the door's first timed wait
// on a semaphore, the sound card writer's first wake, returns
// PARLIX_LATE_WAKE_MS milliseconds late, as when a busy machine (or a disk
// that makes the first write of the recording wait) holds the writer up just
// as the alarm begins. Every other call goes to the C library unchanged.
#include <dlfcn.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" int sem_clockwait(sem_t* semaphore, clockid_t clock, const struct timespec* at) noexcept {
    static auto real = reinterpret_cast<int (*)(sem_t*, clockid_t, const struct timespec*)>(
        dlsym(RTLD_NEXT, "sem_clockwait"));
    static std::atomic<bool> held{false};
    const char* late = getenv("PARLIX_LATE_WAKE_MS");
    if (late != nullptr && !held.exchange(true)) {
        long ms = atol(late);
        struct timespec span = {ms / 1000, ms % 1000 * 1000000};
        while (nanosleep(&span, &span) != 0 && errno == EINTR) {
        }
    }
    return real(semaphore, clock, at);
}
