// The command line: --help, --version, unknown options, --data and --log
// over every layout, a folder as the drop file, and --check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build_settings.h"
#include "dropfile/dropfile.h"
#include "fixture.h"
#include "request/options.h"

using fixture::join;

namespace {

// The argument is a copy, so the caller's list keeps its own order. DataAndLogOverEveryLayout
// builds its expected names in the order drop file, settings, log, and sorts them here, because
// the comparison with scripted::file_names() is element by element and the order of the names
// would otherwise decide it.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Help and version are answers to the shell, so both halves check two sides: the text on
// shell_out, and the absence of traces elsewhere. An empty output() and no session line or speaker
// show that the run ended before it opened anything for a caller.
TEST(Options, HelpAndVersionGoToTheShell) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        scripted::reset();
        EXPECT_EQ(scripted::run({help}), 0);
        const std::string& out = scripted::shell_out();
        // rfind with position 0 can match only at the very start, so this asks whether the help
        // begins with the usage line, not whether it holds it somewhere.
        EXPECT_EQ(out.rfind("Usage: parlix [OPTION]... [DROPFILE]\n", 0), 0u);
        // The entry of two dashes has blanks on both sides so that only the line explaining the
        // bare "--" can match it; without them the start of "--data" would do.
        for (const char* option :
             {"--data=DIR", "--log=FILE", "--pause=SECONDS", "--check", "--unanswered-status=N", "--pages",
              "--answer[=ID]", "--settings", "-h, --help", "-V, --version", "  --  ", "PARLIX_IDLE_SECONDS",
              "PARLIX_PAUSE", "man parlix"}) {
            EXPECT_NE(out.find(option), std::string::npos) << option;
        }
        // The platform's own options and environment values, each before
        // the lines that close the help.
        EXPECT_LT(out.find("  --socket=N  (scripted)\n  --telnet    (scripted)\n"), out.find("  -h, --help"));
        // A text that is not found gives npos, the largest size_t, so a missing left side fails
        // the comparison while a missing right side would pass it. The right sides are therefore
        // looked for elsewhere: "-h, --help" and "man parlix" in the loop above, and
        // PARLIX_SCRIPTED as the left side of the next line.
        EXPECT_LT(out.find("Environment: "), out.find("  PARLIX_SCRIPTED (scripted)\n"));
        EXPECT_LT(out.find("  PARLIX_SCRIPTED"), out.find("man parlix"));
        // One screen of a terminal: 24 lines of at most 79 characters.
        size_t lines = 0;
        // Here at is the start of a line and end its newline, so end - at is the length without
        // the newline. For "ab\ncd\n" the pairs are 0 and 2, then 3 and 5; the search from 6 finds
        // nothing and lines stays at 2.
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1, lines++) {
            EXPECT_LE(end - at, 79u) << out.substr(at, end - at);
        }
        // The count takes in the scripted platform's own option and environment lines as well, so
        // what the core prints has to leave room for them on the screen.
        EXPECT_LE(lines, 24u);
        EXPECT_EQ(scripted::output(), "") << "nothing reaches a caller's line";
        EXPECT_TRUE(scripted::file_names().empty());
        EXPECT_FALSE(scripted::session_line() || scripted::session_speaker()) << "terminal and speaker untouched";
    }

    for (const char* version : {"--version", "-V"}) {
        SCOPED_TRACE(version);
        scripted::reset();
        // A usable drop file lies ready so that a run which did not stop at the version would find
        // it and go on to the caller, and output() would no longer be empty.
        scripted::put_file("chain.txt", fixture::drop_file());
        // With both options given, the first one answers. The exact comparison of shell_out below
        // proves it, because a help text printed after the version would make it longer.
        EXPECT_EQ(scripted::run({version, "--help"}), 0);
        EXPECT_EQ(scripted::shell_out(), std::string("parlix (Parlix Request) ") + PARLIX_VERSION + "\n");
        EXPECT_EQ(scripted::output(), "");
        EXPECT_EQ(scripted::shell_error(), "");
        EXPECT_FALSE(scripted::session_line() || scripted::session_speaker());
    }
}

// The words cover the near misses: another letter case ("-H", "--CHECK"), two short options run
// together ("-hV"), a value on an option that takes none ("--check=1"), a name cut short ("--dat")
// and one that is too long ("--data-dir=x"). Matching is exact, and a refusal is status 2 with its
// one message on shell_error.
TEST(Options, UnknownOptions) {
    for (const char* option :
         {"--frob", "-x", "-H", "-v", "-hV", "--help=yes", "--help=1", "--check=1", "--pages=1", "--telnet=yes",
          "--CHECK", "--Check", "--dat", "--data-dir=x", "-chain.txt", "-", "--check"}) {
        SCOPED_TRACE(option);
        scripted::reset();
        scripted::put_file("chain.txt", fixture::drop_file());
        scripted::keys("\033");
        // "-" alone is a file name; the last one is known, and the bad one
        // after it still ends the run before anything is read.
        std::vector<std::string> args = {option};
        if (std::string(option) == "--check") args.push_back("--nope");
        int status = scripted::run(args);
        // A lone dash passes the option reader and is looked up as a drop file. There is none of
        // that name, so the run ends with 1 and tells the caller, and the chain.txt put there
        // above is not taken in its place.
        if (std::string(option) == "-") {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(scripted::output(), fixture::NOT_FOUND);
            continue;
        }
        // The last word is the bad one in both shapes of the command line: the option itself when
        // it stands alone, or "--nope" behind the known "--check".
        std::string named = args.back();
        EXPECT_EQ(status, 2);
        EXPECT_EQ(scripted::shell_error(), "parlix: unknown option '" + named + "'; try 'parlix --help'\n");
        EXPECT_EQ(scripted::shell_out(), "");
        EXPECT_EQ(scripted::output(), "");
    }
}

// What read_options made of a command line, or how it ended the program.
struct read_result {
    int status = -1;  // -1: it returned
    // Its text members are pointers into the words read_command_line keeps, not copies. They hold
    // good until the next call of that function, which replaces the words, so a result has to be
    // examined before another is asked for.
    run_options options{};
    std::string error;
    std::string socket;
};

// Runs read_options alone, without the program around it, on an argument vector made the way main
// receives one, with the program's name as word 0. run_ending catches an end of the program and
// returns its status, or -1 when the function simply returned, so refused and accepted lines come
// back through the same result.
read_result read_command_line(const std::vector<std::string>& words) {
    struct context {
        std::vector<std::string> text;
        std::vector<char*> pointers;
        run_options* options;
    };
    // The context is static so that the words outlive this call, since the returned options still
    // point at them. The lambda below has no captures and reaches everything through its void
    // pointer, which is why the words, the pointers and the options travel together in one struct.
    static context c;  // the options point into its words
    static read_result r;
    // Being static, the result still holds the last command line's answer; without this, options
    // set by one case would show up in the next.
    r = read_result();
    c.text = {"parlix"};
    c.text.insert(c.text.end(), words.begin(), words.end());
    c.pointers.clear();
    // The pointers are taken only once the list of words is complete, because growing the vector
    // could move the strings and leave earlier pointers behind. An empty word still gives a valid
    // pointer, to its terminating zero, which is how "--data" followed by "" reaches the reader as
    // an empty value.
    for (std::string& w : c.text) c.pointers.push_back(&w[0]);
    // The closing null pointer belongs to an argument vector but is not counted. For the words
    // "--pause" and "5" there are four pointers, while the count handed over is text.size(), which
    // is 3.
    c.pointers.push_back(nullptr);
    c.options = &r.options;
    scripted::reset();
    r.status = scripted::run_ending(
        [](void* p) {
            context* k = static_cast<context*>(p);
            read_options(static_cast<int>(k->text.size()), k->pointers.data(), k->options);
        },
        &c);
    r.error = scripted::shell_error();
    // The socket is an option of the platform, not of the core, so it has no place in run_options
    // and is read back from the scripted line instead.
    r.socket = scripted::line().socket;
    return r;
}

