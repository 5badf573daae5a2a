/*
 * Checks the two ways the hidden window's loop ends and the lock that admits one holder at a time.
 * A session end sent from a second thread and a posted quit both make the loop return with the
 * EndSession flag set. The lock tests take their path from AgentLockFile, which lies in the Run
 * folder of the current test root.
 */
#include "agent/hidden_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/instance_lock.h"
#include "platform/log_sink.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

TEST(HiddenWindowTest, TheEndOfASessionQuitsTheLoopAndSetsTheFlag) {
    HiddenWindow window;
    EndSession flag;
    auto capture = platform::LogSink::CaptureForTesting();
    std::thread session_end([&window] { window.SendEndSession(); });
    window.WaitForEndSession(flag);
    session_end.join();
    EXPECT_TRUE(flag.IsSet());
    // Sent messages go to the window procedure; only the posted quit is traced.
    EXPECT_EQ(capture.Text(), "[WaitForEndSession] PeekMessage : 0x12");
}

TEST(HiddenWindowTest, APostedQuitEndsTheLoop) {
    HiddenWindow window;
    EndSession flag;
    // Posted before the loop starts, so the message has to wait in the queue until
    // WaitForEndSession fetches it.
    window.PostQuitMessage();
    window.WaitForEndSession(flag);
    EXPECT_TRUE(flag.IsSet());
}

TEST(InstanceLockTest, OneHolderAtATime) {
    TestMachineRoot root;
    const fs::path path = AgentLockFile();
    EXPECT_EQ(path.parent_path(), root.Root().Run());
    {
        InstanceLock first;
        ASSERT_EQ(first.Acquire(path), InstanceLock::Result::kAcquired);
        // A second lock object is refused even inside the same process.
        InstanceLock second;
        EXPECT_EQ(second.Acquire(path), InstanceLock::Result::kAlreadyRunning);
    }
    // The first holder was destroyed at the end of the block, which frees the lock.
    InstanceLock after;
    EXPECT_EQ(after.Acquire(path), InstanceLock::Result::kAcquired);
}

TEST(InstanceLockTest, NeverOpensTheLockThroughASymbolicLink) {
    TestMachineRoot root;
    // The link's target exists, so the refusal comes from the link and not from a missing file.
    const fs::path target = root.Base() / "elsewhere";
    std::ofstream(target) << "keep";
    fs::create_directories(root.Root().Run());
    fs::create_symlink(target, AgentLockFile());
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(AgentLockFile()), InstanceLock::Result::kUnavailable);
}

}  // namespace
