/*
 * Exercises the restart prompt and the restart page: layout and texts, which input may trigger a
 * restart, the page's status lines and its drawing. Every test but one hands the widget a
 * restarter from RecordingRestarter, and two of them check its call count; the remaining test
 * passes none and reads the request recorded under the test machine root. The prompt closes when
 * one of its buttons is used, while the page stays. The status lines are checked twice, once
 * without stored settings and once after writing them and calling RefreshStatusLines.
 */
#include "client/dialogs/reset_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "client/dialogs/reset_page.h"
#include "engine/settings/product_settings.h"
#include "platform/system_power.h"
#include "tests/client/dialogs/dialog_test_helpers.h"
#include "ui/skin/skin.h"

namespace {

using client::CResetDlg;
using client::ResetCHDlg;
using dialog_test::DialogTest;
using dialog_test::RecordingRestarter;

void Click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
}

using RestartTest = DialogTest;

TEST_F(RestartTest, ThePromptIsTopmostWithoutMenuAndItsButtonsAreTabled) {
    CResetDlg dialog(texts(), RecordingRestarter().restarter());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(dialog.size(), QSize(494, 220));
    EXPECT_EQ(dialog.restartButton().geometry(), QRect(222, 178, 116, 25));
    EXPECT_EQ(dialog.laterButton().geometry(), QRect(355, 178, 116, 25));
    EXPECT_EQ(dialog.restartButton().text(), Text(u"STR_UPDATE_MSG45"));
    EXPECT_EQ(dialog.laterButton().text(), Text(u"STR_UPDATE_MSG46"));
    EXPECT_EQ(dialog.heading().text(), Text(u"STR_UPDATE_MSG39"));
    EXPECT_EQ(dialog.message().text(), Text(u"STR_UPDATE_MSG48"));
    EXPECT_EQ(dialog.message().geometry(), QRect(20, 50, 460, 80));
}

TEST_F(RestartTest, OnlyThePromptsRestartButtonRestartsAndOnlyOnce) {
    // One way of using the prompt and its outcome. act is a plain function pointer, so the lambdas
    // in the table must not capture anything. Rows that stay open expect result 0, the value of a
    // dialog nothing has ended.
    struct Case {
        const char* label;
        void (*act)(CResetDlg&);
        int restarts;
        bool stays_open;
        int result;
    };
    const Case cases[] = {
        {"restart now", [](CResetDlg& d) { Click(d.restartButton()); }, 1, false, client::kIdOk},
        {"later", [](CResetDlg& d) { Click(d.laterButton()); }, 0, false, client::kIdCancel},
        {"Enter, keypad Enter and Escape on the dialog",
         [](CResetDlg& d) {
             // A plain QDialog clicks its default button on Enter and rejects on Escape, so the
             // prompt has to override both for this row to hold.
             for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                 QTest::keyClick(&d, key);
             }
         },
         0, true, 0},
        {"Enter, keypad Enter and Escape on the restart button",
         [](CResetDlg& d) {
             // Focus on the restart button is the hardest case: an Enter aimed at it must still
             // not restart.
             d.restartButton().setFocus();
             for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                 QTest::keyClick(&d.restartButton(), key);
             }
         },
         0, true, 0},
        {"Space on the button focused at opening",
         [](CResetDlg& d) {
             QWidget* focused = d.focusWidget();
             // Space presses the focused button. The later button has the focus at opening, so a
             // key struck by accident puts the restart off instead of starting it.
             ASSERT_EQ(focused, &d.laterButton());
             QTest::keyClick(focused, Qt::Key_Space);
         },
         0, false, client::kIdCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingRestarter restarter;
        CResetDlg dialog(texts(), restarter.restarter());
        // open() shows the dialog and returns at once, unlike exec(), so the test can go on and
        // act on it.
        dialog.open();
        c.act(dialog);
        EXPECT_EQ(restarter.calls, c.restarts);
        EXPECT_EQ(dialog.isVisible(), c.stays_open);
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST_F(RestartTest, WithoutARestarterThePromptRestartsThroughTheEngineWhichOnlyRecordsHere) {
    const platform::MachineRoot& root = platform::CurrentMachineRoot();
    // Must hold before the click below. That click goes through the engine's real restart path,
    // and the ASSERT leaves the test if the root is not a test root.
    ASSERT_TRUE(root.IsTestRoot());
    CResetDlg dialog(texts());
    dialog.open();
    Click(dialog.restartButton());
    EXPECT_EQ(dialog.result(), client::kIdOk);
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(root), 1);
}

