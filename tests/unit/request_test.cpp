// The request driver: its stages in order, every ending and its status,
// and the sysop log line.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

using namespace fixture;

namespace {

// The log line keeps these codes whatever the caller's colour setting: the plain-text test expects
// the same bytes in the file.
const char LOG_LINE_PREFIX[] = "\033[1;31m   RE: ";
const char LOG_LINE_SUFFIX[] = "\033[0;37;40m\r\n";

// Tests compare the whole log file with this, so a stray byte, a second line or a missing line end
// fails them.
std::string log_line(const std::string& reason) { return LOG_LINE_PREFIX + reason + LOG_LINE_SUFFIX; }

TEST(Request, AnUnansweredPageInColour) {
    board();
    scripted::keys("Need help\ry\r");
    // Without this, running out of keys counts as a hang-up, as the "hang-up" endings below show.
    // Here the line has to stay open for the alarm to run through its 20 markers to the no-answer
    // text.
    scripted::line_stays_open(true);
    EXPECT_EQ(scripted::run(), 0);
    std::string expected = std::string(BANNER_COLOUR) + "Need help\r\n\r" + CONFIRM_COLOUR + "Y\r\n\r" +
                           paging_screen_colour("NIGHT OWL", "Nora Example", "Need help") + markers(20) +
                           NO_ANSWER_COLOUR;
    EXPECT_EQ(scripted::output(), expected);
    EXPECT_EQ(scripted::file(log_path()), log_line("Need help"));
    EXPECT_FALSE(scripted::speaker_on());
}

TEST(Request, PlainTextHasNoEscapeAtAll) {
    // The 0 turns colour off for this caller.
    board(20, 0);
    scripted::keys("Need help\ry\r");
    scripted::line_stays_open(true);
    EXPECT_EQ(scripted::run(), 0);
    std::string expected = std::string(BANNER_PLAIN) + "Need help\r\n\r" + CONFIRM_PLAIN + "Y\r\n\r" +
                           paging_screen_plain("NIGHT OWL", "Nora Example", "Need help") + markers(20) +
                           "\r\n\r\n" + DEFAULT_MESSAGE + "\r\n";
    EXPECT_EQ(scripted::output(), expected);
    // The comparison above would still pass if an escape had slipped into the expected texts
    // themselves; this one would not.
    EXPECT_EQ(scripted::output().find('\033'), std::string::npos);
    EXPECT_EQ(scripted::file(log_path()), log_line("Need help")) << "the log keeps its codes";
}

TEST(Request, DropFilePath) {
    // No argument: chain.txt; an argument names the file instead.
    scripted::reset();
    scripted::put_file("chain.txt", drop_file(20, 1));
    // Escape at the reason ends the run early with status 0, enough to show that the drop file was
    // found and read.
    scripted::keys("\033");
    EXPECT_EQ(scripted::run(), 0);

    scripted::reset();
    scripted::put_file("NODE2.TXT", drop_file(20, 1));
    scripted::keys("\033");
    EXPECT_EQ(scripted::run({"NODE2.TXT"}), 0);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the output begins with the banner.
    EXPECT_EQ(scripted::output().rfind(BANNER_COLOUR, 0), 0u);
}

TEST(Request, MissingDropFile) {
    scripted::reset();
    scripted::put_file("elsewhere.txt", drop_file(20, 1));
    EXPECT_EQ(scripted::run(), 1);
    EXPECT_EQ(scripted::output(), NOT_FOUND);

    // A path over 80 characters is never cut to a shorter name that opens.
    std::string long_path(81, 'p');
    scripted::reset();
    scripted::put_file(long_path, drop_file(20, 1));
    // Both names exist, so either mistake shows: a cut path would open the 80-character file, and
    // a path taken whole would open the 81-character one.
    scripted::put_file(long_path.substr(0, 80), drop_file(20, 1));
    EXPECT_EQ(scripted::run({long_path}), 1);
    EXPECT_EQ(scripted::output(), NOT_FOUND);
    // The run stopped before it cleared the local screen, sent the notice or sounded a tone.
    EXPECT_EQ(scripted::calls().size(), 0u);
}

TEST(Request, SettingsThatCannotBeReadStopTheRunBeforeTheBanner) {
    // Going on with the first run's passwords would open the gate to
    // anyone who has read them.
    const struct {
        const char* name;
        int ansi;
        std::string data_dir;
        bool unreadable;
    } cases[] = {
        {"a file that does not open", 1, DATA_DIR, true},
        {"no colour", 0, DATA_DIR, true},
        {"a data folder whose path is too long", 1, std::string(81, 'd'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::put_file("chain.txt", drop_file(20, c.ansi, "NIGHT OWL", "Nora Example", c.data_dir));
        scripted::put_file(settings_path(), open_settings());
        if (c.unreadable) scripted::unreadable(settings_path());
        // These keys would carry a whole request through, so a run that wrongly went on would show
        // it in the output and the log.
        scripted::keys("Need help\ry\r");
        EXPECT_EQ(scripted::run(), 1);
        // A colour caller is also sent the code for white; a plain caller gets the message alone.
        EXPECT_EQ(scripted::output(), NOT_READ + (c.ansi ? "\033[1;37m" : ""));
        EXPECT_FALSE(scripted::has_file(log_path()));
        // A failed read must leave the sysop's settings as they were, not write defaults over
        // them.
        EXPECT_EQ(scripted::file(settings_path()), open_settings());
    }
}

struct ending {
    const char* name;
    std::string keys;
    int status;
    std::string tail;  // what the output ends with
    bool logged;
};

TEST(Request, EndingsBeforeThePage) {
    const std::string aborted = ABORTED + WHITE;
    // The log line is written once a non-empty reason is entered, so the confirmation cases are
    // logged even though nobody is paged. Escape or a hang-up halfway through "ab" drops the
    // reason unlogged. At the confirmation, Enter alone counts as no, and a hang-up ends without
    // the aborted text.
    const ending cases[] = {
        {"empty reason", "\r", 0, "\r\n\r\033[1;37m", false},
        {"escape at the reason", "ab\033", 0, "ab\033[1;37m", false},
        {"hang-up at the reason", "ab", 0, "ab\033[1;37m", false},
        {"confirmation: enter alone", "why\r\r", 0, "CONT: \r\n\r" + aborted, true},
        {"confirmation: n", "why\rn\r", 0, "CONT: N\r\n\r" + aborted, true},
        {"confirmation: escape", "why\r\033", 0, "CONT: " + aborted, true},
        {"confirmation: hang-up", "why\r", 0, "CONT: \033[1;37m", true},
    };
    for (const ending& c : cases) {
        SCOPED_TRACE(c.name);
        board();
        scripted::keys(c.keys);
        EXPECT_EQ(scripted::run(), c.status);
        const std::string& out = scripted::output();
        // Stops here if the output is shorter than the tail: the unsigned subtraction below would
        // wrap round and substr would throw.
        ASSERT_GE(out.size(), c.tail.size());
        EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail);
        EXPECT_EQ(scripted::has_file(log_path()), c.logged);
        EXPECT_EQ(out.find("User Paging"), std::string::npos);
    }
}

TEST(Request, YThenEscapeStillPages) {
    board();
    // Escape ends the entry but keeps the Y already typed, whereas escape on an empty confirmation
    // aborts. The paging screen follows the Y directly, with no line end between, because Enter
    // was never pressed.
    scripted::keys("why\ry\033");
    scripted::keys_after_pauses(5, "x");  // answered during the alarm
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_NE(scripted::output().find("CONT: Y" + paging_screen_colour("NIGHT OWL", "Nora Example", "why")),
              std::string::npos);
}

TEST(Request, StagesInOrder) {
    // The log line is written before the gate, so a refused request is logged.
    board(10, 1, settings_file(0, 0, 50, 0, "OPAL", "MOSS", "gone"));
    // The keys run out after the reason, so nothing answers the gate and the run ends with status
    // 1.
    scripted::keys("let me in\r");
    EXPECT_EQ(scripted::run(), 1);
    EXPECT_EQ(scripted::file(log_path()), log_line("let me in"));

    // The local screen is cleared, then the notice goes out, then the alarm.
    board();
    scripted::keys("why\ry\r");
    scripted::keys_after_pauses(1, "x");
    EXPECT_EQ(scripted::run(), 0);
    const auto& calls = scripted::calls();
    // Keeps the indexing below within the recorded calls.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, scripted::CLEAR_LOCAL);
    EXPECT_EQ(calls[1].kind, scripted::NOTIFY);
    EXPECT_EQ(calls[2], (scripted::call{scripted::TONE_ON, 1000}));
}

TEST(Request, LogLinesAccumulateAndAFailureIsReported) {
    board();
    scripted::put_file(log_path(), log_line("earlier"));
    // Answering n is enough here, since the line is already written by the time the confirmation
    // is asked.
    scripted::keys("second\rn\r");
    scripted::run();
    EXPECT_EQ(scripted::file(log_path()), log_line("earlier") + log_line("second"));

    board();
    scripted::read_only_folder(LOG_DIR);
    scripted::keys("why\ry\r");
    scripted::keys_after_pauses(3, "x");
    EXPECT_EQ(scripted::run(), 0);
    // The failure is reported between the reason and the confirmation, the point where the log is
    // written.
    EXPECT_NE(scripted::output().find("why\r\n\r" + CANT_LOG + CONFIRM_COLOUR), std::string::npos)
        << "the request goes on";
    EXPECT_NE(scripted::output().find("User Paging"), std::string::npos);
}

TEST(Request, OverlongLogPathIsNotCut) {
    scripted::reset();
    std::string drop = drop_file();
    std::string long_dir = std::string(75, 'L');
    // The drop file has to contain LOG_DIR, or find returns npos and replace throws.
    drop.replace(drop.find(LOG_DIR), std::string(LOG_DIR).size(), long_dir);
    scripted::put_file("chain.txt", drop);
    scripted::put_file(settings_path(), open_settings());
    scripted::keys("why\rn\r");
    scripted::run();
    EXPECT_NE(scripted::output().find("Can't open Sysop Log!"), std::string::npos);
    // A cut path would still begin with the folder's Ls, so a file created under a shortened name
    // is caught here.
    for (const std::string& name : scripted::file_names()) EXPECT_EQ(name.find("LLLL"), std::string::npos) << name;
}

}  // namespace

namespace {

// The reason takes 79 characters, the width of a line: the 80th key typed
// is not taken, and the log holds the 79.
TEST(Request, TheReasonTakesSeventyNineCharacters) {
    board();
    // The last key differs from the rest, so it shows up if it is taken as an 80th character or
    // overwrites the 79th.
    const std::string typed = std::string(79, 'r') + "s";
    scripted::keys(typed + "\ry\r");
    scripted::line_stays_open(true);
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(scripted::file(log_path()), log_line(std::string(79, 'r')));
    // The line end comes straight after the 79th r, so the refused key was not echoed either.
    EXPECT_NE(scripted::output().find(std::string(79, 'r') + "\r\n"), std::string::npos);
}

}  // namespace