// Keeps an option that was not given apart from one given an empty value: "--data=" yields "", no
// "--data" at all yields "(none)". It also avoids building a std::string from a null pointer,
// which is not allowed.
std::string text_or_none(const char* text) { return text == nullptr ? "(none)" : text; }

// The expected -1 for pause and unanswered means that the option was not given, which is not the
// same as 0: "--pause=0" must come back as 0. Where an option is repeated the last one counts, so
// "--pause 0007" followed by "--pause=2" gives 2, and the leading zeros of the first are no error.
TEST(Options, ValuesAfterTheEqualsSignOrAsTheNextWord) {
    const std::string none = "(none)";
    struct option_case {
        std::vector<std::string> words;
        std::string drop, data, log;
        int pause, unanswered;
        std::string socket;
    };
    // clang-format off
    const option_case cases[] = {
        {{}, "chain.txt", none, none, -1, -1, ""},
        {{"--data", "/bbs/data", "door32.sys"}, "door32.sys", "/bbs/data", none, -1, -1, ""},
        {{"--data=/bbs/data", "door32.sys"}, "door32.sys", "/bbs/data", none, -1, -1, ""},
        {{"door32.sys", "--data", "/d", "--log", "/l/parlix.log"}, "door32.sys", "/d", "/l/parlix.log", -1, -1, ""},
        {{"--log=/l", "--data="}, "chain.txt", "", "/l", -1, -1, ""},
        {{"--data", ""}, "chain.txt", "", none, -1, -1, ""},
        // The word after an option that takes a value is that value, whatever it is.
        {{"--data", "--log", "x.sys"}, "x.sys", "--log", none, -1, -1, ""},
        {{"--log", "-", "x.sys"}, "x.sys", none, "-", -1, -1, ""},
        {{"--data", "--", "x.sys"}, "x.sys", "--", none, -1, -1, ""},
        // The first other word is the drop file; a host's words after it are ignored.
        {{"door.sys", "extra", "--data", "/d", "words"}, "door.sys", "/d", none, -1, -1, ""},
        {{"--data", "/d", "--", "-node.sys", "--log"}, "-node.sys", "/d", none, -1, -1, ""},
        {{"--pause", "5"}, "chain.txt", none, none, 5, -1, ""},
        {{"--pause=0", "x.sys"}, "x.sys", none, none, 0, -1, ""},
        {{"--pause=3600"}, "chain.txt", none, none, 3600, -1, ""},
        {{"--pause", "0007", "--pause=2"}, "chain.txt", none, none, 2, -1, ""},
        {{"--unanswered-status", "7", "x.sys"}, "x.sys", none, none, -1, 7, ""},
        {{"--unanswered-status=255"}, "chain.txt", none, none, -1, 255, ""},
        {{"--socket", "5", "door32.sys"}, "door32.sys", none, none, -1, -1, "5"},
        {{"--socket=7", "--telnet"}, "chain.txt", none, none, -1, -1, "7"},
    };
    // clang-format on
    for (const option_case& c : cases) {
        // The rows have no names of their own, so the printed words identify the one that failed.
        SCOPED_TRACE(::testing::PrintToString(c.words));
        read_result r = read_command_line(c.words);
        // This one is an ASSERT because the options mean nothing when the reader ended the
        // program. It leaves the whole test, and the message it shows is the reader's own
        // complaint.
        ASSERT_EQ(r.status, -1) << r.error;
        EXPECT_EQ(r.options.drop_path, c.drop);
        EXPECT_EQ(text_or_none(r.options.data_dir), c.data);
        EXPECT_EQ(text_or_none(r.options.log_path), c.log);
        EXPECT_EQ(r.options.pause, c.pause);
        EXPECT_EQ(r.options.unanswered_status, c.unanswered);
        EXPECT_EQ(r.socket, c.socket);
        EXPECT_EQ(r.error, "");
    }
}

// The id after "--answer" may be left out. The next word is taken as the id unless it is an
// option: "--answer 12" gives "12", while in "--answer --data /d" the id stays null and "--data"
// keeps its own value. "--answer=" gives an empty id, not a null one. The id is handed on as text
// and is not turned into a number here.
TEST(Options, TheSysopsCommandsTakeNoDropFile) {
    struct answer_case {
        std::vector<std::string> words;
        int pages, answer, settings;
        std::string id, data;
    };
    const std::string none = "(none)";
    // clang-format off
    const answer_case cases[] = {
        {{"--answer"}, 0, 1, 0, none, none},
        {{"--answer", "12"}, 0, 1, 0, "12", none},
        {{"--answer=12", "--data", "/d"}, 0, 1, 0, "12", "/d"},
        {{"--answer", "--data", "/d"}, 0, 1, 0, none, "/d"},
        {{"--data", "/d", "--answer", "4711"}, 0, 1, 0, "4711", "/d"},
        {{"--answer="}, 0, 1, 0, "", none},
        {{"--pages", "--data=/d"}, 1, 0, 0, none, "/d"},
        {{"--settings", "--data", "/d"}, 0, 0, 1, none, "/d"},
    };
    // clang-format on
    for (const answer_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        read_result r = read_command_line(c.words);
        ASSERT_EQ(r.status, -1) << r.error;
        EXPECT_EQ(r.options.pages, c.pages);
        EXPECT_EQ(r.options.answer, c.answer);
        EXPECT_EQ(r.options.settings, c.settings);
        EXPECT_EQ(text_or_none(r.options.answer_id), c.id);
        EXPECT_EQ(text_or_none(r.options.data_dir), c.data);
    }
}

