// The progress dialogs' windows driven with a worker the test holds: what cannot close them, the stop
// button, the drawn bar, the worker's message box, and pictures of both in English and Korean.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <memory>
#include <thread>

#include "client/dialogs/download_dialog.h"
#include "client/dialogs/install_dialog.h"
#include "client/dialogs/progress_bar.h"
#include "tests/client/dialogs/progress_test_helpers.h"
#include "tests/ui/offscreen_app.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/fonts/ui_fonts.h"

namespace client {
namespace {

using progress_test::FakeWorker;
using progress_test::Gate;
using progress_test::WaitUntil;

// The fixture holds the text table as a member, so it outlives the dialogs that the test bodies
// build from *texts_. Each test body declares progress, gate and flags before the worker, and the
// worker before the dialog. Destruction runs in reverse: the dialog goes first, then ~FakeWorker
// joins the thread, and after that the objects its lambda captured by reference go. Moving a
// captured object below the worker would let the thread touch a dead object.
class ProgressDialogWidgetTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Qt widgets need a QApplication, so the
    // application call stands before everything that touches fonts or windows.
    static void SetUpTestSuite() {
        OffscreenApp();
        InstallUiFontSubstitutions();
    }
    void SetUp() override { texts_ = progress_test::ShippedTexts("ENGLISH"); }

    // Escape, both Enter keys, a close request and reject() on a running dialog: it stays open.
    static void ExpectNothingCloses(ProgressDialog& dialog, QWidget* focus) {
        // Keys go both to the dialog and to the widget given as focus, because a focused button
        // can take Enter itself before the dialog's own key handling sees it. A caller may pass
        // the dialog twice when it has no button to try.
        for (QWidget* target : {static_cast<QWidget*>(&dialog), focus}) {
            for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter with
                // KeypadModifier, so the modifier makes the event look like a real keypad press.
                const Qt::KeyboardModifiers modifiers =
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
                QTest::keyClick(target, key, modifiers);
                QCoreApplication::processEvents();
                EXPECT_TRUE(dialog.isVisible()) << "key " << key;
            }
        }
        EXPECT_FALSE(dialog.close()) << "a close request is refused";
        // This asks through the native window, the way a window manager does, while close() above
        // goes straight to the widget. windowHandle() is null until the native window exists, so
        // the dialog must have been shown before this helper is called.
        dialog.windowHandle()->close();
        QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
        dialog.reject();
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        // QDialog's result is 0 before anything ends it, but a plain reject() leaves 0 as well.
        // The visibility check above is therefore what rules out a reject, and this one rules out
        // an end with another code.
        EXPECT_EQ(dialog.result(), 0) << "nothing ended it";
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint) << "no close box";
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    }

    std::unique_ptr<MessageContents> texts_;
};

TEST_F(ProgressDialogWidgetTest, DownloadDialogCannotBeClosedWhileItsWorkerRuns) {
    DownloadProgress progress;
    progress.SetTotalCount(2);
    Gate gate;
    // The body parks at the gate, so the run cannot end while the closing attempts are made. If an
    // ASSERT leaves the test early with the gate shut, Wait gives up after its 60000 ms bound and
    // the thread can still be joined.
    FakeWorker worker([&](const WorkerCalls&) {
        progress.Start();
        progress.BeginItem("First item");
        gate.Wait();
    });
    CDownloadDlg dialog(progress, worker, *texts_);
    EXPECT_EQ(dialog.size(), QSize(494, 220));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Norvane Patchwell"));
    dialog.show();
    // The count text appears once the worker thread has called BeginItem and the window has taken
    // that change over. Waiting for it proves that the worker is running before the closing
    // attempts begin.
    ASSERT_TRUE(WaitUntil([&] { return dialog.countLabel()->text() == QStringLiteral("( 0 / 2 )"); }));
    EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("First item"));
    ExpectNothingCloses(dialog, dialog.cancelButton());
    // With the gate open the body returns and FakeWorker::Run reports finished(), which ends the
    // dialog with kIdOk. The body set neither a cancel nor a failure, so both results stay 0.
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), kIdOk);
    EXPECT_EQ(dialog.cancelled(), 0);
    EXPECT_EQ(dialog.failed(), 0);
}

