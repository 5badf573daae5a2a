#include "agent/hidden_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/log_sink.h"

namespace {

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

}  // namespace
