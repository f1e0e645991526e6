// PARLIX.DAT: reading lines, the first run, and saves that never leave a
// broken file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "build_settings.h"
#include "fixture.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "terminal/text.h"
#include "terminal/values.h"

using namespace fixture;

namespace {

// What a first run must leave on disk: four zeros for the numbers, then the first run's two
// passwords and the default message. Two tests below compare the created file with it byte for
// byte, so a change to the defaults shows up here.
const std::string FIRST_RUN = settings_file(0, 0, 0, 0, FIRST_RUN_REAL, FIRST_RUN_FAKE, DEFAULT_MESSAGE);

// Gets the record by writing a drop file as text and parsing it, so the data folder reaches the
// settings code the same way it would in a run. Pass another data_dir to move PARLIX.DAT.
drop_info board_drop(const char* data_dir = DATA_DIR) {
    drop_info d;
    std::string text = drop_file(20, 1, "A", "B", data_dir);
    parse_drop_file(text.data(), text.size(), &d);
    return d;
}

// Places content as PARLIX.DAT in a freshly reset file store and loads it. The store is left as it
// is afterwards, so a test can go on to save over the same file.
pager_settings load_from(const std::string& content) {
    scripted::reset();
    scripted::put_file(settings_path(), content);
    drop_info d = board_drop();
    pager_settings s;
    // The fill makes a field that the load leaves alone visible: a two-byte number would read 8995
    // (0x2323) and a text would start with '#', neither of which a case expects.
    memset(&s, '#', sizeof s);
    load_settings(&s, &d);
    return s;
}

// Each case drives one reader through successive calls, so what an earlier call consumed decides
// what the next one stores. The empty strings at the end of some lists are calls made after the
// content has run out, which must store an empty text.
TEST(SettingsFile, ReadSettingsLine) {
    // In "CR CR CR LF is two", the first CR ends "A", the remaining CR CR LF ends an empty line,
    // and "B" follows. The cases with 127 letters make the CR the 128th byte, so an LF after it is
    // the first byte of what follows, and the pair must still count as one line end.
    struct {
        const char* name;
        std::string content;
        // The most characters a call may store, not counting the closing NUL: with 4, "ABCDEFGHIJ"
        // gives "ABCD". It must stay below the 256 bytes of the buffer in the loop.
        size_t width;
        std::vector<std::string> lines;  // what successive calls store
    } cases[] = {
        {"leading spaces dropped, inner and trailing kept", "   A B C  \r\n", 19, {"A B C  ", ""}},
        {"tabs kept", "\t ABC\r\n", 19, {"\t ABC"}},
        {"spaces only", "    \r\nX\r\n", 19, {"", "X"}},
        {"no final line end", "ABC\r\nDEF", 19, {"ABC", "DEF", ""}},
        {"LF alone ends a line", "ABC\nDEF\n", 19, {"ABC", "DEF"}},
        {"CR alone ends a line", "A\rB\rC", 19, {"A", "B", "C", ""}},
        {"CR CR LF is one line end", "A\r\r\nB\r\r\n", 19, {"A", "B", ""}},
        {"CR CR CR LF is two", "A\r\r\r\nB", 19, {"A", "", "B"}},
        {"CR LF across a block", std::string(127, 'x') + "\r\nB", 200, {std::string(127, 'x'), "B", ""}},
        {"lone CR at the end of a block",
         std::string(127, 'y') + "\rB\r\r",
         200,
         {std::string(127, 'y'), "B", "", ""}},
        {"CR before Ctrl-Z and at the end",
         "A\r\x1a"
         "B",
         19,
         {"A", ""}},
        {"Ctrl-Z ends the file",
         "ABC\r\nD\x1a"
         "EF\r\nGHI\r\n",
         19,
         {"ABC", "D", "", ""}},
        {"overlong line cut, rest skipped", "ABCDEFGHIJ\r\nNEXT\r\n", 4, {"ABCD", "NEXT"}},
        {"empty file", "", 19, {"", ""}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::put_file("F", c.content);
        text_reader reader;
        text_reader_start(&reader, file_open("F", FILE_READ));
        for (const std::string& want : c.lines) {
            char buffer[256];
            // Refilled before each call, so text from the previous line cannot pass for a result.
            // An empty line must write its own NUL at the front, or the comparison would see a run
            // of '#'.
            memset(buffer, '#', sizeof buffer);
            read_settings_line(&reader, buffer, c.width);
            EXPECT_EQ(std::string(buffer), want);
        }
    }
}

// Each file read as a run reads it: the seven fields it gives.
TEST(SettingsFile, ReadsEachFileAsARunDoes) {
    // Seven lines, each longer than its field: four of 200 digits, two of 30 letters and one of
    // 100. If the rest of a cut line were not skipped, the leftover would be taken for the next
    // field and shift those after it.
    std::string longs;
    for (int i = 0; i < 4; i++) longs += std::string(200, '7') + "\r\n";
    longs += std::string(30, 'R') + "\r\n" + std::string(30, 'F') + "\r\n" + std::string(100, 'M') + "\r\n";
    // The expected number comes from the parser itself, given 79 sevens. The case therefore checks
    // that a number line is cut to 79 characters before it is parsed, and does not fix here what
    // so long a number turns into.
    const int16_t long_number = parse_decimal(std::string(79, '7').c_str());
    // The NUL case passes an explicit length, because building the string from a plain literal
    // would stop at the NUL and lose the lines after it. The fields are compared as C strings, so
    // "AB", NUL, "CD" reads back as "AB" while "X" and "Y" keep their places.
    const struct {
        const char* name;
        std::string content;
        int16_t start, end, level, always;
        std::string real, fake, message;
    } cases[] = {
        {"all seven, leading spaces dropped", "800\r\n2200\r\n10\r\n1\r\n   SECRET\r\nDECOY\r\nGone fishing \r\n",
         800, 2200, 10, 1, "SECRET", "DECOY", "Gone fishing "},
        // Read as one long line, such a file switched the gate off.
        {"CR alone ends a line", "800\r2200\r10\r1\rPW\rFAKE\rGone\r", 800, 2200, 10, 1, "PW", "FAKE", "Gone"},
        {"fewer than seven: 0 and empty", "900\r\n300\r\n", 900, 300, 0, 0, "", "", ""},
        {"an empty line 5 and no final line end", "0\r\n0\r\n0\r\n0\r\n\r\nMOSS\r\nBye", 0, 0, 0, 0, "", "MOSS",
         "Bye"},
        // Each is cut to its field, and the next keeps its place.
        {"seven overlong lines", longs, long_number, long_number, long_number, long_number, std::string(19, 'R'),
         std::string(19, 'F'), std::string(69, 'M')},
        {"a NUL ends a text early", std::string("1\r\n2\r\n3\r\n4\r\nAB\0CD\r\nX\r\nY\r\n", 26), 1, 2, 3, 4, "AB",
         "X", "Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pager_settings s = load_from(c.content);
        EXPECT_EQ(s.start_time, c.start);
        EXPECT_EQ(s.end_time, c.end);
        EXPECT_EQ(s.min_after_hours_sl, c.level);
        EXPECT_EQ(s.always_require_password, c.always);
        EXPECT_EQ(std::string(s.real_password), c.real);
        EXPECT_EQ(std::string(s.fake_password), c.fake);
        EXPECT_EQ(std::string(s.no_answer_message), c.message);
    }
}

TEST(SettingsFile, ASaveAfterCrLineEndsWritesTheSevenLines) {
    // Read as one long line, a save wrote numbers made of the whole file.
    pager_settings s = load_from("800\r2200\r10\r1\rPW\rFAKE\rGone\r");
    // A second record made from the same data folder, so the save goes to the path that load_from
    // filled.
    drop_info d = board_drop();
    EXPECT_EQ(save_settings(&s, &d), 0);
    EXPECT_EQ(scripted::file(settings_path()), settings_file(800, 2200, 10, 1, "PW", "FAKE", "Gone"));
}

// The store is empty after the reset, so the load finds no file, creates it and still returns 0.
// The settings in memory must match what was written, as the run goes on with them.
TEST(SettingsFile, FirstRunWritesTheDefaults) {
    scripted::reset();
    drop_info d = board_drop();
    pager_settings s;
    EXPECT_EQ(load_settings(&s, &d), 0);
    EXPECT_EQ(scripted::file(settings_path()), FIRST_RUN);
    EXPECT_STREQ(s.real_password, FIRST_RUN_REAL);
    EXPECT_EQ(scripted::file_names(), std::vector<std::string>{settings_path()}) << "no temporary file left";
}

TEST(SettingsFile, AFileThatIsThereButCannotBeReadStopsTheRun) {
    // It does not open, or a read fails partway (at once, or after the first
    // block): the run must not go on with the first run's published
    // passwords, and neither the first run nor a later save may put anything
    // in its place.
    const std::string mine = settings_file(800, 2200, 10, 1, std::string(100, 'P'), "DECOY", "Away");
    // The 100-letter password makes the file longer than 128 bytes: 18 for the numbers, 102 for
    // the password line, 7 and 6 for the last two, 133 with CR LF ends. The second read then still
    // has part of the file to fetch when it fails.
    const struct {
        const char* name;
        int failing_read;  // 0: the open fails
    } cases[] = {{"open fails", 0}, {"first read fails", 1}, {"a later read fails", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::put_file(settings_path(), mine);
        if (c.failing_read) {
            scripted::fail_next(scripted::READ, c.failing_read);
        } else {
            scripted::unreadable(settings_path());
        }
        drop_info d = board_drop();
        pager_settings s;
        EXPECT_EQ(load_settings(&s, &d), SETTINGS_UNREADABLE);
        EXPECT_EQ(scripted::file(settings_path()), mine);
        // Faults are lifted before the save, so that a refusal comes from the earlier failed load
        // and not from a new fault. Without that refusal, the save would replace a file whose
        // contents were never read.
        scripted::no_faults();
        EXPECT_EQ(save_settings(&s, &d), -1);
        EXPECT_EQ(scripted::file(settings_path()), mine);
        EXPECT_EQ(scripted::file_names(), std::vector<std::string>{settings_path()});
    }
}

// A missing file that cannot be created differs from one that cannot be read: here the load
// returns 0 and the defaults are used from memory, because there is no sysop's file to protect.
TEST(SettingsFile, ReadOnlyFolderKeepsTheDefaults) {
    scripted::reset();
    scripted::read_only_folder(DATA_DIR);
    drop_info d = board_drop();
    pager_settings s;
    EXPECT_EQ(load_settings(&s, &d), 0) << "a first run goes on without the file";
    EXPECT_TRUE(scripted::file_names().empty());
    EXPECT_EQ(s.start_time, 0);
    EXPECT_STREQ(s.fake_password, FIRST_RUN_FAKE);
}

TEST(SettingsFile, OverlongDataDirIsNeitherReadNorWritten) {
    std::string dir(81, 'd');
    scripted::reset();
    // The file is planted where a path cut to 80 characters would point. Code that shortened the
    // folder silently would find it and load it, and the expected SETTINGS_UNREADABLE would not
    // come back.
    scripted::put_file(dir.substr(0, 80) + "PARLIX.DAT", "1\r\n");
    drop_info d = board_drop(dir.c_str());
    pager_settings s;
    EXPECT_EQ(load_settings(&s, &d), SETTINGS_UNREADABLE);
    EXPECT_EQ(save_settings(&s, &d), -1);
    EXPECT_EQ(scripted::file_names().size(), 1u);
    // The refusal must come before the disk is touched: neither the load nor the save may even try
    // an operation. The count of one file above shows that nothing was created beside the planted
    // one.
    EXPECT_EQ(scripted::file_operations(), 0);

    // 80 characters is still a whole path: PARLIX.DAT lands right after it.
    std::string dir80(80, 'e');
    scripted::reset();
    drop_info d80 = board_drop(dir80.c_str());
    EXPECT_EQ(load_settings(&s, &d80), 0);
    EXPECT_EQ(scripted::file(dir80 + "PARLIX.DAT"), FIRST_RUN);
}

TEST(SettingsFile, SaveWritesTheWritersFormat) {
    scripted::reset();
    drop_info d = board_drop();
    pager_settings s;
    // Gives the fields that are not set below a known value. The save writes all seven lines, so
    // the second password and the message come from here.
    default_settings(&s);
    s.start_time = -5;
    s.end_time = 2359;
    s.min_after_hours_sl = 255;
    s.always_require_password = 1;
    // The leading space must reach the file unchanged. The writer does not trim, although
    // read_settings_line drops leading spaces when the line is read back.
    copy_text(s.real_password, PASSWORD_WIDTH, " LEAD");
    EXPECT_EQ(save_settings(&s, &d), 0);
    // Spelled out instead of built with settings_file, so the format is checked without the
    // fixture's help: a plain minus sign, no padding, and CR LF after each line, the last
    // included.
    EXPECT_EQ(
        scripted::file(settings_path()),
        "-5\r\n2359\r\n255\r\n1\r\n LEAD\r\n" + std::string(FIRST_RUN_FAKE) + "\r\n" + DEFAULT_MESSAGE + "\r\n");
}

TEST(SettingsFile, AFailedSaveLeavesTheOldFile) {
    // Record the operations of a good save, then fail each one in turn (the
    // k-th of its kind): the old file must stay byte for byte, with no
    // temporary file left over.
    const std::string old = "800\r\n2200\r\n10\r\n1\r\nOLD\r\nOLDER\r\nold message\r\n";
    scripted::reset();
    drop_info d = board_drop();
    pager_settings s;
    default_settings(&s);
    // The old file is in place before the recorded save, so the recorded steps are those of
    // replacing a file, which is what the loop below repeats.
    scripted::put_file(settings_path(), old);
    save_settings(&s, &d);
    const std::vector<scripted::file_op> save = scripted::file_operations_made();
    // Guards the loop: with an empty record it would run zero times and the test would pass
    // without having failed a single operation.
    ASSERT_GE(save.size(), 4u);
    // Counts how often each kind has come up so far, indexed by the kind itself. For a record of
    // write, write, close, the faults would be write #1, write #2 and close #1.
    int seen[scripted::FILE_OP_KINDS] = {};
    for (scripted::file_op op : save) {
        const int k = ++seen[op];
        SCOPED_TRACE(std::string(scripted::file_op_name(op)) + " #" + std::to_string(k));
        scripted::reset();
        scripted::put_file(settings_path(), old);
        scripted::fail_next(op, k);
        EXPECT_EQ(save_settings(&s, &d), -1);
        EXPECT_EQ(scripted::file(settings_path()), old);
        EXPECT_EQ(scripted::file_names(), std::vector<std::string>{settings_path()});
    }
}

// Leaving the settings editor with Q or ESC saves; a save that did not
// happen is told to the sysop, and the run ends with status 1.
struct leaving {
    const char* name;
    // 1 for colour, 0 for none. It also chooses which closing bytes the test expects after the
    // quit key.
    int ansi;
    bool first_run;     // no PARLIX.DAT yet
    void (*arrange)();  // after the board is in place
    // True expects status 0 and the new start time in the file; false expects status 1, the
    // failure message as the last output and the file as it was.
    bool saved;
};

// Gives the cases without a fault something to call, as the loop calls arrange without testing it
// for null.
void no_fault() {}
void read_only_data_folder() { scripted::read_only_folder(DATA_DIR); }

TEST(SettingsSave, LeavingTheEditorReportsASaveThatDidNotHappen) {
    const std::string mine = settings_file(800, 2200, 10, 1, "MINE", "DECOY", "Sysop away");
    const std::string keyword = std::string(PARLIX_EDITOR_KEYWORD) + "\r";
    const std::string failed = NOT_SAVED;
    const leaving cases[] = {
        {"a good save", 1, false, no_fault, true},
        {"a first run, then a good save", 1, true, no_fault, true},
        {"a read-only data folder", 1, false, read_only_data_folder, false},
        {"a read-only data folder, no colour", 0, false, read_only_data_folder, false},
        {"a first run whose file could not be created", 1, true, read_only_data_folder, false},
    };
    for (const leaving& c : cases) {
        for (const char* quit : {"q", "\033"}) {
            SCOPED_TRACE(std::string(c.name) + (quit[0] == 'q' ? ", Q" : ", ESC"));
            board(255, c.ansi, c.first_run ? "" : mine);
            // Comes after the board is set up, so the sysop's file is already in the folder when
            // the folder turns read-only.
            c.arrange();
            // The keyword opens the editor, "a930" and Enter set the start time to 930, and the
            // last key leaves. That one change tells a file that was saved from one that was kept.
            scripted::keys(keyword + "a930\r" + quit);
            int status = scripted::run();
            std::string out = scripted::output();
            // The bytes expected from the quit key on: Q is echoed as a capital and ESC as itself,
            // followed by line ends and, in colour, the colour codes.
            std::string ending = c.ansi ? std::string(quit[0] == 'q' ? "Q" : "\033") +
                                              "\r\n\033[1;33m\033[1m\r\n\033[1;37m"
                                        : std::string(quit[0] == 'q' ? "Q" : "\033") + "\r\n\r\n";
            if (c.saved) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(scripted::file(settings_path()),
                          c.first_run ? settings_file(930, 0, 0, 0, PARLIX_FIRST_RUN_REAL_PASSWORD,
                                                      PARLIX_FIRST_RUN_FAKE_PASSWORD, DEFAULT_MESSAGE)
                                      : settings_file(930, 2200, 10, 1, "MINE", "DECOY", "Sysop away"));
                EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
            } else {
                EXPECT_EQ(status, 1);
                // Must stop the test here, because the subtraction on the next line is unsigned:
                // on a shorter output it would wrap to a huge position and substr would throw.
                ASSERT_GE(out.size(), ending.size() + failed.size());
                EXPECT_EQ(out.substr(out.size() - ending.size() - failed.size()), ending + failed);
                // find returns the first place the message occurs. If that is also where the last
                // one starts, there is no earlier copy.
                EXPECT_EQ(out.find(failed), out.size() - failed.size()) << "written once";
                if (c.first_run) {
                    EXPECT_FALSE(scripted::has_file(settings_path()));
                } else {
                    EXPECT_EQ(scripted::file(settings_path()), mine) << "the sysop's file is kept";
                }
            }
            std::vector<std::string> names = scripted::file_names();
            EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                    [](const std::string& n) { return n.find(".TMP") != std::string::npos; }),
                      0);
        }
    }
}

TEST(SettingsSave, AnotherSaveSinceTheEditorReadTheFileIsKept) {
    // Another node saves while the sysop is in the menu: Q is refused as a
    // failed save is, and the other node's settings stay. The first run's
    // file counts as read; a save by this run leaves it the file's reader.
    const std::string mine = settings_file(800, 2200, 10, 1, "MINE", "DECOY", "Sysop away");
    const std::string theirs = settings_file(900, 2100, 20, 0, "THEIRS", "OTHER", "Node 2 saved");
    const std::string keys = std::string(PARLIX_EDITOR_KEYWORD) + "\ra930\rq";
    // The index of the final q, counted from 0. The other node's file appears just before that key
    // is read, when the editor has already loaded the settings and taken the new start time.
    const size_t at_q = keys.size() - 1;
    const struct {
        const char* name;
        std::string before;  // PARLIX.DAT at the start, "" for none
        bool other_saves;
    } cases[] = {
        {"read, then another save", mine, true},
        {"a first run's file, then another save", "", true},
        {"read, nobody else saves", mine, false},
        {"a first run's file, nobody else saves", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board(255, 1, c.before);
        if (c.other_saves) scripted::put_file_before_key(at_q, settings_path(), theirs);
        scripted::keys(keys);
        int status = scripted::run();
        if (c.other_saves) {
            EXPECT_EQ(status, 1);
            std::string out = scripted::output();
            ASSERT_GE(out.size(), NOT_SAVED.size());
            EXPECT_EQ(out.substr(out.size() - NOT_SAVED.size()), NOT_SAVED);
            EXPECT_EQ(scripted::file(settings_path()), theirs);
        } else {
            EXPECT_EQ(status, 0);
            // Comparing the first five characters, "930" with CR LF, is enough for both cases,
            // whose other six lines differ.
            EXPECT_EQ(scripted::file(settings_path()).substr(0, 5), "930\r\n");
        }
        std::vector<std::string> names = scripted::file_names();
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& n) { return n.find(".TMP") != std::string::npos; }),
                  0);
    }

    // The record stands for the file it last saved: a second save of it
    // goes through, and one after another's save does not.
    scripted::reset();
    scripted::put_file(settings_path(), mine);
    drop_info d = board_drop();
    pager_settings s;
    ASSERT_EQ(load_settings(&s, &d), 0);
    EXPECT_EQ(save_settings(&s, &d), 0);
    // Goes through because the first save made the record match what it had just written. If the
    // record still stood for the file as loaded, this run would take its own save for another's.
    EXPECT_EQ(save_settings(&s, &d), 0);
    scripted::put_file(settings_path(), theirs);
    EXPECT_EQ(save_settings(&s, &d), SETTINGS_OVERTAKEN);
    EXPECT_EQ(scripted::file(settings_path()), theirs);
}

// Here a caller pages and never opens the editor. The first run fails to create the file, as in
// the last case of the editor test, but the caller must not be told of it, since no save was asked
// for.
TEST(SettingsSave, TheFirstRunsCreateStaysSilent) {
    board(20, 1, "");
    scripted::read_only_folder(DATA_DIR);
    scripted::keys("why\r");
    scripted::run();
    EXPECT_EQ(scripted::output().find("could not be saved"), std::string::npos);
}

}  // namespace
