/*
 * Checks how InstallProgress hands status texts from the installing thread to a window that polls
 * for them. Until MarkRunnerStarted is called, each poll returns the current text; afterwards a
 * poll returns a text only if one was posted since the last poll. Posts do not queue up, so a
 * newer text replaces one not yet shown.
 */
#include "engine/install/install_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(InstallProgressTest, WindowShowsReadyUntilTheRunnerStartsThenOnlyNewNames) {
    InstallProgress progress;
    progress.SetStatusText("Ready...");
    // Before any runner: every tick shows the text.
    EXPECT_EQ(progress.TakeStatusForDisplay(), "Ready...");
    EXPECT_EQ(progress.TakeStatusForDisplay(), "Ready...");

    progress.MarkRunnerStarted();
    EXPECT_EQ(progress.TakeStatusForDisplay(), std::nullopt);
    progress.PostStatus("Item A");
    EXPECT_EQ(progress.TakeStatusForDisplay(), "Item A");
    EXPECT_EQ(progress.TakeStatusForDisplay(), std::nullopt);
    progress.PostStatus("Item B");
    // Item B is overwritten before a poll sees it, so only Item C comes out.
    progress.PostStatus("Item C");
    EXPECT_EQ(progress.TakeStatusForDisplay(), "Item C");
}

TEST(InstallProgressTest, NoPostedNameIsSwallowedByTheWindow) {
    InstallProgress progress;
    progress.MarkRunnerStarted();
    constexpr int kPosts = 2000;
    std::string last_shown;
    std::thread runner([&] {
        for (int i = 1; i <= kPosts; ++i) {
            progress.PostStatus(std::to_string(i));
        }
    });
    // Intermediate numbers may be skipped, but the last may not: if a poll cleared the mark of a
    // post it had not read, this loop would never end.
    while (last_shown != std::to_string(kPosts)) {
        if (std::optional<std::string> shown = progress.TakeStatusForDisplay()) {
            ASSERT_FALSE(shown->empty());
            last_shown = *shown;
        }
    }
    runner.join();
    // Every raise is either shown or still pending; the last name always reaches the window.
    EXPECT_EQ(last_shown, std::to_string(kPosts));
}

}  // namespace
