#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "tests/ui/controls/widget_probe.h"
#include "tests/ui/offscreen_app.h"
#include "ui/controls/font_static.h"

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");

class FontStaticWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OffscreenApp(); }

    void SetUp() override {
        window_ = std::make_unique<ClickRecorder>(QSize(320, 120));
        label_ = new CFontStatic(window_.get());
        label_->setGeometry(10, 10, 300, 60);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // What the label shows over its parent's white.
    QImage Shown() { return window_->grab(label_->geometry()).toImage(); }

    std::unique_ptr<ClickRecorder> window_;
    CFontStatic* label_ = nullptr;
};

TEST_F(FontStaticWidgetTest, EveryClickIsReportedAndNotLeftToTheWindow) {
    QSignalSpy clicks(label_, &CFontStatic::clicked);
    label_->setText(QStringLiteral("Updates"));
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, QPoint(250, 60));
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(window_->presses.empty());
}

TEST_F(FontStaticWidgetTest, AlignmentFollowsTheLastFlags) {
    label_->setText(QStringLiteral("Wide"));
    struct Case {
        std::vector<unsigned> calls;
        const char* where;
    };
    const Case cases[] = {{{0}, "left"},       {{0x20}, "centre"}, {{0x80}, "right"},
                          {{0x20, 0}, "left"}, {{0xA0}, "centre"}, {{0x80, 0x20}, "centre"}};
    for (const Case& c : cases) {
        CFontStatic label(window_.get());
        label.setGeometry(label_->geometry());
        label.setText(QStringLiteral("Wide"));
        for (const unsigned flags : c.calls) {
            label.SetFontStyle(kFace, 18, Qt::black, flags);
        }
        label.show();
        label_->hide();
        const QRect ink = InkBounds(window_->grab(label.geometry()).toImage());
        SCOPED_TRACE(c.where);
        ASSERT_FALSE(ink.isEmpty());
        const int middle = ink.center().x();
        if (std::string(c.where) == "left") {
            EXPECT_LT(ink.left(), 5);
        } else if (std::string(c.where) == "right") {
            EXPECT_GT(ink.right(), 300 - 6);
        } else {
            EXPECT_NEAR(middle, 150, 6);
        }
    }
}

TEST_F(FontStaticWidgetTest, BoldStaysOnAfterAPlainCall) {
    label_->setText(QStringLiteral("Installed updates"));
    label_->SetFontStyle(kFace, 18, Qt::black, 0);
    label_->update();
    const int plain = InkCount(Shown());
    label_->SetFontStyle(kFace, 18, Qt::black, 0x01);
    label_->SetFontStyle(kFace, 18, Qt::black, 0);
    label_->update();
    const int bold = InkCount(Shown());
    EXPECT_GT(bold, plain * 5 / 4);
}

TEST_F(FontStaticWidgetTest, AmpersandsAreDrawnAsTheyStandAndLinesBreak) {
    label_->SetFontStyle(kFace, 18, Qt::black, 0);
    label_->setText(QStringLiteral("&&&"));
    const QRect three = InkBounds(Shown());
    label_->setText(QStringLiteral("&&&&&&"));
    const QRect six = InkBounds(Shown());
    EXPECT_GT(six.width(), three.width() * 3 / 2);

    label_->setText(QStringLiteral("One\r\nTwo"));
    const QRect two_lines = InkBounds(Shown());
    EXPECT_GT(two_lines.height(), 24);  // one line of an 18-pixel line is at most 18 high

    // Words wrap inside the width.
    label_->setText(QStringLiteral("word word word word word word word word word word word"));
    const QRect wrapped = InkBounds(Shown());
    EXPECT_LE(wrapped.right(), 300);
    EXPECT_GT(wrapped.height(), 24);
}

TEST_F(FontStaticWidgetTest, TheColourIsTheOneSet) {
    label_->SetFontStyle(kFace, 26, QColor(200, 0, 0), 0x01);
    label_->setText(QStringLiteral("MMMM"));
    const QImage shown = Shown();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            red += shown.pixelColor(x, y) == QColor(200, 0, 0);
        }
    }
    EXPECT_GT(red, 50);
}

// A face that cannot be had is reported once, and the text is still drawn with the default face.
TEST_F(FontStaticWidgetTest, AMissingFaceIsLoggedOnceAndTheTextStillDrawn) {
    static int reports = 0;
    reports = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            reports += m.contains(QStringLiteral("Font could not be created!"));
        });
    label_->SetFontStyle(QStringLiteral("No Such Face Anywhere"), 18, Qt::black, 0);
    label_->setText(QStringLiteral("Still readable"));
    int ink = 0;
    for (int paint = 0; paint < 3; ++paint) {
        ink = InkCount(Shown());
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(reports, 1);
    EXPECT_GT(ink, 50);
}

}  // namespace

namespace {

TEST(FontFaceInstalledTest, AFaceCountsWhenItOrASubstituteIsInstalled) {
    OffscreenApp();
    EXPECT_TRUE(FontFaceInstalled(QStringLiteral("DejaVu Sans")));
    EXPECT_FALSE(FontFaceInstalled(QStringLiteral("Patchwell Test Face Nobody Has")));
    EXPECT_FALSE(FontFaceInstalled(QString()));
    QFont::insertSubstitution(QStringLiteral("Patchwell Mapped Face"), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(FontFaceInstalled(QStringLiteral("Patchwell Mapped Face")));
    QFont::removeSubstitutions(QStringLiteral("Patchwell Mapped Face"));
}

}  // namespace
