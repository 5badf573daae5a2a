/*
 * Checks how the help file is chosen for a language and where the help window stands on the
 * screen. The first part lays empty pages into a temporary Resource folder and compares the chosen
 * path; the second is plain arithmetic on rectangles.
 */
#include "helpviewer/help_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpviewer/help_viewer_test_helpers.h"

namespace {

struct PageCase {
    const char* name;
    const char* language;
    std::vector<std::string> pages;  // the files the Resource folder holds
    const char* shown;
};

class HelpPageChoiceTest : public ::testing::TestWithParam<PageCase> {};

// The file name is "help_", the language in lower case and ".htm", so S-CHINESE gives
// help_s-chinese.htm and an empty name gives help_.htm.
TEST_P(HelpPageChoiceTest, ThePageOfTheLanguageElseTheEnglishOne) {
    const PageCase& c = GetParam();
    TempMachine machine;
    for (const std::string& page : c.pages) {
        WriteFile(machine.Resource() / page, "<html></html>");
    }
    EXPECT_EQ(ChooseHelpPage(machine.Resource(), c.language), machine.Resource() / c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, HelpPageChoiceTest,
    ::testing::Values(
        PageCase{"korean_present", "KOREAN", {"help_english.htm", "help_korean.htm"}, "help_korean.htm"},
        PageCase{"korean_absent", "KOREAN", {"help_english.htm"}, "help_english.htm"},
        PageCase{"english", "ENGLISH", {"help_english.htm", "help_korean.htm"}, "help_english.htm"},
        PageCase{"no_name", "", {"help_english.htm", "help_.htm"}, "help_.htm"},
        PageCase{"lower_cased_with_its_dash", "S-CHINESE", {"help_s-chinese.htm"}, "help_s-chinese.htm"},
        // The fallback is not tested: the browser reports a missing English page.
        PageCase{"nothing_installed", "KOREAN", {}, "help_english.htm"}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// The left edge is the screen's left plus its width minus 365: 1024 + 800 - 365 = 1459 for the
// screen that starts at 1024. The top is the screen's own, 100 there.
TEST(HelpWindowGeometryTest, StandsAtTheRightEdgeOfTheScreenAtTheTop) {
    EXPECT_EQ(HelpWindowGeometry(QRect(0, 0, 1024, 768)), QRect(659, 0, 365, 450));
    EXPECT_EQ(HelpWindowGeometry(QRect(0, 0, 1920, 1080)), QRect(1555, 0, 365, 450));
    EXPECT_EQ(HelpWindowGeometry(QRect(1024, 100, 800, 600)), QRect(1459, 100, 365, 450));
}

}  // namespace
