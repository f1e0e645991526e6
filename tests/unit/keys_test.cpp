// Keys as the door sees them: telnet's Enter and the sequences of cursor and
// function keys, the same whatever platform sends the bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "request/alarm.h"
#include "terminal/keys.h"
#include "terminal/line_editor.h"
#include "terminal/colour.h"

using namespace fixture;

namespace {

// Every key get_key hands over until the line ends.
std::vector<int> keys_of(const std::string& bytes) {
    scripted::reset();
    terminal_set_ansi(0);
    scripted::keys(bytes);
    std::vector<int> got;
    keys_until_the_line_ends(&got);
    return got;
}

// A CR swallows one LF or NUL right behind it, so "\r\n\n" still gives 13 and then 10. ESC starts
// a sequence when [ or O follows; before another byte it is a key itself. A CR that breaks into a
// sequence ends it and is handed over, so a cut sequence cannot cost the caller an Enter. Strings
// holding a NUL carry their length, since a plain literal would stop at it.
TEST(Keys, EnterAndSequences) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {"CR LF is one Enter", "a\r\nb", {'a', 13, 'b'}},
        {"CR NUL is one Enter", std::string("a\r\0b", 4), {'a', 13, 'b'}},
        {"two Enters", "\r\r\n", {13, 13}},
        {"only one byte after a CR is dropped", "\r\n\n", {13, 10}},
        {"LF not after a CR is a key", "\n\r", {10, 13}},
        {"LF after another key is a key", "\rx\n", {13, 'x', 10}},
        {"extended key: 0 then its code", std::string("\0H", 2), {0, 'H'}},
        {"lone ESC", "\033", {27}},
        {"ESC and another byte", "\033x", {27, 'x'}},
        {"ESC and Enter", "\033\r\n", {27, 13}},
        {"cursor key", "\033[Da", {'a'}},
        {"application cursor key", "\033OAa", {'a'}},
        {"function key ESC O P", "\033OPa", {'a'}},
        {"parameters and final ~", "\033[15~a", {'a'}},
        {"modifiers", "\033[1;5Da", {'a'}},
        {"sequences back to back", "\033[A\033[B\033OC", {}},
        {"ESC then a cursor key", "\033\033[A", {27}},
        {"Enter inside a cut sequence is kept", "\033[1\r\n", {13}},
        {"a bracket without ESC is a key", "[A", {'[', 'A'}},
        {"sequence cut by the end of the line", "\033[", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_of(c.bytes), c.keys);
    }
}

TEST(Keys, AnEscapeWithNothingWaitingBehindItIsEscape) {
    // The "[" arrives only later: ESC was pressed by hand, then the keys.
    scripted::reset();
    scripted::line_stays_open(true);
    scripted::keys("\033");
    scripted::keys_after_pauses(1, "[A");
    std::vector<int> got;
    keys_until_the_line_ends(&got);
    EXPECT_EQ(got, (std::vector<int>{27, '[', 'A'}));
}

// Carries the results of two edit_line calls out of the callback. Each buffer has room for 79
// characters and the closing NUL.
struct two_entries {
    char first[80];
    char second[80];
    int16_t results[2];
};

