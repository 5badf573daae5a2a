#include "notifier/notifier_command_line.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> arguments;
    int kind;
    int number;
};

class ParseNotifierCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseNotifierCommandLineTest, TakesTheFirstExactKeywordAndItsNumber) {
    const NotifierRequest request = ParseNotifierCommandLine(GetParam().arguments);
    EXPECT_EQ(request.kind, GetParam().kind);
    EXPECT_EQ(request.number, GetParam().number);
}

const std::string kProgram = "/opt/Program Files/TAVNotifier";

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseNotifierCommandLineTest,
    ::testing::Values(LineCase{"EulaCheck", {kProgram, "EULACHECK", "20"}, 1, 0},
                      LineCase{"NewUpdate", {kProgram, "NEWUPDATE", "20"}, 2, 20},
                      LineCase{"OneArgument", {kProgram, "NEWUPDATE 10"}, 2, 10},
                      LineCase{"NoNumber", {kProgram, "NEWUPDATE"}, 2, 0},
                      LineCase{"NotANumber", {kProgram, "NEWUPDATE", "x"}, 2, 0},
                      LineCase{"LeadingDigits", {kProgram, "RESET", "1x"}, 5, 1},
                      LineCase{"Negative", {kProgram, "RESET", "-1"}, 5, -1},
                      LineCase{"Huge", {kProgram, "NEWUPDATE", "99999999999"}, 2, 2147483647},
                      LineCase{"Installation", {kProgram, "INSTALLATION"}, 3, 0},
                      LineCase{"InstallationComplete", {kProgram, "INSTALLATIONCOMPLETE"}, 4, 0},
                      LineCase{"Download", {kProgram, "DOWNLOAD"}, 6, 0},
                      LineCase{"DownloadComplete", {kProgram, "DOWNLOADCOMPLETE"}, 7, 0},
                      LineCase{"NumberOnlyForTwoKinds", {kProgram, "DOWNLOAD", "7"}, 6, 0},
                      LineCase{"CaseSensitive", {kProgram, "eulacheck"}, 0, 0},
                      LineCase{"PartOfAWord", {kProgram, "XDOWNLOAD"}, 0, 0},
                      LineCase{"FirstKeywordWins", {kProgram, "foo", "RESET", "0", "DOWNLOAD"}, 5, 0},
                      LineCase{"ProgramPathIsSkippedWhole", {"/opt/a RESET 1/TAVNotifier", "DOWNLOAD"}, 6, 0},
                      LineCase{"ProgramPathAlone", {"/opt/a RESET 1/TAVNotifier"}, 0, 0},
                      LineCase{"Nothing", {kProgram}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
