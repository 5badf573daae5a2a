// The progress dialogs' behaviour without widgets: texts, the bar's fill, the moving block, the stop
// button, the results and what a page does after the download.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/pages/after_download.h"
#include "client/dialogs/download_dialog_model.h"
#include "client/dialogs/install_dialog_model.h"
#include "client/dialogs/install_dialog_worker.h"
#include "client/dialogs/progress_bar.h"
#include "client/dialogs/skin_dialog.h"

namespace client {
namespace {

// One row of the fill table; width is the fill in pixels between the caps, without the caps
// themselves.
struct FillCase {
    int done;
    int total;
    int width;
};

TEST(DownloadFillWidthTest, DividesFirstAndStaysInsideTheTrack) {
    // The expected width is (450 div total) * done, held between 0 and 450. Nine of seven gives 9
    // * 64 = 576 and so 450, not the 448 that limiting the count to seven would give. A zero total
    // must be caught before the division, and in the last row 450 * 2147483647 does not fit an
    // int, so the limit has to apply before such a product is formed.
    const std::vector<FillCase> cases = {
        {0, 1, 0},     // one item downloading: the caps side by side
        {1, 7, 64},    // 450 div 7 = 64 per item
        {6, 7, 384},   //
        {7, 7, 448},   // all seven: not 450
        {3, 3, 450},   // 3 divides 450
        {1, 2, 225},   //
        {0, 0, 0},     // no total: no fill
        {5, 0, 0},     //
        {3, -2, 0},    // a negative total: no fill
        {-1, 3, 0},    // a negative count: no fill
        {9, 7, 450},   // more done than total: never past the track
        {1, 1000, 0},  // more items than pixels: 450 div 1000 = 0
        {2147483647, 1, 450},
    };
    for (const FillCase& c : cases) {
        EXPECT_EQ(DownloadFillWidth(c.done, c.total), c.width) << c.done << " of " << c.total;
    }
}

TEST(DownloadDialogModelTest, ShowsEachChangeOnceAndTheCountsAtThatMoment) {
    DownloadProgress progress;
    progress.SetTotalCount(2);
    progress.Start();
    // Built after Start() and before any item, so the model begins with its own default text and
    // an empty count.
    DownloadDialogModel model(progress);
    EXPECT_EQ(model.statusText(), "Downloading...");
    EXPECT_EQ(model.countText(), "");
    EXPECT_EQ(model.fillWidth(), 0);
    // Start() and SetTotalCount() leave no change pending; BeginItem and FinishItem each add one.
    EXPECT_FALSE(model.Tick()) << "no change, no refresh";

    progress.BeginItem("First item");
    EXPECT_TRUE(model.Tick());
    EXPECT_EQ(model.countText(), "( 0 / 2 )");
    EXPECT_EQ(model.statusText(), "First item");
    EXPECT_EQ(model.fillWidth(), 0);
    EXPECT_FALSE(model.Tick());

    // Two changes are pending before the next Tick. That Tick already shows the state after both,
    // one item done and the second name; the other Tick uses up the remaining change without
    // altering the texts.
    progress.FinishItem();
    progress.BeginItem("Second item");
    EXPECT_TRUE(model.Tick());
    EXPECT_EQ(model.countText(), "( 1 / 2 )");
    EXPECT_EQ(model.statusText(), "Second item");
    // 450 div 2 = 225 for the one finished item.
    EXPECT_EQ(model.fillWidth(), 225);
    EXPECT_TRUE(model.Tick()) << "two changes are two refreshes";
    EXPECT_FALSE(model.Tick());

    progress.FinishItem();
    EXPECT_TRUE(model.Tick());
    EXPECT_EQ(model.countText(), "( 2 / 2 )");
    EXPECT_EQ(model.fillWidth(), 450);
}

TEST(DownloadDialogModelTest, StopGreysTheButtonAndAsksTheWorkerOnce) {
    DownloadProgress progress;
    DownloadDialogModel model(progress);
    EXPECT_TRUE(model.stopEnabled());
    EXPECT_FALSE(progress.CancelRequested());
    model.RequestStop();
    EXPECT_FALSE(model.stopEnabled());
    EXPECT_TRUE(progress.CancelRequested());
    // A second request is harmless: the button stays disabled and cannot be switched back by
    // asking again.
    model.RequestStop();
    EXPECT_FALSE(model.stopEnabled());
}

// The worker sets bare flags and the model hands them back as 0 or 1, the form
// NextStepAfterDownload takes.
TEST(DownloadDialogModelTest, HandsBackTheWorkersResults) {
    struct Case {
        const char* name;
        bool cancel;
        bool fail;
        int cancelled;
        int failed;
    };
    const std::vector<Case> cases = {
        {"a normal end", false, false, 0, 0},
        {"a cancelled run", true, false, 1, 0},
        {"a failed run", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        DownloadProgress progress;
        progress.Start();
        // The model is built before the flags are set, so Finish() must read them from the shared
        // progress at that moment and not keep what it saw when built.
        DownloadDialogModel model(progress);
        if (c.cancel) {
            progress.SetCancelled();
        }
        if (c.fail) {
            progress.SetFailed();
        }
        model.Finish();
        EXPECT_TRUE(model.finished()) << c.name;
        EXPECT_EQ(model.cancelled(), c.cancelled) << c.name;
        EXPECT_EQ(model.failed(), c.failed) << c.name;
    }
}

TEST(DownloadDialogModelTest, AWorkerThatCannotStartFailsTheRun) {
    DownloadProgress progress;
    DownloadDialogModel model(progress);
    // The path for a Start() that was refused: no worker will report results, so the model itself
    // records a failure. Failed is 1 and cancelled 0, which leads the page to the failure message
    // and not to the install.
    model.FinishWithoutWorker();
    EXPECT_TRUE(model.finished());
    EXPECT_EQ(model.cancelled(), 0);
    EXPECT_EQ(model.failed(), 1);
    // This leaves a change pending that would make a running model refresh, so the false from Tick
    // comes from the finished state.
    progress.BeginItem("late");
    EXPECT_FALSE(model.Tick()) << "an ended dialog takes no more refreshes";
}

TEST(InstallDialogModelTest, StartsWithReadyAndTheBlockAtTheLeftEnd) {
    InstallProgress progress;
    // The progress object outlives a single dialog, so it may still hold an earlier run's text and
    // position. Building the model must write both back in the shared object as well as show the
    // reset values itself.
    progress.SetStatusText("left by an earlier run");
    progress.SetBlockPos(200);
    InstallDialogModel model(progress);
    EXPECT_EQ(progress.StatusText(), "Ready...");
    EXPECT_EQ(progress.BlockPos(), 0);
    EXPECT_EQ(model.statusText(), "Ready...");
    EXPECT_EQ(model.blockPos(), 0);
}

TEST(InstallDialogModelTest, BlockRunsToEitherEndAndTurns) {
    InstallProgress progress;
    InstallDialogModel model(progress);
    std::vector<int> positions;
    // 90 ticks cover one whole round trip, 42 to the right and 42 back, and the first steps of the
    // next. positions[i] is the place after tick i + 1, so index 41 holds 42 * 10 = 420.
    for (int tick = 0; tick < 90; ++tick) {
        model.Tick();
        positions.push_back(model.blockPos());
        ASSERT_GE(positions.back(), 0);
        ASSERT_LE(positions.back(), kBlockPosMax);
    }
    EXPECT_EQ(positions[0], 10);
    EXPECT_EQ(positions[40], 410);
    EXPECT_EQ(positions[41], 420) << "the right end after 42 ticks";
    EXPECT_EQ(positions[42], 410) << "turns after the right end";
    EXPECT_EQ(positions[82], 10);
    EXPECT_EQ(positions[83], 0) << "back at the left end after 84 ticks";
    EXPECT_EQ(positions[84], 10) << "turns after the left end";
}

TEST(InstallDialogModelTest, ABlockPutOutsideTheTrackIsDrawnInside) {
    InstallProgress progress;
    InstallDialogModel model(progress);
    progress.SetBlockPos(425);
    // Only the value read is limited; the stored one stays 425. The next tick turns the block and
    // steps back from there, 425 - 10 = 415. Had the stored value been cut to 420, the result
    // would be 410.
    EXPECT_EQ(model.blockPos(), kBlockPosMax);
    model.Tick();
    EXPECT_EQ(model.blockPos(), 415);
    progress.SetBlockPos(-7);
    EXPECT_EQ(model.blockPos(), 0);
}

TEST(InstallDialogModelTest, RepaintsTheWholeWindowOnlyForANewName) {
    InstallProgress progress;
    InstallDialogModel model(progress);
    // Before any runner of this program has started, each tick shows the shared line.
    EXPECT_EQ(model.Tick(), InstallDialogModel::Repaint::kWholeWindow);
    EXPECT_EQ(model.statusText(), "Ready...");

    // From here on a tick repaints the text just for a newly posted name, so with none posted the
    // strip is enough.
    progress.MarkRunnerStarted();
    EXPECT_EQ(model.Tick(), InstallDialogModel::Repaint::kBarStrip);
    progress.PostStatus("Demo Utility");
    EXPECT_EQ(model.Tick(), InstallDialogModel::Repaint::kWholeWindow);
    EXPECT_EQ(model.statusText(), "Demo Utility");
    // The posted name was used up by the tick before; the text stays but is not painted again.
    EXPECT_EQ(model.Tick(), InstallDialogModel::Repaint::kBarStrip);
    EXPECT_EQ(model.statusText(), "Demo Utility");
}

TEST(InstallDialogModelTest, ALaterRunShowsReadyUntilItsFirstItem) {
    InstallProgress progress;
    progress.MarkRunnerStarted();  // an earlier run of this program
    InstallDialogModel model(progress);
    // The started mark lives in the shared progress and carries over to a later run. So the first
    // tick here repaints the strip alone, unlike in a first run, and "Ready..." comes from
    // building the model.
    EXPECT_EQ(model.Tick(), InstallDialogModel::Repaint::kBarStrip);
    EXPECT_EQ(model.statusText(), "Ready...");
}

TEST(InstallDialogModelTest, HandsBackTheWorkersResults) {
    struct Case {
        int reboot;
        int resume;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{1, 1}}) {
        InstallProgress progress;
        InstallDialogModel model(progress);
        // Set after the model was built, so Finish() has to fetch the values at the end of the
        // run.
        progress.SetResults(c.reboot, c.resume);
        model.Finish();
        EXPECT_EQ(model.rebootRequired(), c.reboot);
        EXPECT_EQ(model.resumeAfterReboot(), c.resume);
    }
    InstallProgress progress;
    // Stale results from an earlier run. FinishWithoutWorker() must give zeros instead of reading
    // them, or a restart would be asked for although nothing was installed.
    progress.SetResults(1, 1);
    InstallDialogModel model(progress);
    model.FinishWithoutWorker();
    EXPECT_EQ(model.rebootRequired(), 0) << "a worker that never ran asks for no restart";
    EXPECT_EQ(model.resumeAfterReboot(), 0);
}

TEST(AfterDownloadTest, OnlyAnOkEndWithoutCancelOrFailureLeadsToTheInstall) {
    struct Case {
        int result;
        int cancelled;
        int failed;
        AfterDownload next;
    };
    // The dialog's result is looked at first: anything but kIdOk cancels the page, whatever the
    // two flags say. After kIdOk a cancel outranks a failure, so 1 and 1 lead back to the update
    // list and not to the failure message.
    const std::vector<Case> cases = {
        {kIdOk, 0, 0, AfterDownload::kInstall},
        {kIdOk, 1, 0, AfterDownload::kShowUpdateList},
        {kIdOk, 0, 1, AfterDownload::kShowDownloadFailed},
        {kIdOk, 1, 1, AfterDownload::kShowUpdateList},
        {kIdCancel, 0, 0, AfterDownload::kCancelPage},
        {0, 0, 0, AfterDownload::kCancelPage},
        {-1, 0, 0, AfterDownload::kCancelPage},
        {kIdCancel, 1, 1, AfterDownload::kCancelPage},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextStepAfterDownload(c.result, c.cancelled, c.failed), c.next)
            << c.result << " " << c.cancelled << " " << c.failed;
    }
}

TEST(InstallMessageRelayTest, HandsMessagesToTheRunningDialogOnly) {
    InstallMessageRelay relay;
    // Taken once, before any handler is set. The same function must find whichever handler is
    // current at the time of each call, so it can be given out early and kept across runs.
    const auto forward = relay.Forwarder();
    // With no handler the text is dropped and not kept: it does not turn up when a handler is set
    // later.
    forward("before any run");
    std::vector<std::string> shown;
    relay.SetHandler([&shown](std::string_view text) { shown.emplace_back(text); });
    forward("Setup Error!");
    // An empty handler detaches the dialog. The lambda holds shown by reference, so a handler must
    // be removed before what it refers to goes away.
    relay.SetHandler({});
    forward("after the run");
    EXPECT_EQ(shown, std::vector<std::string>{"Setup Error!"});
}

}  // namespace
}  // namespace client
