#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "tests/ui/controls/widget_probe.h"
#include "tests/ui/offscreen_app.h"
#include "ui/controls/skin_button.h"
#include "ui/skin/skin.h"

namespace {

class SkinButtonWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OffscreenApp(); }

    void SetUp() override {
        window_ = std::make_unique<ClickRecorder>(QSize(240, 120));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // A standard push button of the dialogs at (20, 20).
    CxSkinButton* AddPushButton() {
        auto* button = new CxSkinButton(SkinButtonKind::Push, window_.get());
        button->LoadSkinBitmaps(162, 158, 161, 159, 160, 163);
        button->move(20, 20);
        button->show();
        return button;
    }

    CxSkinButton* AddRadio(QPoint at, int group = 0) {
        auto* radio = new CxSkinButton(SkinButtonKind::Radio, window_.get());
        radio->LoadSkinBitmaps(155, 156, 155, 155, 155, 157);
        radio->SetRadioGroup(group);
        radio->move(at);
        radio->show();
        return radio;
    }

    QWindow* handle() { return window_->windowHandle(); }

    std::unique_ptr<ClickRecorder> window_;
};

QColor FacePixel(int id, QPoint at) {
    return LoadSkinBitmap(id).toImage().pixelColor(at);
}

QColor ShownPixel(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

const QPoint kFaceProbe(45, 12);  // the middle of a 90x25 face (no caption)

TEST_F(SkinButtonWidgetTest, LoadingTheSkinSizesAndShapesTheButton) {
    CxSkinButton* button = AddPushButton();
    EXPECT_EQ(button->size(), QSize(90, 25));
    EXPECT_FALSE(button->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(button->mask().contains(QPoint(89, 24)));
    EXPECT_TRUE(button->mask().contains(QPoint(45, 0)));
    EXPECT_TRUE(button->mask().contains(QPoint(0, 12)));
}

TEST_F(SkinButtonWidgetTest, AClickOnAMaskedOutCornerReachesTheWindowBeneath) {
    CxSkinButton* button = AddPushButton();
    QSignalSpy clicks(button, &CxSkinButton::clicked);

    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(20, 20));  // the button's top left pixel
    ASSERT_EQ(window_->presses.size(), 1u);
    EXPECT_EQ(window_->presses[0], QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(20 + 45, 20 + 12));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(window_->presses.size(), 1u);
}

TEST_F(SkinButtonWidgetTest, PressDragOffAndBackReleaseOffSendsNoClick) {
    CxSkinButton* button = AddPushButton();
    QSignalSpy clicks(button, &CxSkinButton::clicked);
    const QPoint on(20 + 45, 20 + 12);
    const QPoint off(200, 100);

    QTest::mousePress(handle(), Qt::LeftButton, {}, on);
    EXPECT_TRUE(button->state().pushed());
    EXPECT_EQ(ShownPixel(button, kFaceProbe), FacePixel(158, kFaceProbe));

    QTest::mouseMove(handle(), off);
    EXPECT_FALSE(button->state().pushed());
    EXPECT_NE(ShownPixel(button, kFaceProbe), FacePixel(158, kFaceProbe));

    QTest::mouseMove(handle(), on);
    EXPECT_TRUE(button->state().pushed());
    EXPECT_EQ(ShownPixel(button, kFaceProbe), FacePixel(158, kFaceProbe));

    QTest::mouseMove(handle(), off);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, off);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button->state().held());

    // The same road released over the button is one click.
    QTest::mousePress(handle(), Qt::LeftButton, {}, on);
    QTest::mouseMove(handle(), off);
    QTest::mouseMove(handle(), on);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, on);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(SkinButtonWidgetTest, HoverShowsTheHoverImageUntilTheLeave) {
    CxSkinButton* button = AddPushButton();
    QTest::mouseMove(handle(), QPoint(5, 5));  // a move to where the pointer already is would be dropped
    QTest::mouseMove(handle(), QPoint(20 + 45, 20 + 12));
    EXPECT_TRUE(button->state().hover());
    EXPECT_EQ(ShownPixel(button, kFaceProbe), FacePixel(161, kFaceProbe));
    QTest::mouseMove(handle(), QPoint(200, 100));
    EXPECT_FALSE(button->state().hover());
    EXPECT_NE(ShownPixel(button, kFaceProbe), FacePixel(161, kFaceProbe));
}

TEST_F(SkinButtonWidgetTest, APushButtonNeverLooksChecked) {
    CxSkinButton* button = AddPushButton();
    button->SetCheck(true);
    EXPECT_FALSE(button->GetCheck());
    EXPECT_EQ(ShownPixel(button, kFaceProbe), FacePixel(162, kFaceProbe));
    EXPECT_NE(FacePixel(162, kFaceProbe), FacePixel(158, kFaceProbe));
}

TEST_F(SkinButtonWidgetTest, DisabledShowsTheDisabledImageAndTakesNoClick) {
    CxSkinButton* button = AddPushButton();
    QSignalSpy clicks(button, &CxSkinButton::clicked);
    button->setEnabled(false);
    EXPECT_EQ(ShownPixel(button, kFaceProbe), FacePixel(159, kFaceProbe));
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(20 + 45, 20 + 12));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(SkinButtonWidgetTest, CheckingOneRadioClearsTheOthersOfItsGroupOnly) {
    CxSkinButton* first = AddRadio(QPoint(10, 10));
    CxSkinButton* second = AddRadio(QPoint(10, 30));
    CxSkinButton* third = AddRadio(QPoint(10, 50));
    CxSkinButton* elsewhere = AddRadio(QPoint(10, 70), 1);
    const QPoint centre(6, 6);
    EXPECT_EQ(first->size(), QSize(12, 12));
    elsewhere->SetCheck(true);

    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_TRUE(first->GetCheck());
    EXPECT_EQ(ShownPixel(first, centre), FacePixel(156, centre));

    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(16, 36));
    EXPECT_FALSE(first->GetCheck());
    EXPECT_TRUE(second->GetCheck());
    EXPECT_EQ(ShownPixel(first, centre), FacePixel(155, centre));
    EXPECT_EQ(ShownPixel(second, centre), FacePixel(156, centre));

    third->SetCheck(true);
    EXPECT_FALSE(first->GetCheck());
    EXPECT_FALSE(second->GetCheck());
    EXPECT_TRUE(third->GetCheck());
    EXPECT_TRUE(elsewhere->GetCheck());

    // Space on a radio button checks it too.
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_TRUE(second->GetCheck());
    EXPECT_FALSE(third->GetCheck());
}

TEST_F(SkinButtonWidgetTest, ACheckBoxTogglesOnClickAndSpace) {
    auto* box = new CxSkinButton(SkinButtonKind::CheckBox, window_.get());
    box->LoadSkinBitmaps(155, 156, 155, 155, 155, 157);
    box->move(10, 10);
    box->show();
    QSignalSpy clicks(box, &CxSkinButton::clicked);
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_TRUE(box->GetCheck());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->GetCheck());
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(SkinButtonWidgetTest, MissingImagesFallBackToTheButtonFaceFill) {
    auto* button = new CxSkinButton(SkinButtonKind::Push, window_.get());
    button->resize(50, 20);
    button->LoadSkinBitmaps(9001, 9002, 9003, 9004, 0, 9005);
    EXPECT_EQ(button->size(), QSize(50, 20));
    EXPECT_TRUE(button->mask().isEmpty());
    EXPECT_EQ(ShownPixel(button, QPoint(25, 10)), button->palette().color(QPalette::Button));
}

}  // namespace
