/*
 * Checks the progress state shared between a downloading thread and a window that polls it. Each
 * change adds a pending refresh, and the window takes them one by one together with a copy of the
 * state. The tests cover the count under concurrency and what a new start resets.
 */
#include "engine/download/download_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(DownloadProgressTest, EveryChangeRaisesExactlyOneRefreshWhileTheWindowReads) {
    constexpr int kItems = 20000;
    DownloadProgress progress;
    progress.Start();
    std::atomic<bool> writing{true};
    int refreshes = 0;
    std::thread window([&] {
        DownloadProgressState state;
        while (writing.load()) {
            refreshes += progress.TakeRefresh(state) ? 1 : 0;
        }
        // Changes made after the last poll are still pending when writing ends; without this drain
        // the count would fall short.
        while (progress.TakeRefresh(state)) {
            ++refreshes;
        }
    });
    for (int i = 0; i < kItems; ++i) {
        progress.BeginItem("item " + std::to_string(i));
        progress.FinishItem();
    }
    writing.store(false);
    window.join();

    // Beginning and finishing an item are one change each. The plain int can be read here because
    // the thread has been joined.
    EXPECT_EQ(refreshes, 2 * kItems);
    const DownloadProgressState state = progress.State();
    EXPECT_EQ(state.doneCount, kItems);
    EXPECT_EQ(state.changeCount, 0);
    EXPECT_EQ(state.statusText, "item " + std::to_string(kItems - 1));
}

TEST(DownloadProgressTest, StartClearsTheResultsOfTheLastRun) {
    DownloadProgress progress;
    progress.SetTotalCount(3);
    progress.RequestCancel();
    progress.SetFailed();
    progress.SetCancelled();
    progress.BeginItem("a");
    progress.FinishItem();

    progress.Start();

    const DownloadProgressState state = progress.State();
    EXPECT_EQ(state.cancelRequested, 0);
    EXPECT_EQ(state.cancelled, 0);
    EXPECT_EQ(state.failed, 0);
    EXPECT_EQ(state.changeCount, 0);
    EXPECT_EQ(state.doneCount, 0);
    // The total is the one value that outlives the start, so it may be set beforehand.
    EXPECT_EQ(state.totalCount, 3);
}

}  // namespace
