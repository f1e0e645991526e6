// The sysop's commands and what a page does for them: an answer from a
// shell ends the alarm as a key does, the unanswered status, the page's
// record, --pages and --answer handed to the platform, and --settings
// without a drop file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

using namespace fixture;

namespace {

// The text of the page, then a yes to go on. Tests add the keys pressed during the alarm
// separately, timed in pauses.
const std::string PAGE_KEYS = "Need help\ry\r";

// A page on an open board; the alarm's steps are counted in pauses.
int page(const std::vector<std::string>& args = {}) {
    board();
    // Without this the line drops once the scripted keys are used up, and the alarm would be cut
    // short instead of running to its own end.
    scripted::line_stays_open(true);
    scripted::keys(PAGE_KEYS);
    return scripted::run(args);
}

// Runs the same page twice for each step, first ended by a key and then by an answer from a shell,
// and requires the same output and the same platform calls. A difference between the two paths
// shows without the test listing what either should do.
TEST(SysopCommands, AnAnswerEndsThePageAsAKeyDoes) {
    // A key and an answer at the same step, and one before the first step
    // (during the paging screen), taken at the first key test.
    for (int step : {1, 75, 999}) {
        SCOPED_TRACE(step);
        board();
        scripted::line_stays_open(true);
        scripted::keys(PAGE_KEYS);
        scripted::keys_after_pauses(step, "x");
        EXPECT_EQ(scripted::run(), 0);
        // Output and calls are copied before board() sets up the second run, which makes a record
        // of its own.
        const std::string by_key = scripted::output();
        const std::vector<scripted::call> key_calls = scripted::calls();

        board();
        scripted::line_stays_open(true);
        scripted::keys(PAGE_KEYS);
        scripted::answer_after_pauses(step);
        EXPECT_EQ(scripted::run(), 0);
        EXPECT_EQ(scripted::output(), by_key);
        EXPECT_EQ(scripted::calls(), key_calls);
        // Equal call lists would also match if both runs left the tone on, so the speaker is
        // checked by itself.
        EXPECT_FALSE(scripted::speaker_on());
    }
    board();
    scripted::line_stays_open(true);
    scripted::keys(PAGE_KEYS);
    scripted::answer_after_pauses(0);
    EXPECT_EQ(scripted::run(), 0);
    // The 11 characters are the 4 of "<==>" and the 7 of the colour code after it. Nothing may
    // follow them, so the page ended on the paging screen before the alarm drew or told anything
    // more.
    EXPECT_EQ(scripted::output().substr(scripted::output().size() - 11), "<==>\033[1;37m");
}

// The status applies when the alarm runs out with nobody there. The option beats the environment
// setting, even when it is 0, and a setting out of range or with more than three digits counts as
// 0. A key or an answer gives 0 whatever was asked for.
TEST(SysopCommands, TheUnansweredStatus) {
    struct {
        const char* name;
        std::vector<std::string> args;
        const char* setting;  // PARLIX_UNANSWERED_STATUS, nullptr for none
        // Typed after pause 100, with the alarm already running. ESC silences it without ending
        // the page, so "\033" alone still gives the unanswered status, while "\033x" ends the page
        // and gives 0.
        const char* alarm_keys;
        // The pause at which a shell answers, or -1 for no answer. The value 300 lies after the
        // keys at 100, so an ESC has already silenced the alarm when the answer arrives.
        int answer_at;
        int status;
    } cases[] = {
        {"default", {}, nullptr, "", -1, 0},
        {"the option", {"--unanswered-status=7"}, nullptr, "", -1, 7},
        {"the setting", {}, "9", "", -1, 9},
        {"the option wins", {"--unanswered-status=3"}, "9", "", -1, 3},
        {"an option of 0 wins too", {"--unanswered-status=0"}, "9", "", -1, 0},
        {"a setting past the top", {}, "256", "", -1, 0},
        {"a setting of four digits", {}, "0255", "", -1, 0},
        {"the top", {"--unanswered-status=255"}, nullptr, "", -1, 255},
        {"leading zeros", {"--unanswered-status=007"}, nullptr, "", -1, 7},
        {"ESC only silences", {"--unanswered-status=7"}, nullptr, "\033", -1, 7},
        {"a key", {"--unanswered-status=7"}, "9", "x", -1, 0},
        {"ESC then a key", {"--unanswered-status=7"}, nullptr, "\033x", -1, 0},
        {"an answer", {"--unanswered-status=7"}, "9", "", 300, 0},
        {"ESC then an answer", {"--unanswered-status=7"}, nullptr, "\033", 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board();
        scripted::line_stays_open(true);
        // Set for the cases that have a value, so that "none" tests a variable that does not exist
        // and not an empty one.
        if (c.setting != nullptr) scripted::environment("PARLIX_UNANSWERED_STATUS", c.setting);
        scripted::keys(PAGE_KEYS);
        scripted::keys_after_pauses(100, c.alarm_keys);
        if (c.answer_at >= 0) scripted::answer_after_pauses(c.answer_at);
        EXPECT_EQ(scripted::run(c.args), c.status);
    }
    // Every ending before the alarm keeps its own status.
    board();
    // ESC at the first prompt leaves before there is an alarm, so the option's 7 must not be used.
    scripted::keys("\033");
    EXPECT_EQ(scripted::run({"--unanswered-status=7"}), 0);
}

TEST(SysopCommands, ABadUnansweredStatusOption) {
    // The forms refused: empty, past 255, signed, with a letter or a space, and longer than three
    // digits. "0255" is refused for its length although its value would fit, while the test above
    // accepts "007".
    for (const char* value : {"", "256", "-1", "+1", "1x", " 1", "0255", "99999999"}) {
        SCOPED_TRACE(value);
        board();
        // The keys for a whole page are ready, so an option that was wrongly let through would
        // show as output and a different status.
        scripted::keys(PAGE_KEYS);
        EXPECT_EQ(scripted::run({std::string("--unanswered-status=") + value}), 2);
        EXPECT_EQ(scripted::shell_error(), "parlix: --unanswered-status takes a status of 0 to 255\n");
        EXPECT_EQ(scripted::output(), "");
    }
}

TEST(SysopCommands, ThePagesRecord) {
    // Kept from before the paging screen, so an answer that comes while it
    // is written waits for the first step.
    // An alarm that runs out ends the page before the no-answer message.
    EXPECT_EQ(page(), 0);
    // The record gathers its words in the order things happen: "sounding" at the start, "silenced"
    // after ESC, "ended" when the alarm runs out. A page stopped by a key stays at "sounding".
    EXPECT_EQ(scripted::page_record(), "sounding ended");
    EXPECT_EQ(scripted::pages_folder(), DATA_DIR);
    // These two checks place the start of the record: the caller's yes is already on the screen,
    // and the paging screen is not.
    EXPECT_EQ(scripted::output_at_page_start().find("User Paging"), std::string::npos);
    EXPECT_NE(scripted::output_at_page_start().find("CONT: Y"), std::string::npos);

    board();
    scripted::line_stays_open(true);
    scripted::keys(PAGE_KEYS);
    scripted::keys_after_pauses(10, "\033");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(scripted::page_record(), "sounding silenced ended");

    // Answered, or ended by a key: it never ran out.
    board();
    scripted::line_stays_open(true);
    scripted::keys(PAGE_KEYS);
    scripted::keys_after_pauses(10, "x");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(scripted::page_record(), "sounding");

    // The fake password: no record at all.
    board(20, 1, settings_file(0, 2359, 0, 1, "OPAL", "MOSS", "gone"));
    scripted::line_stays_open(true);
    // "moss" matches the fake password MOSS although it is typed in small letters. The caller
    // still gets as far as the "<==>" checked below, so the missing record is the difference that
    // counts here.
    scripted::keys("why\rmoss\ry\r");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_NE(scripted::output().find("<==>"), std::string::npos);
    EXPECT_EQ(scripted::page_record(), "none");

    // A refused page keeps none either.
    board(20, 1, settings_file(0, 2359, 0, 1, "OPAL", "MOSS", "gone"));
    // "nope" is neither of the two passwords, so the page is refused at the prompt and never
    // reaches the point where a record starts.
    scripted::keys("why\rnope\r");
    scripted::run();
    EXPECT_EQ(scripted::page_record(), "none");
}

TEST(SysopCommands, PagesAndAnswerGoToThePlatform) {
    scripted::reset();
    // No board or drop file is set up, so these options must work without one. With no --data
    // given, the platform is handed an empty folder.
    EXPECT_EQ(scripted::run({"--pages"}), 0);
    EXPECT_EQ(scripted::shell_out(), "pages\n");
    EXPECT_EQ(scripted::pages_folder(), "");

    scripted::reset();
    EXPECT_EQ(scripted::run({"--data=/bbs/data", "--answer=c12"}), 1);
    EXPECT_EQ(scripted::pages_folder(), "/bbs/data");
    EXPECT_EQ(scripted::answered_id(), "c12");

    scripted::reset();
    // The options are swapped and the ID is left out: the order must not matter, the folder is
    // passed on with its slash as typed, and the fixture shows a missing ID as "(only)".
    EXPECT_EQ(scripted::run({"--answer", "--data=/x/"}), 1);
    EXPECT_EQ(scripted::answered_id(), "(only)");
    EXPECT_EQ(scripted::pages_folder(), "/x/");
    EXPECT_EQ(scripted::output(), "") << "nothing for a caller's line";

    scripted::reset();
    EXPECT_EQ(scripted::run({"--help"}), 0);
    for (const char* option :
         {"--pages", "--answer[=ID]", "--settings", "--unanswered-status=N", "--check --notify"}) {
        EXPECT_NE(scripted::shell_out().find(option), std::string::npos) << option;
    }
}

// --check --notify is the test notice alone, in either order and without a
// drop file; --notify without --check is a mistake.
TEST(SysopCommands, CheckNotify) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", "--notify"}, std::vector<std::string>{"--notify", "--check"}}) {
        scripted::reset();
        EXPECT_EQ(scripted::run(args), 1);
        EXPECT_EQ(scripted::shell_out(), "PROBLEM test notice: scripted\n");
        EXPECT_EQ(scripted::output(), "");
    }
    scripted::reset();
    // Naming a drop file does not turn --notify into a normal run: it is refused with status 2,
    // and nothing goes to the shell's output.
    EXPECT_EQ(scripted::run({"--notify", "door32.sys"}), 2);
    EXPECT_EQ(scripted::shell_error(), "parlix: --notify goes with --check; try 'parlix --check --notify'\n");
    EXPECT_EQ(scripted::shell_out(), "");
}

