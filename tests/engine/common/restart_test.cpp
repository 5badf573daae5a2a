#include "engine/common/restart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "platform/system_power.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

TEST(RestartWindowsTest, UnderATestRootTheRequestIsOnlyRecorded) {
    TestMachineRoot root;
    auto capture = platform::LogSink::CaptureForTesting();
    bool rebooted = false;
    platform::ScopedRebootRunner runner([&rebooted](const std::vector<std::string>&) {
        rebooted = true;
        return true;
    });
    RestartWindows();
    RestartWindows();
    EXPECT_FALSE(rebooted);
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(root.Root()), 2);
    EXPECT_NE(capture.Text().find("[RestartWindows] Restart recorded, not performed."), std::string::npos);
}

}  // namespace
