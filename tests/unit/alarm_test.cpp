// The page alarm, by its recorded speaker and pause calls: no real waiting.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "request/alarm.h"
#include "terminal/colour.h"

using namespace fixture;
using scripted::call;

namespace {

// Each test takes its alarm_run from prepared(), scripts the keys it needs and plays the alarm
// with run_alarm_alone(). The platform records the speaker and pause calls, which are compared
// with a list built from steps(). That platform is shared and prepared() resets it, so keys must
// be scripted after prepared() and before the run.
struct alarm_run {
    pager_settings settings;
    int16_t silent;
};

// run_ending() takes a plain function pointer, so the lambda captures nothing and gets the run
// through the void pointer. -1 means that run_alarm() returned because the time ran out; 0 is the
// exit status when a key or a hang-up ended the program.
int run_alarm_alone(alarm_run* a) {
    return scripted::run_ending(
        [](void* p) {
            alarm_run* r = static_cast<alarm_run*>(p);
            run_alarm(&r->settings, &r->silent);
        },
        a);
}

alarm_run prepared(int16_t silent) {
    scripted::reset();
    scripted::line_stays_open(true);
    terminal_set_ansi(1);
    alarm_run a;
    default_settings(&a.settings);
    a.silent = silent;
    return a;
}

// The calls of steps [first, last) of the whole alarm (1000 steps).
std::vector<call> steps(int first, int last, bool sounding) {
    std::vector<call> calls;
    for (int i = first; i < last; i++) {
        // The tone climbs by 20 from 1000 at step 0 to 1980 at step 49 and starts again at step
        // 50, so 1000 steps make 20 sweeps, one for each marker.
        if (sounding) calls.push_back({scripted::TONE_ON, 1000 + 20 * (i % 50)});
        calls.push_back({scripted::PAUSE, 20});
    }
    return calls;
}

std::vector<call> operator+(std::vector<call> a, const std::vector<call>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const call OFF{scripted::TONE_OFF, 0};
const std::string CLOSING = NO_ANSWER_COLOUR;

TEST(Alarm, RunsOutAndCloses) {
    alarm_run a = prepared(0);
    EXPECT_EQ(run_alarm_alone(&a), -1);
    EXPECT_EQ(scripted::calls(), steps(0, 1000, true) + std::vector<call>{OFF});
    EXPECT_EQ(scripted::output(), markers(20) + CLOSING);
    // A sounding step records two calls, tone then pause, so index 98 is the tone of step 49: 1000
    // + 20 * 49.
    EXPECT_EQ(scripted::calls()[98], (call{scripted::TONE_ON, 1980}));
}

TEST(Alarm, SilentPageKeepsThePace) {
    alarm_run a = prepared(1);
    EXPECT_EQ(run_alarm_alone(&a), -1);
    EXPECT_EQ(scripted::calls(), steps(0, 1000, false) + std::vector<call>{OFF});
    EXPECT_EQ(scripted::output(), markers(20) + CLOSING);
}

TEST(Alarm, EscapeSilencesTheRest) {
    alarm_run a = prepared(0);
    scripted::keys_after_pauses(130, "\033");
    EXPECT_EQ(run_alarm_alone(&a), -1);
    // The key is seen after the pause of step 129. The speaker goes off there and the other 870
    // steps only pause, so the alarm keeps its length.
    EXPECT_EQ(scripted::calls(),
              steps(0, 130, true) + std::vector<call>{OFF} + steps(130, 1000, false) + std::vector<call>{OFF});
    EXPECT_EQ(a.silent, 1);
    EXPECT_EQ(scripted::output(), markers(20) + CLOSING);
}

TEST(Alarm, AnotherKeyEndsTheProgram) {
    alarm_run a = prepared(0);
    scripted::keys_after_pauses(75, "x");
    EXPECT_EQ(run_alarm_alone(&a), 0);
    EXPECT_EQ(scripted::calls(), steps(0, 75, true) + std::vector<call>{OFF});
    EXPECT_EQ(scripted::output(), markers(2) + "\033[1;37m");
    EXPECT_FALSE(scripted::speaker_on());
}

TEST(Alarm, HalfASequenceNeverHoldsTheSweep) {
    // The key test never waits for the rest of a cursor key's sequence: the
    // sweep goes on, and what comes later is skipped as it comes.
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> keys;  // after so many pauses
        int ending;                                     // -1: ran out
        int steps;                                      // of 1000 sounded
    } cases[] = {
        {"ESC [ and nothing more", {{100, "\033["}}, -1, 1000},
        {"ESC [ then its end later", {{100, "\033["}, {200, "1;5"}, {300, "D"}}, -1, 1000},
        {"a key after the end of the sequence ends it", {{100, "\033["}, {300, "A"}, {500, "x"}}, 0, 500},
        {"a control byte cuts the sequence and is the key", {{100, "\033[1"}, {400, "\r"}}, 0, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alarm_run a = prepared(0);
        for (const auto& k : c.keys) scripted::keys_after_pauses(k.first, k.second);
        EXPECT_EQ(run_alarm_alone(&a), c.ending);
        EXPECT_EQ(scripted::calls(), steps(0, c.steps, true) + std::vector<call>{OFF});
        // An ESC that opens a sequence must not count as the Escape key, which would have set this
        // to 1.
        EXPECT_EQ(a.silent, 0);
    }
}

TEST(Alarm, KeyTypedAheadIsSeenAtTheFirstStep) {
    alarm_run a = prepared(0);
    scripted::keys("\r");
    EXPECT_EQ(run_alarm_alone(&a), 0);
    // The key is tested after a step's tone and pause, so even a key already waiting lets one step
    // sound.
    EXPECT_EQ(scripted::calls(), steps(0, 1, true) + std::vector<call>{OFF});
}

TEST(Alarm, HangUpEndsItAtOnce) {
    alarm_run a = prepared(0);
    scripted::line_stays_open(false);
    EXPECT_EQ(run_alarm_alone(&a), 0);
    EXPECT_EQ(scripted::calls(), steps(0, 1, true) + std::vector<call>{OFF});
    EXPECT_EQ(scripted::output(), "<==>\033[1;37m");
}

}  // namespace
