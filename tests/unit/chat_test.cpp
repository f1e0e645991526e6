// A chat the sysop asks for: both screens, their one-line-one-writer rule,
// colours and tags, Backspace, the wrap, the bytes that never reach a
// screen, every ending, the line mode and the transcript. The sysop's side
// is scripted as the caller's keys are, counted in pauses (each wait of the
// chat is one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/platform.h"

using namespace fixture;

namespace {

const std::string PAGE_KEYS = "Need help\ry\r";
const std::string GREETING = "The Sysop is here to chat!  ESC ends the chat.\r\n";
const std::string CLOSING = "\r\n\r\nThe chat with the Sysop is over.\r\n\033[1;37m";
const std::string GREEN = "\033[0;32m\033[1m";
const std::string CYAN = "\033[0;36m\033[1m";
const std::string YELLOW = "\033[1;33m\033[1m";
const std::string RESET = "\033[0m";

// A page whose sysop asks for a chat at the alarm's fifth step.
void chat_page(int ansi = 1, int mode = SYSOP_COLOUR) {
    board(20, ansi);
    scripted::line_stays_open(true);
    scripted::keys(PAGE_KEYS);
    scripted::chat_after_pauses(5, mode);
}

// What the caller saw of the chat itself, up to its closing words.
std::string caller_chat() {
    const std::string& out = scripted::output();
    size_t from = out.find(GREETING);
    if (from == std::string::npos) return "(no chat)";
    from += GREETING.size();
    size_t to = out.rfind("\r\n\r\nThe chat with the Sysop is over.");
    if (to != std::string::npos && to >= YELLOW.size() &&
        out.compare(to - YELLOW.size(), YELLOW.size(), YELLOW) == 0)
        to -= YELLOW.size();
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// What the sysop saw after the header, up to the line saying why it ended.
std::string sysop_chat() {
    const std::string& out = scripted::sysop_output();
    const std::string header_end = "ESC ends the chat.\r\n";
    size_t from = out.find(header_end);
    if (from == std::string::npos) return "(no header)";
    from += header_end.size();
    size_t to = out.rfind("\r\n-- ");
    if (to != std::string::npos && to >= RESET.size() && out.compare(to - RESET.size(), RESET.size(), RESET) == 0)
        to -= RESET.size();
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::string ending_words() {
    const std::string& out = scripted::sysop_output();
    size_t at = out.rfind("-- ");
    return at == std::string::npos ? "" : out.substr(at);
}

TEST(Chat, BothScreensGetOneStreamAndTheLastLineIsTheLastTypists) {
    chat_page();
    scripted::keys_after_pauses(10, "ab");
    scripted::sysop_keys_after_pauses(11, "xy");
    scripted::keys_after_pauses(12, "c");  // back to the caller's line, written again
    scripted::sysop_keys_after_pauses(13, "z\r");
    scripted::keys_after_pauses(14, "\r");
    scripted::keys_after_pauses(15, "\033");
    EXPECT_EQ(scripted::run(), 0);
    const std::string stream = GREEN + "ab\r\n" + CYAN + "xy\r\n" + GREEN + "abc\r\n" + CYAN + "xyz\r\n" + CYAN +
                               "\r\n" + GREEN + "abc\r\n" + GREEN;
    EXPECT_EQ(caller_chat(), stream);
    EXPECT_EQ(sysop_chat(), stream);
    // The caller was told, after the alarm stopped; the sysop was told who it is.
    EXPECT_FALSE(scripted::speaker_on());
    EXPECT_EQ(scripted::output().substr(scripted::output().size() - CLOSING.size() - YELLOW.size()),
              YELLOW + CLOSING);
    EXPECT_EQ(
        scripted::sysop_output().find(YELLOW + "Chat with NIGHT OWL (Nora Example), who paged: Need help\r\n"),
        0u);
    EXPECT_EQ(ending_words(), "-- The caller ended the chat.\r\n");
    EXPECT_TRUE(scripted::sysop_closed());
    EXPECT_EQ(scripted::sysop_ending_text(), "");
    EXPECT_EQ(scripted::page_record(), "chatting");
}

TEST(Chat, TagsWhereColourIsOff) {
    struct {
        const char* name;
        int ansi;
        int mode;
        bool caller_tags, sysop_tags;
    } cases[] = {
        {"neither in colour", 0, SYSOP_PLAIN, true, true},
        {"only the sysop in colour", 0, SYSOP_COLOUR, true, false},
        {"only the caller in colour", 1, SYSOP_PLAIN, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat_page(c.ansi, c.mode);
        scripted::keys_after_pauses(10, "hi");
        scripted::sysop_keys_after_pauses(11, "yo");
        scripted::keys_after_pauses(12, "\033");
        EXPECT_EQ(scripted::run(), 0);
        auto stream = [](bool tags) {
            return std::string(tags ? "NIGHT OWL: " : GREEN) + "hi\r\n" + (tags ? "Sysop: " : CYAN) + "yo";
        };
        EXPECT_EQ(caller_chat(), stream(c.caller_tags));
        EXPECT_EQ(sysop_chat(), stream(c.sysop_tags));
    }
}

TEST(Chat, BackspaceErasesOnlyTheTypistsOwnLine) {
    chat_page();
    scripted::keys_after_pauses(10, "ab");
    scripted::sysop_keys_after_pauses(11, "x");
    // The caller's Backspace takes the line back first, then erases its own
    // two characters; the third rings the caller's bell alone.
    scripted::keys_after_pauses(12, "\b\b\b");
    scripted::sysop_keys_after_pauses(13, "\b\b");
    scripted::keys_after_pauses(14, "\033");
    EXPECT_EQ(scripted::run(), 0);
    const std::string before = GREEN + "ab\r\n" + CYAN + "x\r\n" + GREEN + "ab\b \b\b \b";
    const std::string after = "\r\n" + CYAN + "x\b \b";
    EXPECT_EQ(caller_chat(), before + "\a" + after);
    EXPECT_EQ(sysop_chat(), before + after + "\a");
}

TEST(Chat, OnlyPrintableTextReachesEitherScreen) {
    chat_page();
    // Cursor keys are skipped on both sides (an arrow never ends the chat);
    // a control code, DEL and the bytes of "é" ring the typist's bell only.
    scripted::keys_after_pauses(10, "a\033[A\033OP\001\177\303\251b");
    scripted::sysop_keys_after_pauses(11, "\033[1;5Cc\033]0;title\a");
    scripted::keys_after_pauses(12, "\033");
    EXPECT_EQ(scripted::run(), 0);
    // The sysop's "ESC ]" is no cursor key: a lone ESC ends the chat there,
    // before any of the title reaches the caller.
    EXPECT_EQ(caller_chat(), GREEN + "a\a\a\a\ab\r\n" + CYAN + "c");
    EXPECT_EQ(sysop_chat(), GREEN + "ab\r\n" + CYAN + "c");
    EXPECT_EQ(ending_words(), "-- You ended the chat.\r\n");
}

TEST(Chat, AFullLineTakesItsLastWordToTheNextAndALongWordBreaks) {
    chat_page(1, SYSOP_LINES);
    const std::string first(70, 'a');
    // 79 characters fill the line; the 80th takes "bbbbbbbb" to a new one.
    scripted::keys_after_pauses(10, first + " bbbbbbbbc");
    // A space at the end of a full line is the break itself.
    scripted::keys_after_pauses(11, "\r" + std::string(79, 'd') + " e\r");
    // A word of 90 letters breaks at 79.
    scripted::keys_after_pauses(12, std::string(90, 'f') + "\r\033");
    EXPECT_EQ(scripted::run(), 0);
    const std::string erase = "\b \b";
    std::string erased;
    for (int i = 0; i < 8; i++) erased += erase;
    EXPECT_EQ(caller_chat(), GREEN + first + " bbbbbbbb" + erased + "\r\n" + GREEN + "bbbbbbbbc\r\n" + GREEN +
                                 std::string(79, 'd') + "\r\n" + GREEN + "e\r\n" + GREEN + std::string(79, 'f') +
                                 "\r\n" + GREEN + std::string(11, 'f') + "\r\n" + GREEN);
    // A program on the sysop's side gets the finished lines, one each.
    EXPECT_EQ(scripted::sysop_output(), first + "\nbbbbbbbbc\n" + std::string(79, 'd') + "\ne\n" +
                                            std::string(79, 'f') + "\n" + std::string(11, 'f') + "\n");
}

TEST(Chat, TagsTakeTheirColumnsOfTheLine) {
    chat_page(0, SYSOP_PLAIN);
    // "NIGHT OWL: " is the longer tag: 68 characters fill a line.
    scripted::keys_after_pauses(10, std::string(69, 'g') + "\033");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(caller_chat(), "NIGHT OWL: " + std::string(68, 'g') + "\r\nNIGHT OWL: g");
}

TEST(Chat, TheLineModeTakesTheSysopsLinesAndNoKeys) {
    chat_page(1, SYSOP_LINES);
    // ESC in a program's line is no key; the end of its input ends the chat.
    scripted::sysop_keys_after_pauses(10, "hello \033there\r");
    scripted::keys_after_pauses(11, "hi\r");
    scripted::sysop_closes_after_pauses(12);
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(caller_chat(), CYAN + "hello there\r\n" + CYAN + "\r\n" + GREEN + "hi\r\n" + GREEN);
    EXPECT_EQ(scripted::sysop_output(), "hi\n");
    EXPECT_EQ(scripted::output().substr(scripted::output().size() - CLOSING.size()), CLOSING);
}

TEST(Chat, TheEndings) {
    struct {
        const char* name;
        int sysop_closes, sysop_stalls;
        const char* idle;
        const char* told;
    } cases[] = {
        {"the sysop's side closes", 20, -1, nullptr, "-- Your side closed.\r\n"},
        {"the sysop's side stalls", -1, 20, nullptr, ""},
        {"nobody types for the idle limit", -1, -1, "2", "-- Nobody typed for 2 seconds.\r\n"},
        {"nor for one second", -1, -1, "1", "-- Nobody typed for 1 second.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat_page();
        if (c.idle != nullptr) scripted::environment("PARLIX_IDLE_SECONDS", c.idle);
        scripted::keys_after_pauses(10, "x");
        if (c.sysop_closes >= 0) scripted::sysop_closes_after_pauses(c.sysop_closes);
        if (c.sysop_stalls >= 0) scripted::sysop_stalls_after_pauses(c.sysop_stalls);
        EXPECT_EQ(scripted::run({"--pause=1"}), 0);
        EXPECT_EQ(caller_chat(), GREEN + "x");
        EXPECT_EQ(ending_words(), c.told);
        EXPECT_TRUE(scripted::sysop_closed());
        // The closing words are held, as every ending's that leaves words.
        EXPECT_EQ(scripted::output().substr(scripted::output().size() - CLOSING.size()), CLOSING);
        EXPECT_EQ(scripted::calls().back(), (scripted::call{scripted::PAUSE, 50}));
    }
    // The idle limit: twenty waits of 100 ms, counted from the last key.
    chat_page();
    scripted::environment("PARLIX_IDLE_SECONDS", "2");
    scripted::keys_after_pauses(10, "x");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(scripted::pauses_made(), 10 + 20);
    // The caller hanging up ends the door where the chat does not see it:
    // the sysop's side is sent the platform's ending text.
    chat_page();
    scripted::line_stays_open(false);
    scripted::keys_after_pauses(20, "x");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(caller_chat(), GREEN + "x\033[1;37m");
    EXPECT_NE(scripted::sysop_ending_text().find("the caller hung up"), std::string::npos);
    EXPECT_FALSE(scripted::sysop_closed());
}

TEST(Chat, BeginsDuringTheHoldAfterAnUnansweredAlarmAndTurnsOthersAway) {
    // The alarm's 1000 steps, then the hold's 50 ms steps.
    board();
    scripted::line_stays_open(true);
    scripted::keys(PAGE_KEYS);
    scripted::chat_after_pauses(1010, SYSOP_COLOUR);
    scripted::answer_after_pauses(1020);  // a second answer, in the chat
    scripted::keys_after_pauses(1030, "ok\033");
    EXPECT_EQ(scripted::run({"--pause=5"}), 0);
    EXPECT_NE(scripted::output().find(DEFAULT_MESSAGE), std::string::npos);
    EXPECT_EQ(caller_chat(), GREEN + "ok");
    EXPECT_EQ(scripted::turned_away(), 1);
    // Without a hold there is no time for one.
    board();
    scripted::line_stays_open(true);
    scripted::keys(PAGE_KEYS);
    scripted::chat_after_pauses(1001, SYSOP_COLOUR);
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(caller_chat(), "(no chat)");
}

TEST(Chat, TheTranscript) {
    chat_page();
    scripted::environment("PARLIX_CHAT_LOG", "C:\\CHAT.LOG");
    scripted::keys_after_pauses(10, "hello\r");
    scripted::sysop_keys_after_pauses(11, "hi there\r");
    scripted::keys_after_pauses(12, "bye\033");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(scripted::file("C:\\CHAT.LOG"),
              "2027-01-02 12:00:00 page 3 chat with NIGHT OWL (Nora Example), who paged: Need help\n"
              "NIGHT OWL: hello\n"
              "Sysop: hi there\n"
              "NIGHT OWL: bye\n"
              "-- The caller ended the chat.\n");
}

}  // namespace