// The first bytes of the editor's menu in colour, starting with the form feed that clears the
// screen. Finding them at the very front of the output proves that nothing was written before the
// menu.
const char MENU_START[] = "\f\033[1;37mA. Available - Start Time        : ";

TEST(SysopCommands, SettingsWithoutADropFile) {
    scripted::reset();
    // The folder below is given without a final slash, so the program has to add the separator
    // itself to arrive at /bbs/data/PARLIX.DAT.
    scripted::separators("/");
    scripted::put_file("/bbs/data/PARLIX.DAT", settings_file(800, 2200, 10, 0, "OPAL", "MOSS", "Gone"));
    // Changes all seven settings and leaves. Most letters take a text and Enter, but d takes a
    // single y, so "dyesecret" is d, y, then e with "secret". The passwords are saved in capitals,
    // the message as typed, and 0900 as 900.
    scripted::keys("a0900\rb2100\rc20\rdyesecret\rfdecoy\rgBack soon\rq");
    EXPECT_EQ(scripted::run({"--settings", "--data=/bbs/data"}), 0);
    EXPECT_EQ(scripted::file("/bbs/data/PARLIX.DAT"),
              settings_file(900, 2100, 20, 1, "SECRET", "DECOY", "Back soon"));
    // In colour, from the first menu on; what it edits and saved is told
    // at the shell alone.
    EXPECT_EQ(scripted::output().rfind(MENU_START, 0), 0u);
    EXPECT_EQ(scripted::shell_error(),
              "parlix: editing /bbs/data/PARLIX.DAT\n"
              "parlix: saved /bbs/data/PARLIX.DAT (changed: start time, end time, minimum level after hours, "
              "always require password, real password, fake password, no-answer message)\n");
    EXPECT_EQ(scripted::shell_out(), "");

    // The current folder, and a first run there.
    scripted::reset();
    scripted::keys("q");
    EXPECT_EQ(scripted::run({"--settings"}), 0);
    EXPECT_TRUE(scripted::has_file("PARLIX.DAT"));
}