TEST_F(ProgressDialogWidgetTest, InstallDialogCannotBeClosedWhileItsWorkerRuns) {
    InstallProgress progress;
    Gate gate;
    // The results are set after the gate, just before the end is reported. The dialog must
    // therefore take them when the run ends; values read at the start would be 0 and 0.
    FakeWorker worker([&](const WorkerCalls&) {
        progress.MarkRunnerStarted();
        progress.PostStatus("Demo Utility");
        gate.Wait();
        progress.SetResults(1, 1);
    });
    CInstallDlg dialog(progress, worker, *texts_);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.statusLabel()->text() == QStringLiteral("Demo Utility"); }));
    ExpectNothingCloses(dialog, &dialog);
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), kIdOk);
    EXPECT_EQ(dialog.rebootRequired(), 1);
    EXPECT_EQ(dialog.resumeAfterReboot(), 1);
}

TEST_F(ProgressDialogWidgetTest, StopButtonGreysAtOnceAndTheDialogWaitsForTheWorker) {
    DownloadProgress progress;
    progress.SetTotalCount(1);
    // Written by the worker thread and read by the window thread, hence atomic.
    std::atomic<bool> saw_request{false};
    Gate gate;
    // The worker is held twice: first it polls until the stop request reaches it, then it waits at
    // the gate. The second hold gives the test a stretch in which the request has been seen but
    // the run has not ended. SetCancelled comes last, so the cancelled result stems from the
    // worker.
    FakeWorker worker([&](const WorkerCalls&) {
        progress.Start();
        progress.BeginItem("Slow item");
        while (!progress.CancelRequested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        saw_request = true;
        gate.Wait();
        progress.SetCancelled();
    });
    CDownloadDlg dialog(progress, worker, *texts_);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.countLabel()->text() == QStringLiteral("( 0 / 1 )"); }));
    CxSkinButton* button = dialog.cancelButton();
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(button->isEnabled());
    // Taken before the click, as the reference for the comparison with the greyed button below.
    const QImage before = dialog.grab().toImage();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Checked straight after the click with no WaitUntil between, so the button has to be disabled
    // by the click's own handling and not by a later refresh.
    EXPECT_FALSE(button->isEnabled()) << "greyed at once";
    EXPECT_FALSE(dialog.model().stopEnabled());
    ASSERT_TRUE(WaitUntil([&] { return saw_request.load(); }));
    // Gives a close that the click might have queued the chance to run before the visibility
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible()) << "the dialog waits for the worker";
    const QImage greyed = dialog.grab().toImage();
    // Both pictures are cut to the button's rectangle, so a change in the texts or the bar cannot
    // satisfy this check.
    EXPECT_NE(before.copy(button->geometry()), greyed.copy(button->geometry())) << "drawn greyed";
    progress_test::SavePicture(greyed, QStringLiteral("download-cancel-pressed"));
    // Qt does not press a disabled button, so this second click must change nothing; the run still
    // ends once, as cancelled.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), kIdOk);
    EXPECT_EQ(dialog.cancelled(), 1);
    EXPECT_EQ(dialog.failed(), 0);
}

TEST_F(ProgressDialogWidgetTest, DownloadFillIsDrawnAsWideAsTheFinishedItems) {
    DownloadProgress progress;
    // Seven does not divide the 450-pixel track, which makes the rounding visible: 450 div 7 is
    // 64, so four items give 256 and all seven 448. Multiplying first would give 257 and 450.
    progress.SetTotalCount(7);
    Gate gate;
    // The worker touches nothing and just keeps the dialog open; the test thread itself moves the
    // progress on.
    FakeWorker worker([&](const WorkerCalls&) { gate.Wait(); });
    CDownloadDlg dialog(progress, worker, *texts_);
    dialog.show();
    progress.Start();
    struct Point {
        int done;
        int width;
    };
    for (const Point point : {Point{0, 0}, Point{1, 64}, Point{4, 256}, Point{7, 448}}) {
        // Catches up from the previous point: no call for 0, one for 1, then three each for 4 and
        // 7.
        while (progress.State().doneCount < point.done) {
            progress.FinishItem();
        }
        // After the seventh item there is no next one to begin.
        if (point.done < 7) {
            progress.BeginItem("Item " + std::to_string(point.done + 1));
        }
        const QString count = QString::fromStdString(DownloadCountText(point.done, 7));
        // Each refresh takes one pending change but shows the latest counts, so the count text can
        // be right while a change is still waiting. Requiring changeCount to be 0 as well means
        // the picture is taken when no refresh is outstanding.
        ASSERT_TRUE(WaitUntil(
            [&] { return dialog.countLabel()->text() == count && progress.State().changeCount == 0; }));
        const QImage image = dialog.grab().toImage();
        // The caps share the fill's colour on the inner rows: the bar's coloured span is both caps
        // (2 pixels each) and the fill between them.
        for (int y = 87; y < 90; ++y) {
            // The bar starts at x = 23. For one finished item the left cap covers 23 and 24, the
            // fill 25 to 88 and the right cap 89 and 90, a run of 64 + 4 = 68. With nothing done
            // the two caps stand side by side and the run is 4.
            EXPECT_EQ(progress_test::FillRunFrom(image, 23, y), point.width + 4)
                << point.done << " row " << y;
            EXPECT_FALSE(progress_test::HasBitmapColour(image, 22, y, 180, 0, y - 86))
                << "left of the left cap";
        }
        EXPECT_TRUE(progress_test::HasBitmapColour(image, 23, 86, 181, 0, 0)) << "left cap's rounded corner";
        // 26 + width is the right cap's second column, x = 90 for a fill of 64.
        EXPECT_TRUE(progress_test::HasBitmapColour(image, 26 + point.width, 86, 182, 1, 0))
            << "right cap's rounded corner";
        // Two pixels past the right cap the track's own bitmap must show. Image pixel (28 + width,
        // 88) matching bitmap pixel (8 + width, 4) places the bitmap's corner at (20, 84).
        EXPECT_TRUE(progress_test::HasBitmapColour(image, 28 + point.width, 88, 179, 8 + point.width, 4))
            << "the track right of the bar";
        progress_test::SavePicture(image, QStringLiteral("download-%1-of-7").arg(point.done));
    }
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
}