// A refused line must give status 2 and exactly one message, since the whole of shell_error is
// compared. "--pause -1" shows that the next word is taken as the value even when it starts with a
// dash, and is refused for its range, not as an unknown option. "0255" is refused as a status
// although its value is in range.
TEST(Options, RefusedCommandLines) {
    struct refused_case {
        std::vector<std::string> words;
        std::string error;
    };
    // Starts with the closing quote, so a row needs only the opening quote and the word before it.
    // "parlix: 'door.sys" plus this plus "--pages takes no drop file" makes the whole message.
    const std::string stray = "' is a stray word: ";
    // clang-format off
    const refused_case cases[] = {
        {{"--data"}, "parlix: option '--data' needs a value\n"},
        {{"door.sys", "--log"}, "parlix: option '--log' needs a value\n"},
        {{"--pause"}, "parlix: option '--pause' needs a value\n"},
        {{"--unanswered-status"}, "parlix: option '--unanswered-status' needs a value\n"},
        {{"--socket"}, "parlix: option '--socket' needs a value\n"},
        {{"--pause", "3601"}, "parlix: --pause takes a number of seconds from 0 to 3600\n"},
        {{"--pause=99999999"}, "parlix: --pause takes a number of seconds from 0 to 3600\n"},
        {{"--pause="}, "parlix: --pause takes a number of seconds from 0 to 3600\n"},
        {{"--pause", "-1"}, "parlix: --pause takes a number of seconds from 0 to 3600\n"},
        {{"--pause=2s"}, "parlix: --pause takes a number of seconds from 0 to 3600\n"},
        {{"--unanswered-status", "256"}, "parlix: --unanswered-status takes a status of 0 to 255\n"},
        {{"--unanswered-status=0255"}, "parlix: --unanswered-status takes a status of 0 to 255\n"},
        {{"--pages", "door.sys"}, "parlix: 'door.sys" + stray + "--pages takes no drop file\n"},
        {{"door.sys", "--settings"}, "parlix: 'door.sys" + stray + "--settings takes no drop file\n"},
        {{"--answer", "12", "13"}, "parlix: '13" + stray + "--answer takes no drop file\n"},
        {{"--answer=12", "13"}, "parlix: '13" + stray + "--answer takes no drop file\n"},
        {{"x", "--answer"}, "parlix: 'x" + stray + "--answer takes no drop file\n"},
        {{"--answer", "--", "12"}, "parlix: '12" + stray + "--answer takes no drop file\n"},
        {{"--chat=3", "door.sys"}, "parlix: 'door.sys" + stray + "--chat takes no drop file\n"},
        {{"--lines"}, "parlix: --lines goes with --chat; try 'parlix --chat=ID --lines'\n"},
        {{"--answer=3", "--lines"}, "parlix: --lines goes with --chat; try 'parlix --chat=ID --lines'\n"},
        {{"--chat", "--lines=1"}, "parlix: unknown option '--lines=1'; try 'parlix --help'\n"},
        // A bad option is named before a missing value that follows it.
        {{"--frob", "--data"}, "parlix: unknown option '--frob'; try 'parlix --help'\n"},
    };
    // clang-format on
    for (const refused_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        read_result r = read_command_line(c.words);
        // An EXPECT is enough here: the options of a refused line are not looked at, so a wrong
        // status does no harm to the checks after it.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(scripted::shell_out(), "");
    }
    // --chat is --answer with a chat: the same id rule.
    for (const auto& words : std::vector<std::vector<std::string>>{{"--chat", "12", "--lines"}, {"--chat=12"}}) {
        SCOPED_TRACE(::testing::PrintToString(words));
        read_result r = read_command_line(words);
        ASSERT_EQ(r.status, -1) << r.error;
        EXPECT_EQ(r.options.chat, 1);
        EXPECT_EQ(text_or_none(r.options.answer_id), "12");
        // Only the row of three words contains "--lines", so the number of words stands for the
        // flag: three words expect 1, the single "--chat=12" expects 0.
        EXPECT_EQ(r.options.lines, words.size() == 3 ? 1 : 0);
    }
    // The same command through the whole program, to see what arrives at the platform. The id
    // "c42" is no number and is passed on as it stands, the scripted platform records the lines
    // flag behind it, and the folder from "--data" goes along with them.
    scripted::reset();
    EXPECT_EQ(scripted::run({"--chat", "c42", "--lines", "--data=/d"}), 1);
    EXPECT_EQ(scripted::answered_id(), "c42 lines");
    EXPECT_EQ(scripted::pages_folder(), "/d");
    // The status of the real run, before the drop file is read.
    scripted::reset();
    // The drop file exists and is named first on the line, so the missing value at its end is the
    // only thing that can stop the run. An empty output() then shows that the line is read to its
    // end before the page begins.
    scripted::put_file("chain.txt", fixture::drop_file());
    EXPECT_EQ(scripted::run({"chain.txt", "--data"}), 2);
    EXPECT_EQ(scripted::output(), "");
    EXPECT_FALSE(scripted::session_line() || scripted::session_speaker());
}

// Without the "--" the name "-node1.txt" would be refused like "-chain.txt" in UnknownOptions. The
// "--help" behind it has stopped being an option too: it is an extra word after the drop file and
// is ignored, which the empty shell_out confirms.
TEST(Options, DoubleDashEndsTheOptions) {
    scripted::reset();
    scripted::put_file("-node1.txt", fixture::drop_file(20, 0));
    scripted::keys("\033");
    EXPECT_EQ(scripted::run({"--", "-node1.txt", "--help"}), 0);
    // The drop file was made with 0 as its second value, so the caller has no colour and the plain
    // banner must be the very first thing sent.
    EXPECT_EQ(scripted::output().rfind(fixture::BANNER_PLAIN, 0), 0u);
    EXPECT_EQ(scripted::shell_out(), "");
}

struct placement {
    const char* name;
    // The characters the scripted platform accepts as the end of a folder. In the rows, a folder
    // that ends in none of them gets the first one added: "D:\NODE" becomes "D:\NODE\", but "D:"
    // already ends in one, so its file is "D:PARLIX.DAT".
    std::string separators;
    std::string drop_name;
    std::string drop_text;
    std::vector<std::string> arguments;
    std::string settings;  // where PARLIX.DAT is created ("" for nowhere)
    std::string log;       // where the reason is logged ("" for nowhere)
};

