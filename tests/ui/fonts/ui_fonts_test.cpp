/*
 * Runs the font substitution and the cell-height fitting against the fonts installed on the
 * machine, under one offscreen application that the fixture keeps for the whole suite. Each test
 * installs the substitutions first and then asks Qt which family, glyphs or metrics a QFont made
 * from a UI face name really gets. Qt holds substitutions for the whole process, so they outlast
 * the test that installed them. DejaVu Sans and NanumGothic have to be installed for the tests to
 * pass.
 */
#include "ui/fonts/ui_fonts.h"

#include <gtest/gtest.h>

#include <iterator>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include "ui/fonts/cell_height.h"

namespace {

// The font database needs an application; the offscreen platform needs no display.
class UiFontsTest : public ::testing::Test {
protected:
    // The platform variable must be set before the constructor runs, which reads it to choose the
    // platform plugin. argc and argv are static because QGuiApplication refers to them for as long
    // as it lives.
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ui_fonts_tests";
        static char* argv[] = {name, nullptr};
        application_ = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete application_;
        application_ = nullptr;
    }
    static QGuiApplication* application_;
};

QGuiApplication* UiFontsTest::application_ = nullptr;

TEST_F(UiFontsTest, TheUiFacesAreDrawnWithInstalledFaces) {
    InstallUiFontSubstitutions();
    InstallUiFontSubstitutions();  // a second call adds nothing
    const struct {
        QString face;
        QString installed;
    } cases[] = {
        {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")},
        {QString::fromUtf8("맑은 고딕"), QStringLiteral("NanumGothic")},
    };
    for (const auto& c : cases) {
        // Qt keeps substitutes in lower case.
        EXPECT_EQ(QFont::substitutes(c.face).join(','), InstalledFacesFor(c.face).join(',').toLower())
            << c.face.toStdString();
        QFont font(c.face);
        font.setPixelSize(18);
        // QFont::family would only echo the requested name; QFontInfo reports the face that font
        // matching settled on.
        EXPECT_EQ(QFontInfo(font).family(), c.installed) << c.face.toStdString();
    }
    EXPECT_TRUE(InstalledFacesFor(QStringLiteral("Arial")).isEmpty());
}

// The faces hold the glyphs of their language's texts; a picture of both goes into the build tree.
TEST_F(UiFontsTest, EachFaceHoldsTheGlyphsOfItsTexts) {
    InstallUiFontSubstitutions();
    const struct {
        QString face;
        QString sample;
    } cases[] = {
        {QStringLiteral("Segoe UI"), QStringLiteral("Check for Updates · Install Updates · Restart Now")},
        {QString::fromUtf8("맑은 고딕"), QString::fromUtf8("업데이트 확인 · 업데이트 설치 · 지금 다시 시작")},
    };
    // One line of 30 pixels per face and 10 spare: two faces give a height of 70 with baselines at
    // 28 and 58.
    QImage picture(520, 30 * static_cast<int>(std::size(cases)) + 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(0, 0, 51));
    int y = 28;
    for (const auto& c : cases) {
        QFont font(c.face);
        font.setPixelSize(18);
        // A QRawFont is a single physical font, so a glyph that Qt would borrow from another face
        // while drawing counts as lacking here. Going through the sample by QChar is enough
        // because its characters each take one UTF-16 unit.
        const QRawFont raw = QRawFont::fromFont(font);
        for (const QChar unit : c.sample) {
            EXPECT_TRUE(raw.supportsCharacter(unit))
                << c.face.toStdString() << " lacks U+" << std::hex << static_cast<int>(unit.unicode());
        }
        painter.setFont(font);
        painter.drawText(10, y, c.sample);
        y += 30;
    }
    painter.end();
    // Saving does not create folders, so this also fails when the target directory is absent.
    EXPECT_TRUE(picture.save(QStringLiteral(PATCHWELL_BINARY_DIR "/tests/ui/fonts/ui_faces.png")));
}

}  // namespace

// A table height is a line height: ascent and descent of the installed face fit in it, one pixel more
// would not.
TEST_F(UiFontsTest, ACellHeightFitsAWholeLineOfTheInstalledFace) {
    InstallUiFontSubstitutions();
    for (const QString& face : {QStringLiteral("Segoe UI"), QString::fromUtf8("맑은 고딕")}) {
        for (const int cell : {15, 18, 23, 26}) {
            QFont font(face);
            // The weight is set before the fit, since ascent and descent are those of the face
            // that the weight selects.
            font.setWeight(QFont::Bold);
            SetCellHeight(font, cell);
            const QFontMetrics metrics(font);
            EXPECT_LE(metrics.ascent() + metrics.descent(), cell) << face.toStdString() << " " << cell;
            // Without this second probe, a fit that chose a far too small size would pass as well.
            QFont larger = font;
            larger.setPixelSize(font.pixelSize() + 1);
            const QFontMetrics larger_metrics(larger);
            EXPECT_GT(larger_metrics.ascent() + larger_metrics.descent(), cell) << face.toStdString();
        }
    }
    QFont small(QStringLiteral("MS Sans Serif"));
    SetCellHeight(small, 8);  // a control's default height is raised to a readable line
    EXPECT_LE(QFontMetrics(small).ascent() + QFontMetrics(small).descent(), kSmallestCellHeight);
    EXPECT_GE(small.pixelSize(), 10);
    EXPECT_EQ(QFontInfo(small).family(), QStringLiteral("DejaVu Sans"));

    QFont untouched(QStringLiteral("Segoe UI"));
    untouched.setPixelSize(12);
    SetCellHeight(untouched, 0);
    EXPECT_EQ(untouched.pixelSize(), 12);
}
