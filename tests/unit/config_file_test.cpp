// PARLIX.CFG on the scripted platform: its lines, the environment and the
// options over it, a file that may not be used, and what --check tells.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "platform/platform.h"
#include "scripted_platform.h"

namespace {

std::string config_path() { return std::string(fixture::DATA_DIR) + "PARLIX.CFG"; }

void board_with(const std::string& config) {
    scripted::reset();
    scripted::put_file("chain.txt", fixture::drop_file(20, 1));
    scripted::put_file(fixture::settings_path(), fixture::open_settings());
    scripted::put_file(fixture::log_path(), "");
    scripted::put_file(config_path(), config);
}

bool reports(const std::string& line) {
    return scripted::shell_out().find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

// The file alone: comments, blank lines, both line ends, a Ctrl-Z end, and
// names the door does not read itself (a notifier's) taken just the same.
TEST(ConfigFile, ItsLinesAreTheEnvironmentsValues) {
    board_with(
        "# the board's door settings\r\n"
        "\r\n"
        "PARLIX_IDLE_SECONDS=45\r\n"
        "   PARLIX_MQTT_TOPIC=bbs/page\n"
        "PARLIX_PAUSE=7\x1aPARLIX_UNANSWERED_STATUS=9\r\n");
    EXPECT_EQ(scripted::run({"--check"}), 0) << scripted::shell_out();
    EXPECT_TRUE(reports("idle limit: 45 seconds (PARLIX_IDLE_SECONDS from PARLIX.CFG line 3)"))
        << scripted::shell_out();
    EXPECT_TRUE(reports("pause: 7 seconds (PARLIX_PAUSE from PARLIX.CFG line 5)")) << scripted::shell_out();
    EXPECT_TRUE(reports("PARLIX.CFG line 4: PARLIX_MQTT_TOPIC is used")) << scripted::shell_out();
    // After the Ctrl-Z nothing is read.
    EXPECT_TRUE(reports("unanswered status: 0 (the default): an unanswered page ends as a normal run"))
        << scripted::shell_out();
    EXPECT_EQ(scripted::idle_limit(), 45);

    // A run keeps that limit, and holds its last screen that long.
    board_with("PARLIX_IDLE_SECONDS=45\nPARLIX_UNANSWERED_STATUS=9\n");
    scripted::keys("why\r");
    EXPECT_EQ(scripted::run(), 0);
    EXPECT_EQ(scripted::idle_limit(), 45);
    char value[8];
    EXPECT_EQ(environment_text("PARLIX_UNANSWERED_STATUS", value, sizeof value), ENVIRONMENT_SET);
    EXPECT_STREQ(value, "9");
}

// Environment over the file (even empty), an option over both, the first
// line of a name over a later one.
TEST(ConfigFile, WhatWinsOverIt) {
    struct {
        const char* name;
        const char* environment;  // nullptr: unset
        std::vector<std::string> options;
        std::string line;
    } cases[] = {
        {"file alone", nullptr, {}, "pause: 7 seconds (PARLIX_PAUSE from PARLIX.CFG line 1)"},
        {"environment set", "3", {}, "pause: 3 seconds (PARLIX_PAUSE from the environment)"},
        {"environment set but empty", "", {}, "pause: none (PARLIX_PAUSE from the environment)"},
        {"an option", "3", {"--pause=2"}, "pause: 2 seconds (--pause)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board_with("PARLIX_PAUSE=7\nPARLIX_PAUSE=9\n");
        if (c.environment != nullptr) scripted::environment("PARLIX_PAUSE", c.environment);
        std::vector<std::string> arguments = c.options;
        arguments.push_back("--check");
        EXPECT_EQ(scripted::run(arguments), 0);
        EXPECT_TRUE(reports(c.line)) << scripted::shell_out();
        const std::string by_environment = ": PARLIX_PAUSE is passed over: the environment sets it, even empty";
        EXPECT_TRUE(
            reports("PARLIX.CFG line 1" + (c.environment != nullptr ? by_environment : ": PARLIX_PAUSE is used")))
            << scripted::shell_out();
        EXPECT_TRUE(reports("PARLIX.CFG line 2" +
                            (c.environment != nullptr ? by_environment
                                                      : ": PARLIX_PAUSE is passed over: an earlier line sets it")))
            << scripted::shell_out();
    }
}

// Lines that set nothing are told of, and a bad value is flagged as one
// from the environment is.
TEST(ConfigFile, BadLinesAndValues) {
    board_with(
        "PARLIX_PAUSE = 5\n"
        "PATH=/tmp\n"
        "PARLIX_=1\n"
        "PARLIX_IDLE_SECONDS=ten\n"
        "PARLIX_NOTE=" +
        std::string(240, 'x') + "\n" +
        // The line fits, the value is one over the environment's 200.
        "PARLIX_LONG=" + std::string(201, 'x') + "\n" + "PARLIX_FULL=" + std::string(200, 'x') + "\n");
    EXPECT_EQ(scripted::run({"--check"}), 1);
    for (int line : {1, 2, 3})
        EXPECT_TRUE(reports("warning: PARLIX.CFG line " + std::to_string(line) +
                            " is no PARLIX_NAME=value line; it is ignored"))
            << scripted::shell_out();
    EXPECT_TRUE(
        reports("PROBLEM idle limit: PARLIX_IDLE_SECONDS=ten is not a number of seconds; 300 are used "
                "(from PARLIX.CFG line 4)"))
        << scripted::shell_out();
    for (int line : {5, 6})
        EXPECT_TRUE(reports("warning: PARLIX.CFG line " + std::to_string(line) + " is too long; it is ignored"))
            << scripted::shell_out();
    EXPECT_TRUE(reports("PARLIX.CFG line 7: PARLIX_FULL is used")) << scripted::shell_out();
    char value[8];
    EXPECT_EQ(environment_text("PATH", value, sizeof value), ENVIRONMENT_UNSET);
    EXPECT_EQ(environment_text("PARLIX_NOTE", value, sizeof value), ENVIRONMENT_UNSET);
    EXPECT_EQ(environment_text("PARLIX_LONG", value, sizeof value), ENVIRONMENT_UNSET);
}

// A file that is there but may not be used stops every run, as an
// unreadable PARLIX.DAT does, and --check says why; its values are not taken.
TEST(ConfigFile, OneThatMayNotBeUsedStopsTheRun) {
    struct {
        int trouble;
        const char* why;
    } cases[] = {
        {CONFIG_UNREADABLE, "it cannot be opened for reading"},
        {CONFIG_OWNER, "it belongs to another user, not this one or root"},
        {CONFIG_WRITABLE, "its group or others may write to it"},
        {CONFIG_LINK, "a symbolic link on its way belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        board_with("PARLIX_IDLE_SECONDS=45\n");
        scripted::distrusted(config_path(), c.trouble);
        scripted::keys("why\ry\r");
        EXPECT_EQ(scripted::run(), 1);
        EXPECT_NE(scripted::output().find("PARLIX.CFG could not be read!\r\nNotify the Sysop Immediatly!\r\n"),
                  std::string::npos)
            << scripted::output();
        EXPECT_EQ(scripted::output().find("Please give a reason"), std::string::npos);
        EXPECT_EQ(scripted::idle_limit(), 300);

        board_with("PARLIX_IDLE_SECONDS=45\n");
        scripted::distrusted(config_path(), c.trouble);
        EXPECT_EQ(scripted::run({"--check"}), 1);
        EXPECT_TRUE(reports("PROBLEM " + config_path() + ": may not be used: " + c.why + "; runs stop"))
            << scripted::shell_out();
    }
    // None at all is no fault.
    board_with("");
    scripted::keys("\r");
    scripted::run();
    EXPECT_EQ(scripted::output().find("PARLIX.CFG"), std::string::npos);
}

// The drop file says where the data folder is, so it is the folder read;
// --data moves it, even when the drop file cannot be read (--check alone).
TEST(ConfigFile, ItIsInTheDataFolder) {
    board_with("");
    scripted::put_file("C:\\OTHER\\PARLIX.CFG", "PARLIX_PAUSE=4\n");
    EXPECT_EQ(scripted::run({"--check", "--data=C:\\OTHER"}), 0);
    EXPECT_TRUE(reports("pause: 4 seconds (PARLIX_PAUSE from PARLIX.CFG line 1)")) << scripted::shell_out();
    board_with("");
    scripted::put_file("C:\\OTHER\\PARLIX.CFG", "PARLIX_PAUSE=4\n");
    EXPECT_EQ(scripted::run({"--check", "--data=C:\\OTHER", "GONE.SYS"}), 1);
    EXPECT_TRUE(reports("pause: 4 seconds (PARLIX_PAUSE from PARLIX.CFG line 1)")) << scripted::shell_out();
}