// The rows show two rules for the log. CHAIN.TXT names a log folder of its own, so "--data" moves
// only PARLIX.DAT and the log stays where it was. The other layouts tested here name none, so
// their log follows the data folder. An explicit "--log" overrides both.
TEST(Options, DataAndLogOverEveryLayout) {
    using namespace fixture;
    const std::string chain = fixture::drop_file();
    const std::string door32_text = join(door32("John Public", "Lone Wolf", "20", "1"));
    const std::string door_sys_text = join(door_sys("Nora Example", "Owl", "20", "GR"));
    // Chosen for the limit of 80 characters on the data folder with its separator. With its
    // separator this name is exactly 80 and fits; a name of 80 that still needs one would be 81
    // and is refused. The log's limit counts the file name too, so PARLIX.LOG in the folder of 80
    // comes to 90 characters, and these rows expect no log.
    const std::string dir79(79, 'd');
    // clang-format off
    const placement cases[] = {
        {"chain.txt, no options", "\\/:", "chain.txt", chain, {}, fixture::settings_path(), fixture::log_path()},
        {"chain.txt, --data", "\\/:", "chain.txt", chain, {"--data=D:\\NODE"}, "D:\\NODE\\PARLIX.DAT",
         fixture::log_path()},
        {"chain.txt, --data with its separator", "\\/:", "chain.txt", chain, {"--data=D:\\NODE\\"},
         "D:\\NODE\\PARLIX.DAT", fixture::log_path()},
        {"chain.txt, --data=D:", "\\/:", "chain.txt", chain, {"--data=D:"}, "D:PARLIX.DAT", fixture::log_path()},
        {"chain.txt, --log", "\\/:", "chain.txt", chain, {"--log=E:\\LOGS\\NODE1.LOG"}, fixture::settings_path(),
         "E:\\LOGS\\NODE1.LOG"},
        {"chain.txt, empty --data is the current folder", "\\/:", "chain.txt", chain, {"--data="}, "PARLIX.DAT",
         fixture::log_path()},
        {"chain.txt, the last --data wins", "\\/:", "chain.txt", chain, {"--data=A:", "--data=B:\\"},
         "B:\\PARLIX.DAT", fixture::log_path()},
        {"DOOR32.SYS, no options", "\\/:", "DOOR32.SYS", door32_text, {}, "PARLIX.DAT", "PARLIX.LOG"},
        {"DOOR32.SYS, --data before the file", "\\/:", "DOOR32.SYS", door32_text, {"--data=C:\\BBS", "%f"},
         "C:\\BBS\\PARLIX.DAT", "C:\\BBS\\PARLIX.LOG"},
        {"door.sys, --data and --log, Linux", "/", "/bbs/node4/door.sys", door_sys_text,
         {"--data=/var/lib/parlix", "--log=/var/log/parlix.log"}, "/var/lib/parlix/PARLIX.DAT",
         "/var/log/parlix.log"},
        {"door.sys, a backslash is no separator on Linux", "/", "door.sys", door_sys_text, {"--data=/srv/x\\"},
         "/srv/x\\/PARLIX.DAT", "/srv/x\\/PARLIX.LOG"},
        {"DOOR32.SYS, --data of 80 with its separator", "\\/:", "DOOR32.SYS", door32_text,
         {"--data=" + dir79 + "\\"}, dir79 + "\\PARLIX.DAT", ""},
        {"DOOR32.SYS, --data of 79 gets its separator", "\\/:", "DOOR32.SYS", door32_text, {"--data=" + dir79},
         dir79 + "\\PARLIX.DAT", ""},
        {"DOOR32.SYS, --data of 80 cannot take one", "\\/:", "DOOR32.SYS", door32_text, {"--data=" + dir79 + "e"},
         "", ""},
        {"chain.txt, --log of 81", "\\/:", "chain.txt", chain, {"--log=" + std::string(81, 'l')},
         fixture::settings_path(), ""},
        {"chain.txt, --log of 80", "\\/:", "chain.txt", chain, {"--log=" + std::string(80, 'l')},
         fixture::settings_path(), std::string(80, 'l')},
    };
    // clang-format on
    for (const placement& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::separators(c.separators);
        scripted::put_file(c.drop_name, c.drop_text);
        // The three entries of a first run: the reason, the after-hours password and the
        // confirmation. No PARLIX.DAT exists yet, so the first-run settings apply, under which
        // each hour is after hours and the password is asked for. The macro must be a string
        // literal, because it is joined to its neighbours by the compiler.
        scripted::keys("Need help\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
        // The line would otherwise end after the last scripted key, and the page would be cut off
        // as if the caller had hung up.
        scripted::line_stays_open(true);
        // The drop file goes before the options, or where "%f" stands.
        std::vector<std::string> args = c.arguments;
        // A row with "%f" tests options that stand before the drop file: "--data=C:\BBS" and "%f"
        // become "--data=C:\BBS" and "DOOR32.SYS". A row without it gets the file in front, so an
        // empty list becomes just "chain.txt".
        auto at = std::find(args.begin(), args.end(), "%f");
        if (at != args.end()) {
            *at = c.drop_name;
        } else {
            args.insert(args.begin(), c.drop_name);
        }
        // A data folder that cannot be used at all stops the run.
        EXPECT_EQ(scripted::run(args), c.settings.empty() ? 1 : 0);
        if (c.settings.empty()) {
            // Position 0 means that nothing was sent before the message: the run stops before the
            // banner.
            EXPECT_EQ(scripted::output().find("PARLIX.DAT could not be read!\r\n"), 0u);
            continue;
        }
        // The complete list of files is compared, not just the presence of the expected ones, so a
        // PARLIX.DAT or log that was also created in some other folder fails the row.
        std::vector<std::string> left = {c.drop_name};
        if (!c.settings.empty()) left.push_back(c.settings);
        if (!c.log.empty()) left.push_back(c.log);
        EXPECT_EQ(scripted::file_names(), sorted(left));
        if (!c.log.empty()) {
            EXPECT_EQ(scripted::file(c.log), "\033[1;31m   RE: Need help\033[0;37;40m\r\n");
        }
        // Both sides are truth values: the message is absent exactly when a log path is expected.
        // For an empty path the message is found, the left side is false and so is the right. A
        // log that cannot be written is reported but does not end the run, whose status was 0
        // above.
        EXPECT_EQ(scripted::output().find("Can't open Sysop Log!") == std::string::npos, !c.log.empty());
    }
}

// A drop file of the layout `name` gives, whose alias is the layout's own
// upper-case name (DORINFO: "DORINFO" and the file's node character).
std::string layout_file(const std::string& name, std::string* alias) {
    using namespace fixture;
    // The alias comes out in upper case however the file name is written, so "dorinfoz.def" gives
    // "DORINFOZ" and "door32.sys" gives "DOOR32". Only the part before the dot is kept.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    *alias = upper.substr(0, upper.find('.'));
    // The text has to suit the name, because the program picks its parser by the name as well. A
    // name that matches none of the cases, CHAIN.TXT among them, gets the CHAIN.TXT text at the
    // end.
    switch (drop_format(name.c_str())) {
    case DROP_DOOR32:
        return join(door32("J", *alias, "20", "1"));
    case DROP_DOOR_SYS:
        return join(door_sys("N", *alias, "20", "GR"));
    case DROP_DORINFO:
        return join(dorinfo(*alias, "", "20", "1"));
    case DROP_SFDOORS:
        return join(sfdoors(*alias, "TRUE", "20", "1"));
    case DROP_CALLINFO:
        return join(callinfo(*alias, "20", "COLOR", "1"));
    case DROP_TRIBBS:
        return join(tribbs("N", *alias, "20", "Y", "1"));
    case DROP_DOORFILE:
        return join(doorfile(*alias, "1", "N"));
    case DROP_UTIDOOR:
        return join(utidoor(*alias));
    default:
        return fixture::drop_file(20, 1, *alias);
    }
}

// The files differ in the alias they carry, so the alias on the caller's screen tells which one
// was chosen. Many rows leave out the winner of the row before, which walks down the order of
// preference. A DORINFO file of another node counts only when it is alone; with several the choice
// would be a guess, so they are passed over and the search goes on to sfdoors.dat.
TEST(Options, AFolderAsTheDropFile) {
    struct {
        const char* name;
        std::vector<std::string> files;  // in C:\NODE1
        const char* argument;
        const char* read;  // "" for none
    } cases[] = {
        {"door32.sys alone", {"door32.sys"}, "C:\\NODE1", "door32.sys"},
        {"any letter case", {"Door32.Sys"}, "C:\\NODE1", "Door32.Sys"},
        {"chain.txt first", {"DORINFO1.DEF", "DOOR.SYS", "DOOR32.SYS", "CHAIN.TXT"}, "C:\\NODE1", "CHAIN.TXT"},
        {"then door32.sys", {"DORINFO1.DEF", "DOOR.SYS", "DOOR32.SYS"}, "C:\\NODE1\\", "DOOR32.SYS"},
        {"then door.sys", {"DORINFO1.DEF", "DOOR.SYS"}, "C:\\NODE1", "DOOR.SYS"},
        {"then dorinfo1.def", {"DORINFO2.DEF", "DORINFO1.DEF"}, "C:\\NODE1", "DORINFO1.DEF"},
        {"another node's dorinfo alone", {"DORINFO3.DEF"}, "C:\\NODE1", "DORINFO3.DEF"},
        {"node 10 in hex", {"DORINFOA.DEF", "SFDOORS.DAT"}, "C:\\NODE1", "DORINFOA.DEF"},
        {"node 10 as 0, lower case", {"dorinfo0.def"}, "C:\\NODE1", "dorinfo0.def"},
        {"several nodes' dorinfo: none of them", {"DORINFO2.DEF", "DORINFO3.DEF"}, "C:\\NODE1", ""},
        {"several nodes' dorinfo, then sfdoors.dat",
         {"DORINFO2.DEF", "dorinfoz.def", "SFDOORS.DAT"},
         "C:\\NODE1",
         "SFDOORS.DAT"},
        {"not a dorinfo of two characters", {"DORINFO12.DEF"}, "C:\\NODE1", ""},
        {"sfdoors.dat before the rest",
         {"UTIDOOR.TXT", "DOORFILE.SR", "TRIBBS.SYS", "CALLINFO.BBS", "SFDOORS.DAT"},
         "C:\\NODE1",
         "SFDOORS.DAT"},
        {"then callinfo.bbs",
         {"UTIDOOR.TXT", "DOORFILE.SR", "TRIBBS.SYS", "callinfo.bbs"},
         "C:\\NODE1",
         "callinfo.bbs"},
        {"then tribbs.sys", {"UTIDOOR.TXT", "DOORFILE.SR", "TRIBBS.SYS"}, "C:\\NODE1", "TRIBBS.SYS"},
        {"then doorfile.sr", {"UTIDOOR.TXT", "DOORFILE.SR"}, "C:\\NODE1", "DOORFILE.SR"},
        {"then utidoor.txt", {"UTIDOOR.TXT"}, "C:\\NODE1", "UTIDOOR.TXT"},
        {"binary layouts are not looked for", {"PCBOARD.SYS", "EXITINFO.BBS", "USERS.SYS"}, "C:\\NODE1", ""},
        {"an empty folder", {}, "C:\\NODE1", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::put_folder("C:\\NODE1");
        std::string alias;
        // The alias is overwritten by each file in turn and ends up as that of the last one put
        // there, which need not be the one that is read.
        for (const std::string& f : c.files) scripted::put_file("C:\\NODE1\\" + f, layout_file(f, &alias));
        scripted::keys("x\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
        scripted::line_stays_open(true);
        int status = scripted::run({c.argument});
        if (*c.read == 0) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(scripted::output(), fixture::NOT_FOUND);
            continue;
        }
        EXPECT_EQ(status, 0);
        // Called for the alias alone; the text it returns is not used. It replaces the value the
        // loop above left behind with that of the file the row expects.
        layout_file(c.read, &alias);
        // The blank and bracket after the alias pin its end, so "DORINFO" followed by a different
        // node character cannot pass for the expected one.
        EXPECT_NE(scripted::output().find(alias + " ("), std::string::npos) << scripted::output();
    }
}

// The node has to travel from the drop file through the whole run to the notifier. For the last
// two rows it stays empty; the digit in the name DORINFO1.DEF is not passed on as a node, since
// only what the file's text says counts.
TEST(Options, TheNotifierGetsTheNodeTheDropFileNames) {
    using namespace fixture;
    struct {
        const char* file;
        std::string text;
        const char* node;
    } cases[] = {
        {"DOOR32.SYS", join(door32("J", "A", "20", "1", "12")), "12"},
        {"door.sys", join(door_sys("N", "A", "20", "GR", "4")), "4"},
        {"DORINFO1.DEF", join(dorinfo("M", "S", "20", "1")), ""},
        {"chain.txt", fixture::drop_file(), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        scripted::reset();
        scripted::put_file(c.file, c.text);
        scripted::keys("x\r" PARLIX_FIRST_RUN_REAL_PASSWORD "\ry\r");
        scripted::line_stays_open(true);
        EXPECT_EQ(scripted::run({c.file}), 0);
        EXPECT_EQ(scripted::notified_node(), c.node);
    }
}

// --check on the scripted platform: what the core reports and its status.
struct check_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table may not capture anything. The setup is
    // run just before its own case, which lets it begin with a reset without disturbing the
    // others.
    void (*setup)();
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> lines;  // each must be in the report
};

// A board with nothing wrong: the log already exists, so it can be appended to, and the settings
// are there to be read. Other cases call this first and then spoil or replace one thing. That
// order matters, because the reset at its start clears whatever was arranged before it.
void good_board() {
    scripted::reset();
    scripted::put_file("chain.txt", fixture::drop_file(20, 1));
    scripted::put_file(fixture::settings_path(), fixture::open_settings());
    scripted::put_file(fixture::log_path(), "earlier\r\n");
}

// CHAIN.TXT whose folders are written without a separator at their end,
// both there; PARLIX.DAT at `settings` (in the folder when empty).
void chain_folders(const std::string& settings) {
    scripted::reset();
    scripted::put_folder("C:\\BBS\\DATA");
    scripted::put_folder("C:\\BBS\\LOGS");
    scripted::put_file("chain.txt", fixture::join(fixture::chain_lines(20, 1, "NIGHT OWL", "Nora Example",
                                                                       "C:\\BBS\\DATA", "C:\\BBS\\LOGS")));
    // Without a separator the folder and the file name can be joined in two ways:
    // "C:\BBS\DATA\PARLIX.DAT" with one added, or "C:\BBS\DATAPARLIX.DAT" as the line literally
    // reads. The empty argument puts the file at the first place; the case of files kept beside
    // their folders passes the second.
    scripted::put_file(settings.empty() ? fixture::settings_path() : settings, fixture::open_settings());
}

// The status goes with the PROBLEM lines: 0 when there is none, 1 when there is at least one, and
// the closing line counts them. Two paths that are too long give 2, and so do two problems found
// by the platform alone, so both sources go into the same count.
TEST(Check, ReportsEveryThingWrong) {
    // clang-format off
    const check_case cases[] = {
        {"a good board", good_board, {}, 0,
         {"drop file: chain.txt\n", "layout: CHAIN.TXT\n", "alias: NIGHT OWL\n", "name: Nora Example\n",
          "level: 20\n", "colour: yes\n", "data folder: C:\\BBS\\DATA\\\n",
          "C:\\BBS\\DATA\\PARLIX.DAT: would be read\n", "sysop log: C:\\BBS\\LOGS\\SYSOP.LOG can be appended to\n",
          "platform: scripted\n", "result: ready: a caller would get a working page\n"}},
        {"a first run", [] { scripted::reset(); scripted::put_file("DOOR32.SYS", join(fixture::door32("J P", "L W", "7", "0"))); },
         {"DOOR32.SYS"}, 0,
         {"drop file: DOOR32.SYS\n", "layout: DOOR32.SYS\n", "alias: L W\n", "name: J P\n", "level: 7\n",
          "colour: no\n", "node: 3\n", "data folder: the current one\n",
          "PARLIX.DAT: would be created with the first-run settings\n", "sysop log: PARLIX.LOG would be created\n"}},
        {"no drop file", [] { scripted::reset(); }, {"--data=X:"}, 1,
         {"PROBLEM drop file: chain.txt cannot be read: it is missing\n", "result: not ready; PROBLEM lines: 1\n"}},
        {"PARLIX.DAT unreadable", [] { good_board(); scripted::unreadable(fixture::settings_path()); }, {}, 1,
         {"PROBLEM C:\\BBS\\DATA\\PARLIX.DAT: cannot be opened for reading; runs stop\n"}},
        {"PARLIX.DAT cut short by a failed read", [] { good_board(); scripted::fail_next(scripted::READ, 2); }, {}, 1,
         {"PROBLEM C:\\BBS\\DATA\\PARLIX.DAT: a read failed partway through it; runs stop\n"}},
        {"PARLIX.DAT missing in a read-only folder",
         [] { good_board(); scripted::read_only_folder("Q:\\"); },
         {"--data=Q:\\"}, 1, {"PROBLEM Q:\\PARLIX.DAT: is missing and cannot be created: this user has no permission\n"}},
        {"the log cannot be appended to", [] { good_board(); scripted::read_only_folder("C:\\BBS\\LOGS\\"); }, {}, 1,
         {"PROBLEM sysop log: C:\\BBS\\LOGS\\SYSOP.LOG cannot be appended to: this user has no permission\n", "result: not ready; PROBLEM lines: 1\n"}},
        {"paths too long", good_board, {"--data=" + std::string(80, 'd'), "--log=" + std::string(81, 'l')}, 1,
         {"PROBLEM PARLIX.DAT: its path is over 80 characters; runs stop\n",
          "PROBLEM sysop log: its path is over 80 characters\n", "result: not ready; PROBLEM lines: 2\n"}},
        {"folders without a separator", [] { chain_folders(""); }, {}, 0,
         {"data folder: C:\\BBS\\DATA\\ (its line has no separator at its end: the door adds one)\n",
          "C:\\BBS\\DATA\\PARLIX.DAT: would be read\n",
          "sysop log: C:\\BBS\\LOGS\\SYSOP.LOG would be created (its line has no separator at its end: the door adds one)\n"}},
        {"files kept beside their folders", [] { chain_folders("C:\\BBS\\DATAPARLIX.DAT"); scripted::put_file("C:\\BBS\\LOGSSYSOP.LOG", "x"); }, {}, 0,
         {"data folder: C:\\BBS\\DATA\n", "C:\\BBS\\DATAPARLIX.DAT: would be read\n",
          "C:\\BBS\\DATAPARLIX.DAT: is used, where this board has always kept it (its line has no separator at its end); move it to C:\\BBS\\DATA\\PARLIX.DAT\n",
          "sysop log: C:\\BBS\\LOGSSYSOP.LOG can be appended to\n",
          "C:\\BBS\\LOGSSYSOP.LOG: is used, where this board has always kept it (its line has no separator at its end); move it to C:\\BBS\\LOGS\\SYSOP.LOG\n"}},
        {"a folder that no longer fits with its separator",
         [] { scripted::reset(); scripted::put_folder(std::string(80, 'd')); scripted::put_file("chain.txt", fixture::drop_file(20, 1, "A", "B", std::string(80, 'd'))); },
         {}, 1, {"PROBLEM PARLIX.DAT: its path is over 80 characters; runs stop\n"}},
        {"a layout without level, node or second name",
         [] { scripted::reset(); scripted::put_file("UTIDOOR.TXT", join(fixture::utidoor("NIGHT OWL"))); }, {"UTIDOOR.TXT"}, 0,
         {"layout: UTIDOOR.TXT\n", "alias: NIGHT OWL\n", "name: NIGHT OWL\n", "level: 0\n", "colour: no\n",
          "UTIDOOR.TXT: carries one name: it is both the alias and the name\n",
          "UTIDOOR.TXT: carries no security level: the door reads 0, so the settings editor cannot be opened from it; use --settings\n",
          "UTIDOOR.TXT: carries no colour setting: the door pages without colour\n",
          "UTIDOOR.TXT: carries no node number: the notifier is told none\n"}},
        {"sfdoors.dat, its password never shown",
         [] { scripted::reset(); scripted::put_file("sfdoors.dat", join(fixture::sfdoors("Night Owl", "TRUE", "90", "3"), "\n")); }, {"sfdoors.dat"}, 0,
         {"layout: SFDOORS.DAT\n", "alias: Night Owl\n", "name: Night Owl\n", "level: 90\n", "colour: yes\n", "node: 3\n"}},
        {"a node that is no number", [] { scripted::reset(); scripted::put_file("DOOR32.SYS", join(fixture::door32("J P", "L W", "7", "0", "70000"))); },
         {"DOOR32.SYS"}, 0, {"node: none (its line is not a number from 1 to 65535)\n"}},
        {"a binary layout", [] { scripted::reset(); scripted::put_file("PCBOARD.SYS", "SECRET\r\n"); }, {"PCBOARD.SYS"}, 1,
         {"PROBLEM drop file: PCBOARD.SYS cannot be read\n",
          "PROBLEM PCBOARD.SYS: is a binary layout (the caller's password is inside); it is not read. Have the host write DOOR32.SYS (or DOOR.SYS) instead\n"}},
        {"several nodes' DORINFOx.DEF",
         [] { scripted::reset(); scripted::put_folder("C:\\NODE1"); scripted::put_file("C:\\NODE1\\DORINFO2.DEF", "x"); scripted::put_file("C:\\NODE1\\DORINFOB.DEF", "x"); },
         {"C:\\NODE1"}, 1,
         {"PROBLEM C:\\NODE1\\DORINFO2.DEF: is one of several DORINFOx.DEF: pass the file itself\n",
          "PROBLEM C:\\NODE1\\DORINFOB.DEF: is one of several DORINFOx.DEF: pass the file itself\n"}},
        {"the platform finds something wrong", [] { good_board(); scripted::platform_problems(2); }, {}, 1,
         {"platform: scripted\n", "result: not ready; PROBLEM lines: 2\n"}},
    };
    // clang-format on
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // The names and contents are noted after the setup and before the run, so that the
        // comparison at the end sees only what the check itself did. Phrases such as "would be
        // created" must stay a forecast.
        std::vector<std::string> before = scripted::file_names();
        std::vector<std::string> contents;
        for (const std::string& f : before) contents.push_back(scripted::file(f));
        std::vector<std::string> args = c.arguments;
        args.push_back("--check");
        EXPECT_EQ(scripted::run(args), c.status);
        const std::string& report = scripted::shell_out();
        for (const std::string& l : c.lines) {
            // The newline in an expected line fixes its end, so "level: 7" cannot be satisfied by
            // a level of 70. Its beginning is left open, and lines that the row does not mention
            // are allowed.
            EXPECT_NE(report.find(l), std::string::npos) << l << "\nin:\n" << report;
        }
        if (c.status == 0) {
            EXPECT_EQ(report.find("PROBLEM"), std::string::npos) << report;
        }
        EXPECT_EQ(scripted::output(), "") << "nothing reaches a caller's line";
        // The PCBOARD.SYS row puts this word into its file. The layout is recognised by name and
        // refused, and nothing of the contents may show up in the report.
        EXPECT_EQ(report.find("SECRET"), std::string::npos) << "no password is shown";
        EXPECT_EQ(scripted::file_names(), before) << "nothing is created or removed";
        for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(scripted::file(before[i]), contents[i]);
    }
}

// What PARLIX.DAT may hold that a run goes by without a word (times the
// editor keeps but no clock shows, and what only a hand-edited file holds):
// one warning line each, with what the gate then does, never a PROBLEM. The passwords are never shown.
TEST(Check, WarnsOfHandEditedSettings) {
    // Fifteen characters are the most a caller can type, so this password must give no warning,
    // while those of 16, 17 and 19 in later rows must. It consists of one repeated letter so that
    // the search for "PPPP" below would notice even a part of it.
    const std::string fifteen(15, 'P');
    // clang-format off
    const struct {
        const char* name;
        std::string settings;
        std::vector<std::string> warnings;  // the whole of the report's warning lines
    } cases[] = {
        {"what the editor writes", fixture::settings_file(800, 2200, 10, 1, fifteen, "MOSS", "x"), {}},
        {"the edges of a day", fixture::settings_file(0, 2359, 0, 0, "OPAL", "", "x"), {}},
        {"a start of 2400", fixture::settings_file(2400, 2200, 0, 0, "OPAL", "MOSS", "x"),
         {"warning: the start time 2400 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59): the hours begin at 0000\n"}},
        {"an end of 975, which the editor keeps", fixture::settings_file(800, 975, 0, 0, "OPAL", "MOSS", "x"),
         {"warning: the end time 975 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59): the hours never end, so no hour is after hours\n"}},
        {"an end of 975 that a start of 960 walks to", fixture::settings_file(960, 975, 0, 0, "OPAL", "MOSS", "x"),
         {"warning: the start time 960 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59): the hours begin at 1000\n",
          "warning: the end time 975 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59)\n"}},
        {"no hours at all", fixture::settings_file(975, 975, 0, 0, "OPAL", "MOSS", "x"),
         {"warning: the start time 975 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59)\n",
          "warning: the end time 975 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59)\n"}},
        {"a negative end and 60 minutes",  fixture::settings_file(1260, -5, 0, 0, "OPAL", "MOSS", "x"),
         {"warning: the start time 1260 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59): the hours begin at 1300\n",
          "warning: the end time -5 in PARLIX.DAT is no time of day (0 to 2359, minutes 0 to 59): the hours never end, so no hour is after hours\n"}},
        {"always require 2", fixture::settings_file(0, 2359, 0, 2, "OPAL", "MOSS", "x"),
         {"warning: \"always require the password\" is 2 in PARLIX.DAT, not 0 or 1: the password is then never asked for\n"}},
        {"always require -1", fixture::settings_file(0, 2359, 0, -1, "OPAL", "MOSS", "x"),
         {"warning: \"always require the password\" is -1 in PARLIX.DAT, not 0 or 1: the password is then never asked for\n"}},
        {"passwords of 16 and 19", fixture::settings_file(0, 2359, 0, 1, std::string(16, 'S'), std::string(19, 'S'), "x"),
         {"warning: the real password in PARLIX.DAT has 16 characters: a caller can type 15, so no caller can give it\n",
          "warning: the fake password in PARLIX.DAT has 19 characters: a caller can type 15, so no caller can give it\n"}},
        {"an empty real password", fixture::settings_file(0, 2359, 0, 1, "", std::string(17, 'S'), "x"),
         {"warning: the real password in PARLIX.DAT is empty: the password is never asked for\n",
          "warning: the fake password in PARLIX.DAT has 17 characters: a caller can type 15, so no caller can give it\n"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        good_board();
        // Replaces the settings good_board has just written, so it has to come after that call.
        scripted::put_file(fixture::settings_path(), c.settings);
        // Warnings leave the status at 0: the board still works, only differently from what its
        // sysop may expect.
        EXPECT_EQ(scripted::run({"--check"}), 0);
        const std::string& report = scripted::shell_out();
        std::vector<std::string> warnings;
        // Cuts out each piece from "warning: " up to and including its newline. With the word at
        // 10 and the newline at 25 the length is 25 + 1 - 10, or 16. Comparing the whole lists
        // afterwards also catches a warning too many or one in the wrong order.
        for (size_t at = report.find("warning: "); at != std::string::npos;
             at = report.find("warning: ", at + 1)) {
            warnings.push_back(report.substr(at, report.find('\n', at) + 1 - at));
        }
        EXPECT_EQ(warnings, c.warnings) << report;
        EXPECT_EQ(report.find("PROBLEM"), std::string::npos) << report;
        EXPECT_EQ(report.find("SSSS"), std::string::npos) << "no password is shown";
        EXPECT_EQ(report.find("PPPP"), std::string::npos) << "no password is shown";
    }
}

// What the gate does with the settings and the clock a run reads: the
// hours, who is asked for the password, the level, and what it does now.
TEST(Check, TellsWhatTheGateDoesNow) {
    // clang-format off
    const struct {
        const char* name;
        std::string settings;  // "" for a first run
        // The report prints the two as one number of four digits, so 14 and 5 must appear as 1405
        // and 1 and 30 as 0130.
        int hour, minute;
        std::vector<std::string> lines;  // the whole of the report's hours, gate, clock and now lines
    } cases[] = {
        {"a first run", "", 14, 5,
         {"hours: none (the start and end times are both 0000): every hour is after hours\n",
          "gate: every caller is asked for the after-hours password (there are no hours: set them)\n",
          "clock: 1405\n", "now: after hours: a caller paging now is asked for the password\n"}},
        {"inside the hours", fixture::settings_file(800, 2300, 10, 0, "OPAL", "MOSS", "x"), 8, 0,
         {"hours: 0800 to 2300; outside them is after hours\n",
          "gate: callers are asked for the after-hours password after hours\n",
          "gate: a caller asked for it needs level 10 or more, or is turned away\n",
          "clock: 0800\n", "now: inside the hours: a caller paging now is not asked for one\n"}},
        {"at the end of the hours", fixture::settings_file(800, 2300, 0, 0, "OPAL", "MOSS", "x"), 23, 0,
         {"hours: 0800 to 2300; outside them is after hours\n",
          "gate: callers are asked for the after-hours password after hours\n",
          "clock: 2300\n", "now: after hours: a caller paging now is asked for the password\n"}},
        {"hours past midnight", fixture::settings_file(2200, 600, 0, 0, "OPAL", "MOSS", "x"), 1, 30,
         {"hours: 2200 to 0600; outside them is after hours\n",
          "gate: callers are asked for the after-hours password after hours\n",
          "clock: 0130\n", "now: inside the hours: a caller paging now is not asked for one\n"}},
        {"always require", fixture::settings_file(800, 2300, 20, 1, "OPAL", "MOSS", "x"), 12, 0,
         {"hours: 0800 to 2300; outside them is after hours\n",
          "gate: every caller is asked for the after-hours password (\"always require\" is on)\n",
          "gate: a caller asked for it needs level 20 or more, or is turned away\n",
          "clock: 1200\n", "now: inside the hours: a caller paging now is asked for the password\n"}},
        {"no real password", fixture::settings_file(0, 0, 0, 1, "", "MOSS", "x"), 12, 0,
         {"hours: none (the start and end times are both 0000): every hour is after hours\n",
          "gate: off: no caller is asked for a password\n",
          "clock: 1200\n", "now: after hours: a caller paging now is not asked for one\n"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::put_file("chain.txt", fixture::drop_file(20, 1));
        // A first run is one without PARLIX.DAT, so an empty text means that no file is put there
        // at all. This is also why good_board is not used: it would leave one.
        if (!c.settings.empty()) scripted::put_file(fixture::settings_path(), c.settings);
        scripted::clock(c.hour, c.minute);
        EXPECT_EQ(scripted::run({"--check"}), 0);
        const std::string& report = scripted::shell_out();
        std::vector<std::string> lines;
        // Walks through the report line by line, with end just behind the newline, and keeps the
        // lines that begin with one of the four words. The kept lines stay in the report's order,
        // so the comparison covers their sequence as well as their wording.
        for (size_t at = 0; at < report.size();) {
            size_t end = report.find('\n', at) + 1;
            std::string line = report.substr(at, end - at);
            for (const char* start : {"hours: ", "gate: ", "clock: ", "now: "})
                if (line.rfind(start, 0) == 0) lines.push_back(line);
            at = end;
        }
        EXPECT_EQ(lines, c.lines) << report;
    }
}

// Names from the drop file reach the sysop's terminal escaped.
TEST(Check, ShowsNamesEscaped) {
    scripted::reset();
    // The alias holds an ESC sequence that clears the screen and the single byte 9B, which some
    // terminals take for ESC and a bracket. The literal is split after \x9b because a hex escape
    // takes in all the hex digits that follow, and the 1 of "1m" would become part of it. The name
    // tries to set the window title.
    scripted::put_file("chain.txt", fixture::drop_file(20, 1,
                                                       "A\x1b[2J\x9b"
                                                       "1m",
                                                       "B\x1b]0;x\x07"));
    scripted::put_file(fixture::settings_path(), fixture::open_settings());
    scripted::run({"--check"});
    const std::string& report = scripted::shell_out();
    // Control bytes come out as a backslash, an x and two upper-case hex digits, while the
    // harmless characters around them stay readable. 9B is included although it lies above the
    // ASCII range.
    EXPECT_NE(report.find("alias: A\\x1B[2J\\x9B1m\n"), std::string::npos) << report;
    EXPECT_NE(report.find("name: B\\x1B]0;x\\x07\n"), std::string::npos) << report;
}

// PARLIX_IDLE_SECONDS by its one rule: what --check says of it, and the
// limit the platform is told to keep.
TEST(Check, TheIdleLimitsGrammar) {
    const std::string from = " (PARLIX_IDLE_SECONDS from the environment)\n";
    const std::string seconds_30 = "idle limit: 30 seconds" + from;
    const std::string usual = "idle limit: 300 seconds" + from;
    const std::string none = "idle limit: none (a silent caller is waited for for ever)" + from;
    // Takes the value as the report shows it, which is not always as it was set: the tab of "\t30"
    // is shown as \x09, and the very long value is cut.
    auto bad = [](const std::string& shown) {
        return "PROBLEM idle limit: PARLIX_IDLE_SECONDS=" + shown +
               " is not a number of seconds; 300 are used (from the environment)\n";
    };
    // The value is 5 but the text has 301 characters, so it is refused for its length, and the
    // report shows the first 200. The table keeps only a pointer to this string, which therefore
    // has to be declared before it and live as long.
    const std::string long_zeros = std::string(300, '0') + "5";
    struct {
        const char* value;  // nullptr: unset
        std::string line;
        int limit;
    } cases[] = {
        {nullptr, "idle limit: 300 seconds (the default)\n", 300},
        {"", usual, 300},
        {"30", seconds_30, 30},
        {"+30", seconds_30, 30},
        {" 30", seconds_30, 30},
        {"030", seconds_30, 30},
        {"   +0030", seconds_30, 30},
        {"0", none, 0},
        {"+0", none, 0},
        {"000", none, 0},
        {"2147483647", "idle limit: 2147483647 seconds" + from, 2147483647},
        {"2147483648", bad("2147483648"), 300},
        {"99999999999", bad("99999999999"), 300},
        {"-0", bad("-0"), 300},
        {"-5", bad("-5"), 300},
        {"30x", bad("30x"), 300},
        {"30 ", bad("30 "), 300},
        {"3 0", bad("3 0"), 300},
        {"+ 30", bad("+ 30"), 300},
        {"++30", bad("++30"), 300},
        {"\t30", bad("\\x0930"), 300},
        {" ", bad(" "), 300},
        {"+", bad("+"), 300},
        {"ten", bad("ten"), 300},
        {"3\x1b[2J", bad("3\\x1B[2J"), 300},
        // Too long to read: bad, never cut into a number; shown cut.
        {long_zeros.c_str(), bad(std::string(200, '0')), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        good_board();
        // A null value leaves the variable unset, which is reported as the default, while an empty
        // one is set and reported as coming from the environment. Both give 300, so only the
        // wording tells them apart.
        if (c.value != nullptr) scripted::environment("PARLIX_IDLE_SECONDS", c.value);
        // The expected status is worked out from the row's own line. That is possible because
        // good_board has no problem of its own, so a status of 1 can come only from the value
        // under test.
        const bool problem = c.line.compare(0, 8, "PROBLEM ") == 0;
        EXPECT_EQ(scripted::run({"--check"}), problem ? 1 : 0);
        // The newline in front ties the expected text to the beginning of a line. Otherwise "idle
        // limit: ..." could also be found in the middle of a line that starts with PROBLEM.
        EXPECT_NE(scripted::shell_out().find("\n" + c.line), std::string::npos) << scripted::shell_out();
        // Checks that the platform is told the same limit that the report names, including the 300
        // that stands in for a bad value.
        EXPECT_EQ(scripted::idle_limit(), c.limit);
    }
}

// The other values of the environment --check tells of, read as their
// options are.
TEST(Check, TheEnvironmentsOtherValues) {
    // This is a plain character pointer, so the rows wrap it in a std::string before adding the
    // rest; two character pointers cannot be joined with a plus sign.
    const char* const status_bad = "PROBLEM unanswered status: PARLIX_UNANSWERED_STATUS=";
    struct {
        const char* name;
        const char* value;
        std::string line;
    } cases[] = {
        {"PARLIX_PAUSE", "5", "pause: 5 seconds (PARLIX_PAUSE from the environment)\n"},
        {"PARLIX_PAUSE", "0005", "pause: 5 seconds (PARLIX_PAUSE from the environment)\n"},
        {"PARLIX_PAUSE", "", "pause: none (PARLIX_PAUSE from the environment)\n"},
        {"PARLIX_PAUSE", "3601",
         "PROBLEM pause: PARLIX_PAUSE is not a number of seconds from 0 to 3600; none is made "
         "(PARLIX_PAUSE from the environment)\n"},
        {"PARLIX_PAUSE", "+5",
         "PROBLEM pause: PARLIX_PAUSE is not a number of seconds from 0 to 3600; none is made "
         "(PARLIX_PAUSE from the environment)\n"},
        {"PARLIX_UNANSWERED_STATUS", "",
         "unanswered status: 0 (PARLIX_UNANSWERED_STATUS from the environment): an unanswered page "
         "ends as a normal run\n"},
        {"PARLIX_UNANSWERED_STATUS", "007",
         "unanswered status: 7 (PARLIX_UNANSWERED_STATUS from the environment)\n"},
        {"PARLIX_UNANSWERED_STATUS", "256",
         std::string(status_bad) + "256 is not a status of 0 to 255; 0 is used (from the environment)\n"},
        {"PARLIX_UNANSWERED_STATUS", "0255",
         std::string(status_bad) + "0255 is not a status of 0 to 255; 0 is used (from the environment)\n"},
        {"PARLIX_UNANSWERED_STATUS", " 7",
         std::string(status_bad) + " 7 is not a status of 0 to 255; 0 is used (from the environment)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        good_board();
        // Set after good_board, which starts from a fresh platform. One variable is set per case,
        // so the line looked for and the status come from that value alone.
        scripted::environment(c.name, c.value);
        const bool problem = c.line.compare(0, 8, "PROBLEM ") == 0;
        EXPECT_EQ(scripted::run({"--check"}), problem ? 1 : 0);
        EXPECT_NE(scripted::shell_out().find("\n" + c.line), std::string::npos) << scripted::shell_out();
    }
}

}  // namespace
