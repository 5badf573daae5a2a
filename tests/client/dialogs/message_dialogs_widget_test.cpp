#include "client/dialogs/message_dialogs.h"

#include <gtest/gtest.h>

#include <QTest>

#include "client/dialogs/item_info_dialog.h"
#include "tests/client/dialogs/dialog_test_helpers.h"
#include "ui/skin/skin.h"

namespace {

using client::CErrorDlg;
using client::CIconCheckDlg;
using client::CItemInfoDlg;
using dialog_test::DialogTest;
using dialog_test::PixelOf;

void Click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
}

using MessageDialogsTest = DialogTest;

TEST_F(MessageDialogsTest, TheNoticeShowsTheCallersTitleAndMessageAndItsButtonEndsWithOk) {
    CErrorDlg dialog(texts());
    EXPECT_TRUE(dialog.title().isEmpty());
    EXPECT_TRUE(dialog.message().isEmpty());
    dialog.SetTitle(Text(u"STR_UPDATE_MSG54_TITLE"));
    dialog.SetMessage(Text(u"STR_UPDATE_MSG54"));
    EXPECT_EQ(dialog.title(), Text(u"STR_UPDATE_MSG54_TITLE"));
    EXPECT_EQ(dialog.okButton().geometry(), QRect(393, 178, 90, 25));
    EXPECT_EQ(dialog.okButton().text(), Text(u"STR_BTN_MSG11"));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    dialog.open();
    Click(dialog.okButton());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), client::kIdOk);
}

TEST_F(MessageDialogsTest, TheConfirmationStaysOnTopAndItsButtonsAndKeysAnswerIt) {
    struct Case {
        const char* label;
        void (*act)(CIconCheckDlg&);
        int result;
    };
    const Case cases[] = {
        {"OK", [](CIconCheckDlg& d) { Click(d.okButton()); }, client::kIdOk},
        {"Cancel", [](CIconCheckDlg& d) { Click(d.cancelButton()); }, client::kIdCancel},
        {"Escape", [](CIconCheckDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, client::kIdCancel},
        {"Enter", [](CIconCheckDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, client::kIdOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CIconCheckDlg dialog(texts());
        dialog.SetMessage(Text(u"STR_UPDATE_MSG58"));
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
        EXPECT_EQ(dialog.okButton().geometry(), QRect(298, 178, 90, 25));
        EXPECT_EQ(dialog.cancelButton().geometry(), QRect(398, 178, 90, 25));
        EXPECT_EQ(dialog.cancelButton().text(), Text(u"STR_BTN_MSG12"));
        dialog.open();
        c.act(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST_F(MessageDialogsTest, TheConfirmationDrawsItsPictureAtTheLeft) {
    CIconCheckDlg dialog(texts());
    const QImage picture = LoadSkinBitmap(211).toImage();
    const QImage shot = dialog.grab().toImage();
    for (const QPoint p : {QPoint(27, 40), QPoint(10, 20), QPoint(54, 87)}) {
        EXPECT_EQ(shot.pixelColor(QPoint(19, 50) + p), picture.pixelColor(p)) << p.x() << "," << p.y();
    }
}

// One update list row with the twelve columns.
ui::ListRows OneRow(const std::u16string& reset) {
    ui::ListRows rows;
    for (int column = 0; column < 12; ++column) {
        rows.InsertColumn(column, u"", column < 5 ? 50 : 0);
    }
    rows.InsertRow(0, u"", 0);
    const std::u16string texts[12] = {u"",
                                      u"",
                                      u"Chipset driver 10.1",
                                      u"10.1",
                                      u"2008-11-03",
                                      u"ID1",
                                      u"F",
                                      u"1",
                                      u"1572864",
                                      u"15",
                                      u"Improves the power management.",
                                      reset};
    for (int column = 1; column < 12; ++column) {
        rows.SetText(0, column, texts[column]);
    }
    return rows;
}

TEST_F(MessageDialogsTest, TheDetailsShowTheRestartNoteAndPictureOnlyForARestartingItem) {
    const QColor frame(214, 206, 226);
    struct Case {
        const char* label;
        std::u16string reset;
        bool note;
        QRect box;
        int frame_bottom;  // the outline's last row
    };
    const Case cases[] = {
        {"restart", u"T", true, QRect(40, 45, 440, 100), 146},
        {"no restart", u"F", false, QRect(40, 45, 440, 130), 175},
    };
    const QImage picture = LoadSkinBitmap(213).toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ui::ListRows rows = OneRow(c.reset);
        CItemInfoDlg dialog(texts(), rows, 0);
        EXPECT_EQ(dialog.size(), QSize(494, 250));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(dialog.titleLabel().text(), QStringLiteral("Chipset driver 10.1"));
        EXPECT_EQ(dialog.titleLabel().geometry(), QRect(20, 16, 460, 27));
        EXPECT_TRUE(dialog.titleLabel().style().bold());
        EXPECT_EQ(dialog.okButton().geometry(), QRect(393, 208, 90, 25));
        EXPECT_EQ(dialog.detailsBox().geometry(), c.box);
        EXPECT_EQ(dialog.detailsBox().toPlainText().toStdString(),
                  ("- " + Text(u"STR_UPDATE_MSG34") + " : 1.50 MB\n- " + Text(u"STR_UPDATE_MSG42") + " " +
                   Text(u"STR_UPDATE_MSG47") + "\n- " + Text(u"STR_UPDATE_MSG50") +
                   "\n- Improves the power management.\n")
                      .toStdString());
        dialog.show();
        EXPECT_EQ(dialog.restartNote().isVisible(), c.note);
        if (c.note) {
            EXPECT_EQ(dialog.restartNote().geometry(), QRect(78, 153, 400, 47));
            EXPECT_EQ(dialog.restartNote().text(), Text(u"STR_UPDATE_MSG44"));
        }
        const QImage shot = dialog.grab().toImage();
        EXPECT_EQ(shot.pixelColor(20, 100), frame);
        EXPECT_EQ(shot.pixelColor(300, c.frame_bottom), frame);
        EXPECT_EQ(shot.pixelColor(30, 100), QColor(Qt::white));
        EXPECT_EQ(shot.pixelColor(QPoint(32, 149) + QPoint(16, 25)) == picture.pixelColor(16, 25), c.note);
        dialog.hide();
    }
}

TEST_F(MessageDialogsTest, TheDetailsKeepTheirKeysButReturnInTheDetailsBoxStaysThere) {
    struct Case {
        const char* label;
        bool in_box;
        Qt::Key key;
        bool stays_open;
        int result;
    };
    const Case cases[] = {
        {"Return in the box", true, Qt::Key_Return, true, 0},
        {"keypad Enter in the box", true, Qt::Key_Enter, true, 0},
        {"Escape in the box", true, Qt::Key_Escape, false, client::kIdCancel},
        {"Enter on the dialog", false, Qt::Key_Return, false, client::kIdOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ui::ListRows rows = OneRow(u"F");
        CItemInfoDlg dialog(texts(), rows, 0);
        dialog.open();
        QWidget* target =
            c.in_box ? static_cast<QWidget*>(&dialog.detailsBox()) : static_cast<QWidget*>(&dialog);
        QTest::keyClick(target, c.key);
        EXPECT_EQ(dialog.isVisible(), c.stays_open);
        EXPECT_EQ(dialog.result(), c.result);
    }
}

}  // namespace
