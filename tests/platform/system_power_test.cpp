#include "platform/system_power.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using Argvs = std::vector<std::vector<std::string>>;

class SystemPowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw power-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    std::filesystem::path base_;
    Argvs runs_;
    bool runner_result_ = true;
    platform::ScopedRebootRunner runner_{[this](const std::vector<std::string>& argv) {
        runs_.push_back(argv);
        return runner_result_;
    }};
};

TEST_F(SystemPowerTest, UnderATestRootTheRequestIsOnlyRecorded) {
    const auto root = platform::MachineRoot::Under(base_);
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(root), 0);
    EXPECT_EQ(platform::SystemPower::RequestRestart(root), platform::RestartAction::kRecorded);
    EXPECT_EQ(platform::SystemPower::RequestRestart(root), platform::RestartAction::kRecorded);
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(root), 2);
    EXPECT_TRUE(runs_.empty());
}

// The production root touches nothing here: the injected runner stands in for the reboot command.
TEST_F(SystemPowerTest, OnAProductionMachineTheSystemRebootRuns) {
    const auto root = platform::MachineRoot::Production();
    const struct {
        bool runner_result;
        platform::RestartAction action;
    } cases[] = {
        {true, platform::RestartAction::kRebootStarted},
        {false, platform::RestartAction::kRebootFailed},
    };
    for (const auto& c : cases) {
        runs_.clear();
        runner_result_ = c.runner_result;
        EXPECT_EQ(platform::SystemPower::RequestRestart(root), c.action);
        ASSERT_EQ(runs_.size(), 1u);
        EXPECT_EQ(runs_[0], platform::SystemPower::RebootCommand());
    }
    const std::vector<std::string> command = platform::SystemPower::RebootCommand();
    ASSERT_EQ(command.size(), 2u);
    EXPECT_TRUE(command[0] == "/usr/bin/systemctl" || command[0] == "/bin/systemctl") << command[0];
    EXPECT_EQ(command[1], "reboot");
}

}  // namespace
