/*
 * Checks when a restart request leads to a real reboot and when it is merely recorded. The choice
 * is tested as a function of the machine root and a build flag, so the reboot case is covered
 * without asking for a restart; actual requests are made under a temporary root.
 */
#include "platform/system_power.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(SystemPowerTest, OnlyABuildWithRebootsOutsideATestRootReboots) {
    const struct {
        bool test_root;
        bool reboot_built;
        platform::RestartAction action;
    } cases[] = {
        {true, true, platform::RestartAction::kRecord},
        {true, false, platform::RestartAction::kRecord},
        {false, false, platform::RestartAction::kRecord},
        {false, true, platform::RestartAction::kReboot},
    };
    for (const auto& c : cases) {
        // Under() receives a path that need not exist here, because the choice depends on the kind
        // of root.
        const platform::MachineRoot root =
            c.test_root ? platform::MachineRoot::Under("/nonexistent") : platform::MachineRoot::Production();
        EXPECT_EQ(platform::SystemPower::ChooseRestartAction(root, c.reboot_built), c.action)
            << c.test_root << c.reboot_built;
    }
}

TEST(SystemPowerTest, RequestUnderATestRootIsRecordedWhateverTheBuild) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pw power-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path base = pattern;
    const auto root = platform::MachineRoot::Under(base);

    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(root), 0);
    EXPECT_EQ(platform::SystemPower::RequestRestart(root), platform::RestartAction::kRecord);
    EXPECT_EQ(platform::SystemPower::RequestRestart(root), platform::RestartAction::kRecord);
    // Two requests give 2, so a repeated request is counted again instead of being merged with the
    // first.
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(root), 2);
    std::filesystem::remove_all(base);
}

}  // namespace
