// The Linux alarm's pauses (platform/posix/clock/pacing.cpp) against a monotonic
// clock of the test's own: every deadline exact, and no real waiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace {

const int64_t MS = 1000000;

int64_t clock_ns = 0;         // what monotonic_ns() reads
int64_t oversleep_ns = 0;     // how late the next sleep wakes up
std::vector<int64_t> sleeps;  // each deadline asked for
int speaker_pauses = 0;

}  // namespace

// The clock and the speaker pacing.cpp runs on, in place of clock.cpp's and
// speakers.cpp's (and program.cpp's door_waits, which starts nothing here).
// A sleep wakes at its deadline (plus `oversleep_ns`), or at once for a
// deadline already past, as clock_nanosleep does.
int64_t monotonic_ns() { return clock_ns; }
void sleep_until_ns(int64_t at_ns) {
    sleeps.push_back(at_ns);
    if (at_ns > clock_ns) clock_ns = at_ns;
    clock_ns += oversleep_ns;
    oversleep_ns = 0;
}
void speaker_pausing() { ++speaker_pauses; }
void door_waits() {}

namespace {

class Pacing : public ::testing::Test {
protected:
    // A second since the last test's pauses: longer than any run of steps
    // stays together, so each test starts a run afresh.
    void SetUp() override {
        clock_ns += 1000 * MS;
        sleeps.clear();
        speaker_pauses = 0;
        start = clock_ns;
    }
    int64_t start = 0;
};

TEST_F(Pacing, EachPauseEndsItsLengthAfterThePreviousDeadlineWhateverHappensBetween) {
    for (int step = 1; step <= 5; ++step) {
        clock_ns += 3 * MS;  // the writes and the key test between steps
        pause_ms(20);
        EXPECT_EQ(sleeps.back(), start + 3 * MS + step * 20 * MS) << "step " << step;
        EXPECT_EQ(clock_ns, sleeps.back());
    }
    EXPECT_EQ(speaker_pauses, 5);
}

TEST_F(Pacing, ALateWakeUpIsMadeUpByThePausesAfterIt) {
    pause_ms(20);
    oversleep_ns = 50 * MS;  // two and a half steps late
    pause_ms(20);
    EXPECT_EQ(clock_ns, start + 90 * MS);
    // The next two deadlines have passed: those pauses return at once, and
    // the one after ends on the run's own time again.
    pause_ms(20);
    pause_ms(20);
    EXPECT_EQ(clock_ns, start + 90 * MS);
    pause_ms(20);
    EXPECT_EQ(clock_ns, start + 100 * MS);
    std::vector<int64_t> want;
    for (int step = 1; step <= 5; ++step) want.push_back(start + step * 20 * MS);
    EXPECT_EQ(sleeps, want);
}

TEST_F(Pacing, APauseMoreThanATenthOfASecondPastTheLastDeadlineStartsAfresh) {
    struct lag_case {
        int64_t lag_ns;
        bool afresh;
    };
    const lag_case cases[] = {{100 * MS, false}, {100 * MS + 1, true}, {5000 * MS, true}};
    for (const lag_case& c : cases) {
        clock_ns += 1000 * MS;
        pause_ms(20);
        int64_t deadline = clock_ns;
        clock_ns += c.lag_ns;
        pause_ms(20);
        EXPECT_EQ(sleeps.back(), c.afresh ? deadline + c.lag_ns + 20 * MS : deadline + 20 * MS)
            << "lag " << c.lag_ns;
    }
}

TEST_F(Pacing, ANegativeOrZeroPauseWaitsForNothingButKeepsTheRun) {
    pause_ms(20);
    pause_ms(-5);
    EXPECT_EQ(sleeps.back(), start + 20 * MS);
    pause_ms(0);
    EXPECT_EQ(sleeps.back(), start + 20 * MS);
    pause_ms(20);
    EXPECT_EQ(sleeps.back(), start + 40 * MS);
    EXPECT_EQ(speaker_pauses, 4);
}

TEST_F(Pacing, ALongPauseIsTimedWhole) {
    pause_ms(INT16_MAX);
    EXPECT_EQ(sleeps.back(), start + int64_t(INT16_MAX) * MS);
}

}  // namespace