TEST(SysopCommands, SettingsTellsWhichFileAndWhatWasSaved) {
    const std::string mine = settings_file(800, 2200, 10, 0, "OPAL", "MOSS", "Gone");
    // The notice shared by the new-file cases. The first case gets nothing beyond it: the line
    // drops after a change without Q or ESC, so no save is told and no file appears.
    const std::string editing_new =
        "parlix: editing PARLIX.DAT, a new file: it is created only when you leave with Q or ESC, which save\n";
    // In "a file, nothing changed", the time 9999 and an empty password are both typed but must
    // leave the settings as they were. In "a file, two changed", d takes y, f takes "decoy", and
    // ESC saves as Q does.
    const struct {
        const char* name;
        std::string before;  // "" for no file
        const char* keys;    // the line drops after them
        const char* root;    // the owner saved_file_owner tells, "" when not root
        int status;
        std::string told;
    } cases[] = {
        {"a new file, left with the line", "", "a0900\r", "", 0, editing_new},
        {"a new file, Q at once", "", "q", "", 0,
         editing_new + "parlix: created PARLIX.DAT (no setting changed)\n"},
        {"a new file, changed", "", "a0900\rq", "", 0,
         editing_new + "parlix: created PARLIX.DAT (changed: start time)\n"},
        {"a file, nothing changed", mine, "a9999\re\rq", "", 0,
         "parlix: editing PARLIX.DAT\nparlix: saved PARLIX.DAT (no setting changed)\n"},
        {"a file, two changed", mine, "dyfdecoy\r\033", "", 0,
         "parlix: editing PARLIX.DAT\nparlix: saved PARLIX.DAT (changed: always require password, fake "
         "password)\n"},
        {"as root", mine, "q", "user bbs, group bbs", 0,
         "parlix: editing PARLIX.DAT\nparlix: run as root: the file stays its owner's, user bbs, group bbs\n"
         "parlix: saved PARLIX.DAT for user bbs, group bbs (no setting changed)\n"},
        {"as root, a new file", "", "q", "user bbs, group staff", 0,
         editing_new + "parlix: run as root: the new file goes to its folder's owner, user bbs, group staff\n"
                       "parlix: created PARLIX.DAT for user bbs, group staff (no setting changed)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::separators("/");
        // An empty string means that no file is placed. Putting an empty file there would test an
        // existing file instead of a new one.
        if (!c.before.empty()) scripted::put_file("PARLIX.DAT", c.before);
        scripted::administrator(c.root);
        scripted::keys(c.keys);
        EXPECT_EQ(scripted::run({"--settings"}), c.status);
        EXPECT_EQ(scripted::shell_error(), c.told);
        EXPECT_EQ(scripted::shell_out(), "");
        EXPECT_EQ(scripted::output().find("parlix:"), std::string::npos)
            << "nothing of it on the editor's screens";
        // The file must be there at the end if it was there before or if the text expected at the
        // shell says it was created, which ties that message to what is really on disk.
        EXPECT_EQ(scripted::has_file("PARLIX.DAT"),
                  !c.before.empty() || c.told.find("parlix: created") != std::string::npos)
            << "a new file is made by the save alone";
    }
}

TEST(SysopCommands, SettingsKeepsASaveThatCameFirst) {
    // Another --settings, or a caller's editor, saves while this one is in
    // the menu (or makes the file it found missing): Q writes nothing.
    const std::string mine = settings_file(800, 2200, 10, 0, "OPAL", "MOSS", "Gone");
    const std::string theirs = settings_file(900, 2100, 20, 1, "THEIRS", "OTHER", "Node 2 saved");
    const std::string refused =
        "; nothing was written, and the other save is kept (run parlix --settings again "
        "to edit it)\n";
    for (bool is_new : {false, true}) {
        SCOPED_TRACE(is_new ? "a new file" : "a file read");
        scripted::reset();
        scripted::separators("/");
        if (!is_new) scripted::put_file("/d/PARLIX.DAT", mine);
        scripted::keys("a0930\rq");
        // Key 6 is the q: a, the four digits and Enter are keys 0 to 5. The other save therefore
        // lands after the edit and just before the attempt to write.
        scripted::put_file_before_key(6, "/d/PARLIX.DAT", theirs);
        EXPECT_EQ(scripted::run({"--settings", "--data=/d"}), 1);
        EXPECT_EQ(scripted::file("/d/PARLIX.DAT"), theirs);
        // The exact list also shows that the refused save left no temporary file in the folder.
        EXPECT_EQ(scripted::file_names(), std::vector<std::string>{"/d/PARLIX.DAT"});
        const std::string told = scripted::shell_error();
        // The wording depends on what the editor found at its start: a file it had read was
        // changed, or a file it had found missing was created. Both end with the same advice.
        const std::string last = "parlix: another save came first: /d/PARLIX.DAT " +
                                 std::string(is_new ? "was created after this editor started"
                                                    : "changed after this editor read it") +
                                 refused;
        ASSERT_GE(told.size(), last.size());
        EXPECT_EQ(told.substr(told.size() - last.size()), last);
        EXPECT_EQ(scripted::output().find("could not be saved"), std::string::npos) << "told in its own words";
    }
}

TEST(SysopCommands, SettingsRefusesAFileItCannotRead) {
    scripted::reset();
    scripted::separators("/");
    scripted::put_file("/d/PARLIX.DAT", "1\r\n");
    scripted::unreadable("/d/PARLIX.DAT");
    // Enough keys to edit and save if the menu did open, so the unchanged file checked below is a
    // result of the refusal and not of missing input.
    scripted::keys("a0900\rq");
    EXPECT_EQ(scripted::run({"--settings", "--data=/d"}), 1);
    EXPECT_EQ(scripted::output(), "") << "refused before the menu";
    EXPECT_EQ(scripted::shell_error(),
              "parlix: /d/PARLIX.DAT: exists but cannot be opened for reading; nothing was changed\n");
    EXPECT_EQ(scripted::file("/d/PARLIX.DAT"), "1\r\n");

    // A folder that takes no file: told when leaving, status 1.
    scripted::reset();
    scripted::separators("/");
    scripted::read_only_folder("/ro/");
    scripted::keys("a0900\rq");
    EXPECT_EQ(scripted::run({"--settings", "--data=/ro"}), 1);
    // Unlike a save that another one overtook, this failure is told on the editor's own screen, in
    // the same words a caller's editor uses.
    EXPECT_NE(scripted::output().find("PARLIX.DAT could not be saved!"), std::string::npos);
    EXPECT_FALSE(scripted::has_file("/ro/PARLIX.DAT"));
}

}  // namespace
