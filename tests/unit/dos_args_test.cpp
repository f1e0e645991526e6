// The command-line splitter of PARLIX.COM, run on the build host: the tail
// DOS hands over (at most 126 characters), split at blanks, quotes grouping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/arguments.h"

namespace {

// Each test passes a command tail and a capacity through split(), which runs split_arguments() on
// a writable, NUL-ended copy and gives the arguments back as strings, copied out before that
// buffer goes away. The pointer array has one slot more than the capacity; it starts as null and
// must stay so, which catches a write past the end on every call.
std::vector<std::string> split(const std::string& tail, int capacity = 64) {
    std::vector<char> text(tail.begin(), tail.end());
    text.push_back(0);
    std::vector<char*> arguments(capacity + 1, nullptr);
    int count = split_arguments(text.data(), arguments.data(), capacity);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, capacity);
    EXPECT_EQ(arguments[capacity], nullptr) << "wrote past the capacity";
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) out.push_back(arguments[i]);
    return out;
}

using words = std::vector<std::string>;

// Quotes are dropped and only switch the meaning of blanks, so a"b c"d e gives "ab cd" and "e". A
// pair of quotes with nothing inside still makes an argument, unlike a run of blanks.
TEST(DosArguments, Splits) {
    const struct {
        const char* name;
        std::string tail;
        words expected;
    } cases[] = {
        {"nothing", "", {}},
        {"blanks only", " \t  \t", {}},
        {"one", "NODE1.TXT", {"NODE1.TXT"}},
        {"leading and trailing blanks", "  a b  ", {"a", "b"}},
        {"tabs separate", "a\tb\t\tc", {"a", "b", "c"}},
        {"quotes group words", "\"C:\\BBS\\NODE 1\\CHAIN.TXT\" x", {"C:\\BBS\\NODE 1\\CHAIN.TXT", "x"}},
        {"quotes inside a word", "a\"b c\"d e", {"ab cd", "e"}},
        {"a quoted tab", "\"a\tb\"", {"a\tb"}},
        {"empty quotes are an empty argument", "a \"\" b", {"a", "", "b"}},
        {"empty quotes alone", "\"\"", {""}},
        {"a trailing quote", "abc\"", {"abc"}},
        {"an unclosed quote runs to the end", "a \"b c", {"a", "b c"}},
        {"an unclosed quote after a blank", "a \"", {"a", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.tail), c.expected);
    }
}

TEST(DosArguments, StopsAtTheCapacity) {
    EXPECT_EQ(split("a b c d", 2), (words{"a", "b"}));
    EXPECT_EQ(split("a \"b c\" d", 2), (words{"a", "b c"}));
    // The last argument that fits must still be ended at its blank: the result is "a", not "a b".
    EXPECT_EQ(split("a b", 1), (words{"a"}));
    EXPECT_EQ(split("a b", 0), words{});
}

TEST(DosArguments, LongestTails) {
    // 126 characters, the most DOS hands over: one word, or 63 one-letter
    // arguments (start-up leaves room for 64).
    const std::string word(126, 'w');
    EXPECT_EQ(split(word), words{word});
    std::string many;
    words expected;
    // Each round adds a letter and a blank, so 63 rounds fill the 126 characters exactly.
    for (int i = 0; i < 63; i++) {
        many += std::string(1, static_cast<char>('a' + i % 26)) + " ";
        expected.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    }
    ASSERT_EQ(many.size(), 126u);
    EXPECT_EQ(split(many), expected);
    // More arguments than room: the first ones are kept whole.
    std::string tight(many.begin(), many.end() - 1);
    words kept(expected.begin(), expected.begin() + 10);
    // Ten slots keep the letters a to j; the other 53 are left out.
    EXPECT_EQ(split(tight, 10), kept);
}

}  // namespace