TEST_F(ProgressDialogWidgetTest, InstallBlockIsDrawnWhereTheModelHasIt) {
    InstallProgress progress;
    Gate gate;
    FakeWorker worker([&](const WorkerCalls&) { gate.Wait(); });
    CInstallDlg dialog(progress, worker, *texts_);
    dialog.show();
    // The block moves 10 pixels a tick between 0 and 420, so it lands exactly on each of these
    // values. A position that slips by between two looks comes round again, as the block runs back
    // and forth.
    for (const int pos : {0, 200, 420}) {
        ASSERT_TRUE(WaitUntil([&] { return dialog.model().blockPos() == pos; })) << pos;
        // grab() paints at once without going back to the event loop, so the picture shows the
        // position just waited for.
        const QImage image = dialog.grab().toImage();
        // Both caps and the 30-pixel block: x from pos + 23 to pos + 56.
        EXPECT_EQ(progress_test::FillRunFrom(image, pos + 23, 88), kBlockWidth + 4) << pos;
        EXPECT_FALSE(progress_test::HasBitmapColour(image, pos + 22, 88, 180, 0, 2)) << pos;
        EXPECT_TRUE(progress_test::HasBitmapColour(image, pos + 23, 86, 181, 0, 0)) << pos;
        EXPECT_TRUE(progress_test::HasBitmapColour(image, pos + 56, 86, 182, 1, 0)) << pos;
        progress_test::SavePicture(image, QStringLiteral("install-block-%1").arg(pos));
    }
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
}