// Two entries in a row are needed because the byte after a CR is met by the next read. If the LF
// or NUL of the first Enter were left over, the second entry would refuse it with a bell, and the
// bell would show in the output.
TEST(Keys, LineEditorTakesTelnetEnterAndIgnoresCursorKeys) {
    const struct {
        const char* name;
        std::string keys;
        std::string first, second, written;
    } cases[] = {
        {"CR LF", "ab\r\ncd\r\n", "ab", "cd", "ab\r\n\rcd\r\n\r"},
        {"CR NUL", std::string("ab\r\0cd\r\0", 8), "ab", "cd", "ab\r\n\rcd\r\n\r"},
        {"cursor and function keys inside an entry", "a\033[Db\033OP\033[15~\r\033[Ac\r", "ab", "c",
         "ab\r\n\rc\r\n\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        terminal_set_ansi(0);
        scripted::keys(c.keys);
        two_entries e{};
        // -1 says that the callback returned and the program was not ended from inside it.
        EXPECT_EQ(scripted::run_ending(
                      [](void* p) {
                          two_entries* t = static_cast<two_entries*>(p);
                          t->results[0] = edit_line(79, t->first, EDIT_TEXT);
                          t->results[1] = edit_line(79, t->second, EDIT_TEXT);
                      },
                      &e),
                  -1);
        EXPECT_EQ(e.results[0], EDIT_OK);
        EXPECT_EQ(e.results[1], EDIT_OK);
        EXPECT_EQ(std::string(e.first), c.first);
        EXPECT_EQ(std::string(e.second), c.second);
        EXPECT_EQ(scripted::output(), c.written) << "no bell";
    }
}

TEST(Keys, MenuIgnoresCursorKeys) {
    const std::string initial = settings_file(800, 2200, 10, 0, "OPAL", "MOSS", "Gone fishing");
    board(255, 0, initial);
    // Up at the menu, then Up inside option A's field (which would otherwise
    // end the entry and choose option A again).
    scripted::keys(lower(KEYWORD) + "\r\n\033[Aa09\033[A30\r\n\033OBq");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(scripted::file(settings_path()), settings_file(930, 2200, 10, 0, "OPAL", "MOSS", "Gone fishing"));
    const std::string out = scripted::output();
    size_t menus = 0;
    for (size_t at = out.find("Option (A-G,Q)"); at != std::string::npos; at = out.find("Option (A-G,Q)", at + 1))
        menus++;
    // The menu is drawn on entry and again after option A. A cursor key taken as a choice or as
    // the end of the field would change this count.
    EXPECT_EQ(menus, 2u) << out;
    EXPECT_NE(out.find("Enter new available start time: 0930\r\n\r\f"), std::string::npos) << out;
}

TEST(Keys, AlarmTakesTelnetEnterAndIgnoresCursorKeys) {
    // The confirmation's Enter is CR LF or CR NUL; a cursor key during the
    // alarm neither ends nor silences it.
    for (const std::string& enter : {std::string("\r\n"), std::string("\r\0", 2)}) {
        SCOPED_TRACE(enter == "\r\n" ? "CR LF" : "CR NUL");
        board(20, 0);
        // Keeps the end of the typed keys from counting as a hang-up while the alarm is still
        // running.
        scripted::line_stays_open(true);
        scripted::keys("hi" + enter + "y" + enter);
        // After 300 pauses the alarm is under way, so these bytes arrive in the middle of it.
        scripted::keys_after_pauses(300, "\033[A\033OP");
        EXPECT_EQ(scripted::run(), 0);
        size_t sounding = 0;
        for (const scripted::call& c : scripted::calls()) sounding += c.kind == scripted::TONE_ON ? 1 : 0;
        // A key that ended or silenced the alarm would leave fewer than the 1000 tones of a full
        // run; the 20 markers checked below show that it also reached its end on the screen.
        EXPECT_EQ(sounding, 1000u) << "the alarm ran its course with sound";
        EXPECT_NE(scripted::output().find(markers(20) + "\r\n\r\n" + DEFAULT_MESSAGE), std::string::npos);
        // A bell would mean that part of an Enter or of a cursor sequence had reached the line
        // editor as a refused key.
        EXPECT_EQ(scripted::output().find('\a'), std::string::npos);
    }
}

}  // namespace

// ---- A caller who floods the line ----------------------------------------

// Bytes that are no key, the way a flooding caller sends them: telnet's
// keep-alive, the body of a subnegotiation that never ends, and the
// middle of a cursor-key sequence that never ends.
// `end` ends it where it can end, so that a key can follow.
struct flood {
    const char* name;
    bool telnet;
    std::string head, body, end;
};
const flood FLOODS[] = {
    {"IAC NOP", true, "", "\xff\xf1", ""},
    {"IAC SB with no SE", true, "\xff\xfa\x1f", std::string("\x00\x50\x00\x18", 4), "\xff\xf0"},
    {"ESC [ and endless digits", false, "\033[", "1234567890", ""},
};

