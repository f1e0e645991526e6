// The bytes the core leaves to the platform for an ending it does not see
// (a signal): the same colour its own endings leave, and nothing before the
// drop file has told whether the caller's terminal takes colour.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

using namespace fixture;

namespace {

TEST(EndingText, MatchesTheColourOfTheCoresOwnEndings) {
    for (int ansi : {1, 0}) {
        SCOPED_TRACE(ansi);
        board(20, ansi);
        scripted::keys("\033");
        EXPECT_EQ(scripted::run(), 0);
        const std::string& tail = scripted::ending_text();
        EXPECT_EQ(tail, ansi ? "\033[1;37m" : "");
        const std::string& out = scripted::output();
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
}

TEST(EndingText, NoneWithoutADropFile) {
    scripted::reset();
    EXPECT_EQ(scripted::run(), 1);
    EXPECT_EQ(scripted::ending_text(), "");
}

}  // namespace