TEST_F(ProgressDialogWidgetTest, SetupErrorIsShownOnTheWindowThreadWhileTheWorkerWaits) {
    InstallProgress progress;
    std::atomic<bool> answered{false};
    FakeWorker worker([&](const WorkerCalls& calls) {
        // Called on the worker thread. It must block until the box is answered, otherwise answered
        // would already be true while the box is up.
        calls.show_message("Setup Error!");
        answered = true;
    });
    CInstallDlg dialog(progress, worker, *texts_);
    bool box_seen = false;
    bool box_on_window_thread = false;
    bool worker_waited = false;
    // exec() below does not return until the dialog ends, so the test can act on the box only from
    // a timer that fires inside the running event loops.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || box_seen) {
                continue;
            }
            // Set before the click, so a further timeout cannot answer a box a second time.
            box_seen = true;
            EXPECT_EQ(box->text(), QStringLiteral("Setup Error!"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Norvane Patchwell"));
            // A QObject belongs to the thread that created it, so this shows that the box was not
            // built on the worker thread.
            box_on_window_thread = box->thread() == QApplication::instance()->thread();
            // Read before Ok is clicked; after the click the worker may go on and set the flag.
            worker_waited = !answered.load();
            EXPECT_TRUE(dialog.isVisible());
            progress_test::SavePicture(box->grab().toImage(), QStringLiteral("install-setup-error"));
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start();
    const int result = dialog.exec();
    EXPECT_EQ(result, kIdOk);
    EXPECT_TRUE(box_seen);
    EXPECT_TRUE(box_on_window_thread);
    EXPECT_TRUE(worker_waited) << "the worker waits until the box is answered";
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(dialog.rebootRequired(), 0);
}

TEST_F(ProgressDialogWidgetTest, AWorkerThatCannotStartEndsTheDialogAtOnceOnTheFailedPath) {
    {
        DownloadProgress progress;
        progress.SetTotalCount(3);
        // With false as its last argument Start() refuses and creates no thread, so the empty body
        // never runs and finished() is never reported. exec() must return all the same.
        FakeWorker worker([](const WorkerCalls&) {}, false);
        CDownloadDlg dialog(progress, worker, *texts_);
        EXPECT_EQ(dialog.exec(), kIdOk);
        EXPECT_EQ(dialog.cancelled(), 0);
        EXPECT_EQ(dialog.failed(), 1);
    }
    {
        InstallProgress progress;
        progress.SetResults(1, 1);  // left by an earlier run
        FakeWorker worker([](const WorkerCalls&) {}, false);
        CInstallDlg dialog(progress, worker, *texts_);
        EXPECT_EQ(dialog.exec(), kIdOk);
        EXPECT_EQ(dialog.rebootRequired(), 0);
        EXPECT_EQ(dialog.resumeAfterReboot(), 0);
    }
}

TEST_F(ProgressDialogWidgetTest, ADialogDestroyedWhileItsWorkerRunsLetsTheWorkerEnd) {
    {
        DownloadProgress progress;
        progress.SetTotalCount(1);
        std::atomic<bool> running{false};
        FakeWorker worker([&](const WorkerCalls&) {
            progress.Start();
            running = true;
            // Nothing but a stop request ends this loop. If destroying the dialog did not ask for
            // one, the join in ~FakeWorker would wait forever.
            while (!progress.CancelRequested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        {
            // The inner scope destroys the dialog while the worker and the progress are still
            // alive.
            CDownloadDlg dialog(progress, worker, *texts_);
            dialog.show();
            ASSERT_TRUE(WaitUntil([&] { return running.load(); }));
        }
        EXPECT_TRUE(progress.CancelRequested()) << "the download is asked to stop";
    }
    {
        InstallProgress progress;
        std::atomic<bool> asking{false};
        std::atomic<bool> returned{false};
        FakeWorker worker([&](const WorkerCalls& calls) {
            asking = true;
            calls.show_message("Setup Error!");
            returned = true;
        });
        {
            CInstallDlg dialog(progress, worker, *texts_);
            dialog.show();
            // A plain sleep and not WaitUntil: no window events run here, so the box cannot be
            // shown and answered. The flag is set just before show_message, so the destructor may
            // start before or during that call, and the call has to return in both cases.
            while (!asking.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // Read right after the scope with no waiting, so the dialog's destructor must both release
        // the worker and wait until its body has passed the call.
        EXPECT_TRUE(returned.load()) << "a worker waiting for its box is let go";
    }
}

TEST_F(ProgressDialogWidgetTest, PicturesOfBothDialogsInEnglishAndKorean) {
    for (const char* language : {"ENGLISH", "KOREAN"}) {
        const auto texts = progress_test::ShippedTexts(language);
        const QString suffix = QString::fromLatin1(language).toLower();
        {
            DownloadProgress progress;
            progress.SetTotalCount(3);
            Gate gate;
            FakeWorker worker([&](const WorkerCalls&) { gate.Wait(); });
            CDownloadDlg dialog(progress, worker, *texts);
            dialog.show();
            progress_test::SavePicture(dialog.grab().toImage(), "download-start-" + suffix);
            progress.Start();
            progress.FinishItem();
            progress.BeginItem(std::string(language) == "KOREAN" ? "데모 유틸리티 업데이트"
                                                                 : "Demo Utility Update");
            // FinishItem and BeginItem left two changes; the picture waits until both have been
            // taken.
            ASSERT_TRUE(WaitUntil([&] { return progress.State().changeCount == 0; }));
            progress_test::SavePicture(dialog.grab().toImage(), "download-1-of-3-" + suffix);
            gate.Open();
            ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
        }
        {
            InstallProgress progress;
            Gate gate;
            FakeWorker worker([&](const WorkerCalls&) { gate.Wait(); });
            CInstallDlg dialog(progress, worker, *texts);
            dialog.show();
            progress_test::SavePicture(dialog.grab().toImage(), "install-start-" + suffix);
            progress.MarkRunnerStarted();
            progress.PostStatus(std::string(language) == "KOREAN" ? "데모 유틸리티 업데이트"
                                                                  : "Demo Utility Update");
            // Nothing compares pixels here, so any position from 150 on will do. It takes 15 ticks
            // to get there, and the posted name is taken over at the first tick after it was
            // posted.
            ASSERT_TRUE(WaitUntil([&] { return dialog.model().blockPos() >= 150; }));
            progress_test::SavePicture(dialog.grab().toImage(), "install-running-" + suffix);
            gate.Open();
            ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
        }
    }
}

}  // namespace
}  // namespace client