std::string flood_of(const flood& f, size_t bytes) {
    std::string text = f.head;
    while (text.size() < bytes) text += f.body;
    text.resize(bytes);
    return text;
}

// A fresh platform with telnet on the line when the flood needs it.
void line_for(const flood& f) {
    scripted::reset();
    terminal_set_ansi(0);
    if (f.telnet) scripted::run({"--telnet"});  // no drop file: only turns telnet on
}

TEST(Flood, OneKeyTestTakesAtMostKeyTestBytes) {
    // The key after three and a half tests' worth of flood is found by the
    // fourth test, and none before it took more than its share.
    for (const flood& f : FLOODS) {
        SCOPED_TRACE(f.name);
        line_for(f);
        const int before = scripted::bytes_taken();
        scripted::keys(flood_of(f, KEY_TEST_BYTES * 7 / 2) + f.end + "\r");
        std::vector<int> taken;
        int16_t ready = 0;
        for (int test = 0; test < 4 && !ready; test++) {
            ready = key_ready();
            taken.push_back(scripted::bytes_taken() - before);
        }
        EXPECT_TRUE(ready);
        EXPECT_EQ(taken, (std::vector<int>{KEY_TEST_BYTES, 2 * KEY_TEST_BYTES, 3 * KEY_TEST_BYTES,
                                           KEY_TEST_BYTES * 7 / 2 + static_cast<int>(f.end.size()) + 1}));
        int16_t key = 0;
        scripted::run_ending([](void* k) { *static_cast<int16_t*>(k) = get_key(); }, &key);
        EXPECT_EQ(key, KEY_ENTER);
    }
}

TEST(Flood, TheAlarmRunsItsCourseAndTheHoldItsTime) {
    // The flood outlasts the alarm and the hold; every key test takes its
    // share of it and the page goes on step by step.
    const int alarm_tests = 1000;
    const int hold_tests = 20;  // one second, a test every 50 ms
    for (const flood& f : FLOODS) {
        SCOPED_TRACE(f.name);
        board(20, 0);
        scripted::line_stays_open(true);
        scripted::keys("hi\ry\r" + flood_of(f, KEY_TEST_BYTES * (alarm_tests + hold_tests + 10)));
        EXPECT_EQ(scripted::run(f.telnet ? std::vector<std::string>{"--telnet", "--pause=1"}
                                         : std::vector<std::string>{"--pause=1"}),
                  0);
        size_t sounding = 0;
        for (const scripted::call& c : scripted::calls()) sounding += c.kind == scripted::TONE_ON ? 1 : 0;
        EXPECT_EQ(sounding, 1000u);
        EXPECT_NE(scripted::output().find(markers(20) + "\r\n\r\n" + DEFAULT_MESSAGE), std::string::npos);
        EXPECT_EQ(scripted::pauses_made(), alarm_tests + hold_tests);
        EXPECT_EQ(scripted::bytes_taken(), 5 + KEY_TEST_BYTES * (alarm_tests + hold_tests));
        EXPECT_FALSE(scripted::speaker_on());
    }
}

TEST(Flood, BytesThatAreNoKeysNeverBeginANewWait) {
    // However many come before the key, the line editor's wait for it is
    // one wait, which the idle limit ends.
    for (const flood& f : FLOODS) {
        SCOPED_TRACE(f.name);
        line_for(f);
        const int waits = scripted::waits_begun();
        scripted::keys(flood_of(f, KEY_TEST_BYTES * 10) + f.end + "\r");
        int16_t key = 0;
        scripted::run_ending([](void* k) { *static_cast<int16_t*>(k) = get_key(); }, &key);
        EXPECT_EQ(key, KEY_ENTER);
        EXPECT_EQ(scripted::waits_begun() - waits, 1);
    }
}
