/*
 * Checks how one argument text is cut at each '-' and how the T and U pieces become a wait value,
 * a flag and a URL. Each table case compares all three results, so it also pins what keeps its
 * default. Separate tests cover the longest URL that is accepted and the joining of argv into that
 * one text.
 */
#include "agent/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// wait_option is 1 as soon as a T piece is seen, even when no number follows and wait stays 0.
struct CommandLineCase {
    const char* text;
    int wait;
    int wait_option;
    const char* url;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, SplitsAtDashesAndReadsEachOption) {
    const CommandLineCase& c = GetParam();
    const AgentCommandLine options = ParseAgentCommandLine(c.text);
    EXPECT_EQ(options.wait, c.wait);
    EXPECT_EQ(options.wait_option, c.wait_option);
    EXPECT_EQ(options.url, c.url);
}

// The last piece of a kind wins: "--T:1--T:2" gives 2, and an empty "-U:" clears the earlier URL.
// A number too large for int ends at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(CommandLineCase{"", 0, 0, ""}, CommandLineCase{"-T:500 -U:abc", 500, 1, "abc"},
                      // The blank before the next '-' stays with the URL; the last one too.
                      CommandLineCase{"-U:abc -T:5", 5, 1, "abc "}, CommandLineCase{"-u:abc ", 0, 0, "abc "},
                      CommandLineCase{"-t:  +42x", 42, 1, ""},
                      // "T:" alone: the flag without a value.
                      CommandLineCase{"-T:", 0, 1, ""}, CommandLineCase{"-T:abc", 0, 1, ""},
                      CommandLineCase{"-T:99999999999", 2147483647, 1, ""},
                      // A '-' cuts the URL; the rest is a piece of its own and ignored.
                      CommandLineCase{"-U:http://a-b", 0, 0, "http://a"},
                      CommandLineCase{"-U:http://a-t:7", 7, 1, "http://a"},
                      CommandLineCase{"-M:x -L:y -Q:z", 0, 0, ""}, CommandLineCase{"--T:1--T:2", 2, 1, ""},
                      CommandLineCase{"-U:first -U:", 0, 0, ""}, CommandLineCase{"T:3", 3, 1, ""}));

TEST(CommandLineLimits, AUrlLongerThanTheBufferIsRefusedNotCut) {
    const std::string longest(kMaxServiceUrlUnits, 'a');
    EXPECT_EQ(ParseAgentCommandLine("-U:" + longest).url, longest);
    // One character over the limit leaves the earlier URL standing, with the blank that preceded
    // the next '-'.
    EXPECT_EQ(ParseAgentCommandLine("-U:keep -U:" + longest + "b").url, "keep ");
}

TEST(CommandLineJoin, JoinsTheArgumentsAfterTheProgramName) {
    const char* argv[] = {"TAVBackGround", "-T:500", "-U:abc"};
    EXPECT_EQ(JoinArguments(3, argv), "-T:500 -U:abc");
    EXPECT_EQ(JoinArguments(1, argv), "");
}

}  // namespace
