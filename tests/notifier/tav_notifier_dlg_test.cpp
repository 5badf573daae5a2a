// The notifier's window on the offscreen platform, in a temporary machine root.

#include "notifier/tav_notifier_dlg.h"

#include <gtest/gtest.h>

#include <atomic>

#include "agent/notifier_control.h"
#include "engine/common/notify_kind.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/notifier/notifier_fakes_helpers.h"
#include "tests/ui/offscreen_app.h"

namespace {

// A second window with the notifier's title plays the older notifier, and it has to exist before
// the dialog shows its notification.
TEST(TAVNotifierDlgTest, OwnsItsTitleIsNeverShownAndSparesItsOwnWindowWhenItClosesTheOlderOnes) {
    OffscreenApp();
    TestMachineRoot root;
    const platform::WindowDirectory directory(root.Root());
    std::atomic<int> older_quits{0};
    // The handler only counts and leaves its window open, which is why two windows are still
    // expected after the quit.
    auto older = directory.CreateWindow("TAVNotifier", [&older_quits] { ++older_quits; });
    const auto texts = KeyTexts();
    int restarts = 0;
    CTAVNotifierDlg dialog(*texts, [&restarts] { ++restarts; });
    ASSERT_TRUE(dialog.OwnsTitle());
    EXPECT_EQ(dialog.windowTitle(), "TAVNotifier");
    EXPECT_EQ(NotifierWindows(directory).size(), 2u);

    // Even an explicit show must leave the window hidden; it exists for its title.
    dialog.show();
    EXPECT_FALSE(dialog.isVisible());

    dialog.ShowNotification({kNotifyNewUpdate, 30});
    // Exactly one quit reaches the older window, and the dialog does not close itself along with
    // it.
    EXPECT_EQ(older_quits, 1);
    EXPECT_EQ(NotifierWindows(directory).size(), 2u);
    EXPECT_EQ(restarts, 0);
}

}  // namespace
