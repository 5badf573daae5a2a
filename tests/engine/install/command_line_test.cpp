/*
 * Pins down how a command line is split into arguments by the Windows quoting rules. A table
 * drives SplitCommandLine, which treats the first word as a program name with rules of its own,
 * and a separate test covers SplitCommandArguments, which has no such first word.
 */
#include "engine/install/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    std::string name;
    std::string text;
    std::vector<std::string> argv;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, FollowsTheWindowsRules) {
    EXPECT_EQ(SplitCommandLine(GetParam().text), GetParam().argv);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", " \t ", {}},
        SplitCase{"PlainProgram", "/opt/x/uninst", {"/opt/x/uninst"}},
        SplitCase{"QuotedProgramWithBlank",
                  "\"/opt/Program Files/x/uninst\" /S",
                  {"/opt/Program Files/x/uninst", "/S"}},
        SplitCase{"UnquotedBlankSplits", "/opt/Program Files/x", {"/opt/Program", "Files/x"}},
        SplitCase{"BackslashesInProgramNameStay", "\"C:\\a\\\\\" b", {"C:\\a\\\\", "b"}},
        SplitCase{"UnclosedProgramQuote", "\"/opt/a b", {"/opt/a b"}},
        SplitCase{"LeadingBlanksSkipped", "  prog a", {"prog", "a"}},
        SplitCase{"TabsAndRuns", "p\ta  \t b", {"p", "a", "b"}},
        SplitCase{"QuotedArgument", "p \"a b\" c", {"p", "a b", "c"}},
        SplitCase{"QuoteInsideWord", "p a\"b c\"d", {"p", "ab cd"}},
        SplitCase{"EscapedQuote", "p a\\\"b", {"p", "a\"b"}},
        SplitCase{"EvenBackslashesBeforeQuote", "p \"a\\\\\" b", {"p", "a\\", "b"}},
        SplitCase{"OddBackslashesBeforeQuote", "p a\\\\\\\"b", {"p", "a\\\"b"}},
        SplitCase{"BackslashesWithoutQuoteStay", "p C:\\dir\\\\x\\", {"p", "C:\\dir\\\\x\\"}},
        SplitCase{"EmptyQuotedArgument", "p \"\" x", {"p", "", "x"}},
        SplitCase{"DoubledQuoteInsideQuotes", "p \"a\"\"b\"", {"p", "a\"b"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", "p \"a b", {"p", "a b"}},
        SplitCase{"Utf8PassesThrough", "p \"d\xC3\xA9j\xC3\xA0 vu\"", {"p", "d\xC3\xA9j\xC3\xA0 vu"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// The quoted word with two trailing backslashes comes out with one here; as a program name, as in
// the table above, it would keep both.
TEST(SplitCommandArgumentsTest, HasNoProgramNameRule) {
    EXPECT_EQ(SplitCommandArguments(" /S"), (std::vector<std::string>{"/S"}));
    EXPECT_EQ(SplitCommandArguments("\"a\\\\\" b"), (std::vector<std::string>{"a\\", "b"}));
    EXPECT_TRUE(SplitCommandArguments(" ").empty());
}

}  // namespace
