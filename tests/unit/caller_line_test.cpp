// The caller's line: telnet's commands taken out of the keys, 255 doubled
// on the way out, and where and when the core chooses the line and starts
// the caller's session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/posix/line/telnet.h"
#include "platform/posix/line/telnet_choice.h"
#include "terminal/colour.h"
#include "terminal/keys.h"

using namespace fixture;

namespace {

// Kept as std::string so that + can join them and each hex escape ends with its own literal:
// written as one literal, "\xff" followed by b would be read as a single longer escape.
const std::string IAC = "\xff";
const std::string SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string NOP = "\xf1", AYT = "\xf6", GA = "\xf9", EC = "\xf7";
// Option codes 31 (window size) and 1 (echo). As the table below expects, the byte after WILL,
// WONT, DO or DONT is swallowed with its command, while NAWS after SB opens data that runs on to
// IAC SE.
const std::string NAWS = std::string("\x1f"), ECHO = std::string("\x01");

// What the filter lets through of `bytes`, fed from `phase` on.
std::string filtered(const std::string& bytes, telnet_phase* phase) {
    // The phase belongs to the caller and is left where the last byte put it, so a second call
    // with the same phase goes on inside a command the first call cut off.
    std::string out;
    for (unsigned char byte : bytes) {
        // The result is wider than a byte because 0 and 255 are both real keys here;
        // TELNET_COMMAND has to be told apart from them before the value is narrowed to a char.
        int16_t got = telnet_take(phase, byte);
        if (got != TELNET_COMMAND) out += static_cast<char>(got);
    }
    return out;
}

// Each row must end between commands, since the test below expects TELNET_DATA after the last
// byte. Strings holding a zero byte are built with an explicit length, as the plain constructor
// would stop at the zero.
const struct {
    const char* name;
    std::string bytes;
    std::string keys;
} TELNET_CASES[] = {
    {"plain keys", "ab\r", "ab\r"},
    {"IAC IAC is the byte 255", "a" + IAC + IAC + "b",
     "a\xff"
     "b"},
    {"IAC WILL option", "a" + IAC + WILL + ECHO + "b", "ab"},
    {"IAC WONT option", "a" + IAC + WONT + ECHO + "b", "ab"},
    {"IAC DO option", "a" + IAC + DO + NAWS + "b", "ab"},
    {"IAC DONT option", "a" + IAC + DONT + NAWS + "b", "ab"},
    {"an option byte of 255 is the option's", IAC + DO + IAC + "b", "b"},
    {"an option byte of SB is the option's", IAC + WILL + SB + "b", "b"},
    {"window size", "a" + IAC + SB + NAWS + std::string("\0\x50\0\x18", 4) + IAC + SE + "b", "ab"},
    {"255 inside a subnegotiation", IAC + SB + NAWS + IAC + IAC + std::string("\0\0\x18", 3) + IAC + SE + "b",
     "b"},
    {"SE alone inside a subnegotiation", IAC + SB + NAWS + SE + "x" + IAC + SE + "b", "b"},
    {"NOP", "a" + IAC + NOP + "b", "ab"},
    {"are you there", IAC + AYT + "b", "b"},
    {"go ahead", IAC + GA + "b", "b"},
    {"erase character is the erase key", "ab" + IAC + EC, "ab\b"},
    {"DEL is the erase key", "ab\x7f", "ab\b"},
    {"SE alone", IAC + SE + "b", "b"},
    {"commands back to back", IAC + DO + ECHO + IAC + WILL + NAWS + IAC + NOP + IAC + IAC, "\xff"},
    {"a command inside CR LF", "\r" + IAC + NOP + "\n", "\r\n"},
    {"a subnegotiation inside CR NUL", "\r" + IAC + SB + NAWS + "xy" + IAC + SE + std::string("\0", 1),
     std::string("\r\0", 2)},
};

TEST(Telnet, EachCommandKindSplitAtEveryByte) {
    for (const auto& c : TELNET_CASES) {
        SCOPED_TRACE(c.name);
        // Fed in one go first, so that a wrong row shows up here by itself before the splits
        // repeat the failure at each position.
        telnet_phase whole = TELNET_DATA;
        EXPECT_EQ(filtered(c.bytes, &whole), c.keys);
        EXPECT_EQ(whole, TELNET_DATA) << "back between commands at the end";
        // Split in two reads anywhere, the filter finds the same keys.
        for (size_t at = 0; at <= c.bytes.size(); at++) {
            SCOPED_TRACE(at);
            telnet_phase phase = TELNET_DATA;
            // The cut runs from 0 to the full size, so either part may be empty. For a, IAC, IAC,
            // b the cut at 2 ends the first part after a lone IAC: it yields just a, and the phase
            // carried over makes the next IAC the key 255.
            std::string keys = filtered(c.bytes.substr(0, at), &phase);
            keys += filtered(c.bytes.substr(at), &phase);
            EXPECT_EQ(keys, c.keys);
        }
    }
}

TEST(Telnet, SpansEndAtEach255) {
    // Six bytes: a, 255, 255, b, c, 255. The literal is split because b and c are hex digits and
    // would be drawn into the escape before them.
    const std::string text =
        "a\xff\xff"
        "bc\xff";
    // A span takes in the 255 that ends it: a and 255 make 2, the next 255 alone makes 1, and b,
    // c, 255 make 3. Plain abc gives 3 as well, so the length does not tell whether a span ended
    // at a 255; its last byte does.
    EXPECT_EQ(telnet_span(text.data(), text.size()), 2u);
    EXPECT_EQ(telnet_span(text.data() + 2, 4), 1u);
    EXPECT_EQ(telnet_span(text.data() + 3, 3), 3u);
    EXPECT_EQ(telnet_span("abc", 3), 3u);
}

const char DECODING_HOST[] = "Synchronet BBS for Linux  Version 3.22a";

TEST(TelnetChoice, TheSysopsWord) {
    // The match is exact: capitals, a trailing space or a shortened word count as said badly. A
    // missing text and an empty one both count as unsaid, which leaves the choice to the next in
    // line.
    const struct {
        const char* text;
        telnet_word word;
    } cases[] = {
        {nullptr, TELNET_UNSAID},   {"", TELNET_UNSAID},       {"on", TELNET_SAID_ON},
        {"off", TELNET_SAID_OFF},   {"ON", TELNET_SAID_BADLY}, {"yes", TELNET_SAID_BADLY},
        {"on ", TELNET_SAID_BADLY}, {"of", TELNET_SAID_BADLY}, {"1", TELNET_SAID_BADLY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(none)" : c.text);
        EXPECT_EQ(read_telnet_word(c.text), c.word);
    }
}

TEST(TelnetChoice, TheHostsThatDecodeByDoor32sLine4) {
    // The name has to start with the whole word, followed by a space or by nothing, and what comes
    // back is the bare word without the version.
    for (const char* name : {DECODING_HOST, "Synchronet", "Synchronet 3.19"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(decoding_host(name), "Synchronet");
    }
    // Synchronetwork begins with the same ten letters but the word goes on, so it is refused; so
    // are a small first letter and a leading space.
    for (const char* name : {"", "Board 1.0", "Synchronetwork 1.0", "synchronet BBS", " Synchronet", "Mystic"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decoding_host(name), nullptr);
    }
}

TEST(TelnetChoice, OptionThenEnvironmentThenHostThenTheLine) {
    const telnet_word U = TELNET_UNSAID, ON = TELNET_SAID_ON, OFF = TELNET_SAID_OFF, BAD = TELNET_SAID_BADLY;
    // Rows come in order of precedence. With U, BAD and a decoding host on a socket, the option is
    // silent, the bad environment word is skipped, and the host turns the filter off. The same
    // host on standard I/O has no say, and the line itself decides.
    const struct {
        const char* name;
        telnet_word option, environment;
        const char* host;
        bool socket;
        bool on;
        telnet_reason why;
    } cases[] = {
        {"a socket", U, U, "Board 1.0", true, true, TELNET_BY_LINE},
        {"standard I/O", U, U, "Board 1.0", false, false, TELNET_BY_LINE},
        {"a socket from a host that decodes", U, U, DECODING_HOST, true, false, TELNET_BY_HOST},
        {"that host's standard I/O", U, U, DECODING_HOST, false, false, TELNET_BY_LINE},
        {"--telnet on standard I/O", ON, U, "", false, true, TELNET_BY_OPTION},
        {"--telnet=on over the host", ON, U, DECODING_HOST, true, true, TELNET_BY_OPTION},
        {"--telnet=off on a socket", OFF, U, "Board 1.0", true, false, TELNET_BY_OPTION},
        {"the option over the environment", OFF, ON, "", true, false, TELNET_BY_OPTION},
        {"the option over the environment, on", ON, OFF, "", false, true, TELNET_BY_OPTION},
        {"PARLIX_TELNET=on on standard I/O", U, ON, "", false, true, TELNET_BY_ENVIRONMENT},
        {"PARLIX_TELNET=on over the host", U, ON, DECODING_HOST, true, true, TELNET_BY_ENVIRONMENT},
        {"PARLIX_TELNET=off on a socket", U, OFF, "", true, false, TELNET_BY_ENVIRONMENT},
        {"a bad PARLIX_TELNET is passed over", U, BAD, "", true, true, TELNET_BY_LINE},
        {"and the host decides", U, BAD, DECODING_HOST, true, false, TELNET_BY_HOST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        telnet_choice got = choose_telnet(c.option, c.environment, c.host, c.socket);
        EXPECT_EQ(got.on, c.on);
        EXPECT_EQ(got.why, c.why);
        // The host is filled in just when it made the decision, so code that reports the choice
        // must look at the reason before using the pointer.
        EXPECT_EQ(got.host != nullptr, c.why == TELNET_BY_HOST);
    }
}

// Keys arriving in two parts (the second after the first pause), through
// the line editor's key rules, with telnet on the line.
std::vector<int> keys_of(const std::string& first, const std::string& later) {
    scripted::reset();
    terminal_set_ansi(0);
    // The keys are scripted after this run, not before it, so the run cannot take any of them; a
    // reset in between would undo the telnet setting it is made for.
    scripted::run({"--telnet"});  // no drop file: only turns telnet on
    scripted::keys(first);
    scripted::keys_after_pauses(1, later);
    std::vector<int> got;
    // Asked before any pause, so it sees the first part alone. Its answer leads the list: {0, 'a'}
    // means no key was ready at first and a came later.
    got.push_back(key_ready());
    keys_until_the_line_ends(&got);
    return got;
}

TEST(Telnet, ACommandCutByTheLineIsNoKeyAndTheEnterRuleSeesThrough) {
    // Only a command has arrived: no key is ready, so the alarm would go on.
    EXPECT_EQ(keys_of(IAC + SB + NAWS + "\x01", "\x02" + IAC + SE + "a"), (std::vector<int>{0, 'a'}));
    // A lone IAC is held back, as it could still become the key 255; NOP from the second part
    // completes the command and b is the first key.
    EXPECT_EQ(keys_of(IAC, NOP + "b"), (std::vector<int>{0, 'b'}));
    // CR, then a command, then LF: one Enter.
    EXPECT_EQ(keys_of("x\r" + IAC, NOP + "\ny"), (std::vector<int>{1, 'x', 13, 'y'}));
    // IAC IAC is a key.
    EXPECT_EQ(keys_of(IAC + IAC, ""), (std::vector<int>{1, 255}));
}

const char DOOR32_SOCKET[] = "door32.sys";

// Starts with a reset, so keys, environment variables and socket_carries_telnet have to be set
// after this call or they are lost.
void door32_board(const std::string& comm_type, const std::string& handle) {
    scripted::reset();
    std::vector<std::string> lines = door32("Nora Example", "Night Owl", "20", "1");
    // The first two lines of DOOR32.SYS are the comm type and the handle; type 2 is a socket.
    lines[0] = comm_type;
    lines[1] = handle;
    scripted::put_file(DOOR32_SOCKET, join(lines));
    scripted::put_file("PARLIX.DAT", open_settings());
}

TEST(CallerLine, ChosenOnceBeforeAnyOutputWithDoor32sCommTypeAndHandle) {
    // The board's door32.sys names socket 7 in each case, so the other two rows also show that a
    // drop file not asked for has no effect on the line.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int comm_type, comm_handle;
        int status;
    } cases[] = {
        {"DOOR32.SYS with a socket", {DOOR32_SOCKET}, 2, 7, 0},
        {"CHAIN.TXT", {"chain.txt"}, 0, -1, 0},
        {"no drop file", {"missing.txt"}, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        door32_board("2", "7");
        scripted::put_file("chain.txt", drop_file());
        // One Escape at the first prompt is enough to end the request with status 0.
        scripted::keys("\033");
        EXPECT_EQ(scripted::run(c.arguments), c.status);
        const scripted::line_choice& line = scripted::line();
        EXPECT_EQ(line.chosen, 1);
        EXPECT_EQ(line.output_before, 0u) << "nothing was written before the choice";
        if (c.status == 0) {
            EXPECT_EQ(line.comm_type, c.comm_type);
            EXPECT_EQ(line.comm_handle, c.comm_handle);
        } else {
            EXPECT_EQ(line.comm_type, 0) << "a drop file that is not read names no socket";
            EXPECT_EQ(scripted::output(), NOT_FOUND) << "on the line chosen";
        }
        // The line is taken before anything is written to it, "Data File
        // Not Found" included; only a page needs the speaker.
        EXPECT_TRUE(scripted::session_line());
        EXPECT_EQ(line.output_before_session, 0u);
        EXPECT_EQ(scripted::session_speaker(), c.status == 0);
    }
}

TEST(CallerLine, ShellCommandsStartNoSession) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--check", DOOR32_SOCKET}, {"--help"}, {"--version"}, {"--frob"}}) {
        SCOPED_TRACE(arguments[0]);
        door32_board("2", "7");
        scripted::run(arguments);
        EXPECT_FALSE(scripted::session_line());
        EXPECT_FALSE(scripted::session_speaker());
        EXPECT_EQ(scripted::output(), "") << "nothing on the caller's line";
    }
    // Each pass of the loop resets the platform, so the record read here is that of the last run,
    // --frob.
    EXPECT_EQ(scripted::line().check, 0) << "--frob ends before the line is chosen";
    door32_board("2", "7");
    scripted::run({"--check", DOOR32_SOCKET});
    EXPECT_EQ(scripted::line().check, 1) << "--check tells what it finds instead of ending";
}

TEST(CallerLine, ThePlatformTakesItsLineOptionsAndTheRestAreUnknown) {
    door32_board("0", "-1");
    scripted::keys("\033");
    EXPECT_EQ(scripted::run({"--socket=9", "--telnet", DOOR32_SOCKET}), 0);
    EXPECT_EQ(scripted::line().socket, "9");
    EXPECT_EQ(scripted::line().telnet, 1);
    // An option that merely begins like --socket must not be taken for it: the extra s makes it
    // unknown, and the run ends with status 2.
    EXPECT_EQ(scripted::run({"--sockets=9", DOOR32_SOCKET}), 2);
    EXPECT_NE(scripted::shell_error().find("unknown option '--sockets=9'"), std::string::npos);
    EXPECT_NE(scripted::run({"--help"}), 2);
    const std::string help = scripted::shell_out();
    const size_t line_options = help.find("  --socket=N  (scripted)\n  --telnet    (scripted)\n");
    EXPECT_NE(line_options, std::string::npos) << "the platform's options among the others";
    EXPECT_LT(line_options, help.find("  -h, --help")) << "before --help";
}

TEST(CallerLine, DOOR32sHostDecidesTelnetOnItsSocket) {
    // A, 255, B, C and Enter: as keys on a decoded socket, where the line
    // editor refuses the 255; through the filter, where IAC B is a command.
    const struct {
        const char* name;
        const char* host;
        std::vector<std::string> options;
        const char* environment;  // PARLIX_TELNET, or nullptr
        const char* echo;
    } cases[] = {
        {"a host that decodes", DECODING_HOST, {}, nullptr, "A\aBC"},
        {"another host", "Board 1.0", {}, nullptr, "AC"},
        {"--telnet=on", DECODING_HOST, {"--telnet=on"}, nullptr, "AC"},
        {"PARLIX_TELNET=off", "Board 1.0", {}, "off", "A\aBC"},
        {"--telnet over PARLIX_TELNET", "Board 1.0", {"--telnet"}, "off", "AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        door32_board("2", "7");
        std::vector<std::string> lines = door32("Nora Example", "Night Owl", "20", "1");
        lines[0] = "2";
        lines[1] = "7";
        lines[3] = c.host;
        scripted::put_file(DOOR32_SOCKET, join(lines));
        scripted::socket_carries_telnet();
        if (c.environment != nullptr) scripted::environment("PARLIX_TELNET", c.environment);
        // Through the filter, 255 and B vanish as a command and AC is echoed. Unfiltered, the 255
        // reaches the editor, which answers with a bell, giving A, bell, B, C. Escape then ends
        // the request after the reason. The literal is split since B and C are hex digits.
        scripted::keys(
            "A\xff"
            "BC\r\033");
        std::vector<std::string> arguments = c.options;
        arguments.push_back(DOOR32_SOCKET);
        EXPECT_EQ(scripted::run(arguments), 0);
        EXPECT_EQ(scripted::line().host_name, c.host);
        EXPECT_NE(scripted::output().find(std::string(c.echo) + "\r\n\r"), std::string::npos)
            << scripted::output();
    }
}

TEST(CallerLine, TheReasonPromptIsToldOnceWhenItIsOutBeforeAnyKey) {
    // The platform drops the host's Enter from there on.
    door32_board("0", "-1");
    scripted::keys("why\r\033");
    EXPECT_EQ(scripted::run({DOOR32_SOCKET}), 0);
    const scripted::prompt_call& told = scripted::first_prompt();
    EXPECT_EQ(told.calls, 1);
    // The output up to the call is the banner and nothing else, so the call comes after the prompt
    // is written and before any echo.
    EXPECT_EQ(scripted::output().substr(0, told.output_before), BANNER_COLOUR);
    EXPECT_EQ(told.keys_taken, 0u);
    // Not at a shell.
    door32_board("0", "-1");
    scripted::run({"--check", DOOR32_SOCKET});
    EXPECT_EQ(scripted::first_prompt().calls, 0);
}

TEST(CallerLine, AWholePageOnASocketWithTelnetCommandsBetweenTheKeys) {
    door32_board("2", "7");
    scripted::socket_carries_telnet();
    // A window-size report in the reason, keep-alives and option answers
    // around Enter; in the alarm only keep-alives, which are no key.
    scripted::keys("Need" + IAC + SB + NAWS + std::string("\0\x50\0\x18", 4) + IAC + SE + " help\r" + IAC + NOP +
                   "\n" + IAC + WONT + ECHO + "y\r" + IAC + DO + ECHO + "\n");
    // Twenty keep-alives, at pauses 1, 11 and so on up to 191, spread over the alarm. If one
    // counted as a key, it would cut the alarm short.
    for (int pause = 1; pause < 200; pause += 10) scripted::keys_after_pauses(pause, IAC + NOP);
    // Without this the caller would hang up at the end of the script, and the alarm could not run
    // its full length.
    scripted::line_stays_open(true);
    EXPECT_EQ(scripted::run({DOOR32_SOCKET}), 0);
    EXPECT_TRUE(scripted::telnet());
    const std::string& out = scripted::output();
    // The report inside the reason leaves no trace, and CR, NOP, LF is one Enter. Were the LF
    // taken as a second Enter, it would reach the confirmation before the y.
    EXPECT_NE(out.find("Need help\r\n\r" + std::string(CONFIRM_COLOUR) + "Y\r\n\r"), std::string::npos) << out;
    // All twenty markers followed by the default message show that the alarm ran to its end.
    EXPECT_NE(out.find(markers(20) + "\033[0;35m\033[1m\r\n\r\n" + DEFAULT_MESSAGE), std::string::npos)
        << "the keep-alives did not end the alarm";
}

}  // namespace
