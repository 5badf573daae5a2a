/*
 * Checks that two restart requests under a test root are both counted and logged as recorded, so
 * running the test does not restart the machine.
 */
#include "engine/common/restart.h"

#include <gtest/gtest.h>

#include "platform/log_sink.h"
#include "platform/system_power.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

TEST(RestartWindowsTest, UnderATestRootTheRequestIsOnlyRecorded) {
    TestMachineRoot root;
    auto capture = platform::LogSink::CaptureForTesting();
    RestartWindows();
    RestartWindows();
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(root.Root()), 2);
    EXPECT_NE(capture.Text().find("[RestartWindows] Restart recorded, not performed."), std::string::npos);
}

}  // namespace