TEST_F(RestartTest, ThePageRestartsFromItsButtonOnlyAndStays) {
    QWidget window;
    RecordingRestarter restarter;
    ResetCHDlg page(texts(), restarter.restarter(), &window);
    page.setGeometry(162, 92, 537, 417);
    // A child counts as visible only while its parent window is shown, so the isVisible() checks
    // at the end depend on this call.
    window.show();
    EXPECT_EQ(page.restartButton().geometry(), QRect(301, 289, 216, 25));
    EXPECT_EQ(page.restartButton().text(), Text(u"STR_UPDATE_MSG45"));
    page.restartButton().setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&page.restartButton(), key);
        // The keys go to the page as well as to its focused button, so neither may turn them into
        // a restart.
        QTest::keyClick(&page, key);
    }
    EXPECT_EQ(restarter.calls, 0);
    Click(page.restartButton());
    EXPECT_EQ(restarter.calls, 1);
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(page.restartButton().isVisible());
}

TEST_F(RestartTest, ThePageStatusLinesFallBackAndFollowTheSettingsWhenRefreshed) {
    QWidget window;
    ResetCHDlg page(texts(), RecordingRestarter().restarter(), &window);
    // The text shown in place of a time that is not stored.
    const QString never = Text(u"STR_UPDATE_MSG49");
    EXPECT_EQ(page.statusLine(0).text(), Text(u"STR_UPDATE_MSG08") + " " + never);
    EXPECT_EQ(page.statusLine(1).text(), Text(u"STR_UPDATE_MSG09") + " " + never);
    EXPECT_EQ(page.statusLine(2).text(), Text(u"STR_UPDATE_MSG10") + "  ");  // the value is absent: one blank
    EXPECT_EQ(page.statusLine(2).geometry().topLeft(), QPoint(35, 372));
    EXPECT_GE(page.statusLine(2).geometry().height(), 34);

    // The two times are set apart to show which line reads which: the first line follows the
    // inquiry time, the second the update time. A stored 0 counts as no time, so the second line
    // keeps its fallback.
    ASSERT_EQ(WriteProductDword(kLastUpdateValue, 0), 1);
    ASSERT_EQ(WriteProductDword(kLastInquiryValue, 1700000000), 1);
    ASSERT_EQ(WriteLiveOption(kLiveOptionNever), 1);
    page.RefreshStatusLines();
    EXPECT_NE(page.statusLine(0).text(), Text(u"STR_UPDATE_MSG08") + " " + never);
    // 1700000000 seconds fall on the 14th in UTC but on the 15th in zones far enough east. The
    // check stops after the first digit of the day and so holds for both.
    EXPECT_TRUE(page.statusLine(0).text().contains(QStringLiteral("2023-11-1")))
        << page.statusLine(0).text().toStdString();
    EXPECT_EQ(page.statusLine(1).text(), Text(u"STR_UPDATE_MSG09") + " " + never);
    EXPECT_EQ(page.statusLine(2).text(), Text(u"STR_UPDATE_MSG10") + " " + Text(u"STR_UPDATE_MSG29"));

    page.SetMessage(Text(u"STR_UPDATE_MSG48"));
    EXPECT_EQ(page.message().text(), Text(u"STR_UPDATE_MSG48"));
}

TEST_F(RestartTest, ThePageDrawsTheSeparatorAndABulletBeforeEachStatusLine) {
    ResetCHDlg page(texts(), RecordingRestarter().restarter());
    page.resize(537, 417);
    // grab() also paints a widget that was never shown, so this page needs neither a parent nor
    // show().
    const QImage shot = page.grab().toImage();
    const QImage separator = LoadSkinBitmap(193).toImage();
    const QImage bullet = LoadSkinBitmap(194).toImage();
    // The separator starts at (18, 330); the probe sits 250 pixels along it, and the same offset
    // is read from the bitmap.
    EXPECT_EQ(shot.pixelColor(18 + 250, 330), separator.pixelColor(250, 0));
    // One bullet per status line, 18 pixels apart and starting at x = 19. Each probe is taken at
    // (3, 4) inside the bullet.
    for (const int y : {340, 358, 376}) {
        EXPECT_EQ(shot.pixelColor(19 + 3, y + 4), bullet.pixelColor(3, 4)) << y;
    }
    // A point with nothing drawn on it shows the page's white background.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
}

}  // namespace
