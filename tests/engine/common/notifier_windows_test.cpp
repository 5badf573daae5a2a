/*
 * Checks which windows get a quit request when the notifier windows are closed, using windows
 * registered in a temporary machine root. Each fake window bumps a counter from its quit callback,
 * so the tests read the effect of a close from the counters alone.
 */
#include "engine/common/notifier_windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/common/test_machine_root.h"

namespace {

TEST(CloseNotifierWindowTest, OnlyWindowsTitledExactlyTAVNotifierAreClosed) {
    TestMachineRoot root;
    const platform::WindowDirectory directory(root.Root());
    const std::vector<std::string> titles = {"TAVNotifier", "TAVNotifier", "TAVNotifier ", "TAVNotifier2",
                                             "tavnotifier", "TAVNOTIFIER", "TAVNotifie",   "TavClientApp"};
    std::map<std::string, std::atomic<int>> quits;
    std::vector<std::unique_ptr<platform::WindowDirectory::Window>> windows;
    for (const std::string& title : titles) {
        quits[title];
        auto& counter = quits[title];
        // Map nodes do not move, so the captured counter reference stays valid while later titles
        // are added. The two equal titles share one counter, hence the expected 2 below.
        windows.push_back(directory.CreateWindow(title, [&counter] { ++counter; }));
        ASSERT_TRUE(windows.back()) << title;
    }

    CloseNotifierWindows();

    for (const auto& [title, count] : quits) {
        EXPECT_EQ(count.load(), title == "TAVNotifier" ? 2 : 0) << "'" << title << "'";
    }
}

TEST(CloseNotifierWindowTest, CallbackGoesOnForEveryWindow) {
    TestMachineRoot root;
    const platform::WindowDirectory directory(root.Root());
    std::atomic<int> quits{0};
    auto notifier = directory.CreateWindow("TAVNotifier", [&] { ++quits; });
    auto other = directory.CreateWindow("TAVBackGround", [&] { ++quits; });
    ASSERT_TRUE(notifier && other);
    for (const auto& window : directory.EnumWindows()) {
        // The result is 1 for the window that is left alone as well; only the counter tells the
        // two apart.
        EXPECT_EQ(CloseNotifierWindow(directory, window), 1) << window.title;
    }
    EXPECT_EQ(quits.load(), 1);
}

}  // namespace
