#include "ui/fonts/ui_fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

namespace {

// The font database needs an application; the offscreen platform needs no display.
class UiFontsTest : public ::testing::Test {
protected:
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
        EXPECT_EQ(QFontInfo(font).family(), c.installed) << c.face.toStdString();
    }
    EXPECT_TRUE(InstalledFacesFor(QStringLiteral("Arial")).isEmpty());
}

}  // namespace
