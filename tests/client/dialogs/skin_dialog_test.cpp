#include "client/dialogs/skin_dialog.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "client/dialogs/dialog_frame.h"
#include "tests/ui/offscreen_app.h"
#include "ui/skin/skin.h"

namespace {

using client::SkinDialog;

TEST(DialogFrameTest, TheClientAreaIsTheOuterSizeLessTheFrameAndTheWindowIsCentred) {
    EXPECT_EQ(client::DialogClientSize(QSize(500, 242)), QSize(494, 220));
    EXPECT_EQ(client::DialogClientSize(QSize(706, 532)), QSize(700, 510));
    EXPECT_EQ(client::DialogClientSize(QSize(4, 4)), QSize(0, 0));
    EXPECT_EQ(client::CentredOrigin(QRect(0, 0, 1024, 768), QSize(500, 242)), QPoint(262, 263));
    EXPECT_EQ(client::CentredOrigin(QRect(100, 50, 800, 600), QSize(500, 272)), QPoint(250, 214));
}

class TestDialog : public SkinDialog {
public:
    TestDialog(SystemMenu menu, Keys keys, Stacking stacking) : SkinDialog(178, menu, keys) {
        PlaceWindow(QSize(500, 242), stacking);
    }
};

class SkinDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OffscreenApp(); }
};

TEST_F(SkinDialogTest, TheWindowHasTheCaptionTheFixedSizeAndTheRequestedKind) {
    struct Case {
        const char* label;
        SkinDialog::SystemMenu menu;
        SkinDialog::Stacking stacking;
        bool close_box;
        bool topmost;
    };
    const Case cases[] = {
        {"with menu", SkinDialog::SystemMenu::kWith, SkinDialog::Stacking::kNormal, true, false},
        {"without menu, topmost", SkinDialog::SystemMenu::kWithout, SkinDialog::Stacking::kTopmost, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDialog dialog(c.menu, SkinDialog::Keys::kDialogDefault, c.stacking);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Norvane Patchwell"));
        EXPECT_EQ(dialog.size(), QSize(494, 220));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint), c.close_box);
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint), c.close_box);
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.topmost);
        EXPECT_EQ(dialog.pos(),
                  client::CentredOrigin(QGuiApplication::primaryScreen()->geometry(), QSize(500, 242)));
    }
}

TEST_F(SkinDialogTest, TheBackgroundBitmapFillsTheClientAreaFromTheTopLeft) {
    TestDialog dialog(SkinDialog::SystemMenu::kWith, SkinDialog::Keys::kDialogDefault,
                      SkinDialog::Stacking::kNormal);
    const QImage shot = dialog.grab().toImage();
    const QImage bitmap = LoadSkinBitmap(178).toImage();
    ASSERT_EQ(shot.size(), QSize(494, 220));
    for (const QPoint p : {QPoint(0, 0), QPoint(250, 100), QPoint(493, 219), QPoint(10, 200)}) {
        EXPECT_EQ(shot.pixelColor(p), bitmap.pixelColor(p)) << p.x() << "," << p.y();
    }
}

TEST_F(SkinDialogTest, TheSharedHandlersAndTheCloseBoxEndWithTheDialogCodes) {
    struct Case {
        const char* label;
        void (*act)(SkinDialog&);
        int result;
    };
    const Case cases[] = {
        {"OK handler", [](SkinDialog& d) { d.OnOK(); }, client::kIdOk},
        {"Cancel handler", [](SkinDialog& d) { d.OnCancel(); }, client::kIdCancel},
        {"close box", [](SkinDialog& d) { d.close(); }, client::kIdCancel},
        {"accept", [](SkinDialog& d) { d.accept(); }, client::kIdOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDialog dialog(SkinDialog::SystemMenu::kWith, SkinDialog::Keys::kDialogDefault,
                          SkinDialog::Stacking::kNormal);
        dialog.open();
        c.act(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST_F(SkinDialogTest, EnterAndEscapeKeepTheirMeaningOrAreSwallowed) {
    struct Case {
        const char* label;
        SkinDialog::Keys keys;
        Qt::Key key;
        bool stays_open;
        int result;
    };
    const Case cases[] = {
        {"Enter", SkinDialog::Keys::kDialogDefault, Qt::Key_Return, false, client::kIdOk},
        {"keypad Enter", SkinDialog::Keys::kDialogDefault, Qt::Key_Enter, false, client::kIdOk},
        {"Escape", SkinDialog::Keys::kDialogDefault, Qt::Key_Escape, false, client::kIdCancel},
        {"Enter swallowed", SkinDialog::Keys::kSwallowEnterEscape, Qt::Key_Return, true, 0},
        {"keypad Enter swallowed", SkinDialog::Keys::kSwallowEnterEscape, Qt::Key_Enter, true, 0},
        {"Escape swallowed", SkinDialog::Keys::kSwallowEnterEscape, Qt::Key_Escape, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDialog dialog(SkinDialog::SystemMenu::kWith, c.keys, SkinDialog::Stacking::kNormal);
        dialog.open();
        QTest::keyClick(&dialog, c.key);
        EXPECT_EQ(dialog.isVisible(), c.stays_open);
        EXPECT_EQ(dialog.result(), c.result);
    }
}

}  // namespace
