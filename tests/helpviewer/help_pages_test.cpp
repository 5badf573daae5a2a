// The help pages the product ships, shown in the help window; pictures of them go to
// <build>/screenshots/helpviewer.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <set>
#include <string>

#include "helpviewer/help_browser.h"
#include "helpviewer/tav_help_dlg.h"
#include "tests/helpviewer/help_viewer_test_helpers.h"
#include "tests/ui/controls/widget_probe.h"
#include "tests/ui/offscreen_app.h"
#include "ui/fonts/ui_fonts.h"

namespace {

struct ShippedPage {
    const char* file;
    const char* language;
};

constexpr ShippedPage kShippedPages[] = {{"help_english.htm", "ENGLISH"}, {"help_korean.htm", "KOREAN"}};

// Reads the page from the source tree, so the tests see the text that is shipped and not a copy
// made for them.
QString ShippedText(const char* file) {
    return QString::fromStdString(ReadFile(fs::path(PATCHWELL_SOURCE_DIR) / "resources" / "help" / file));
}

// Collects what the pattern's first group matched. Being a set, it holds a target once however
// many links lead to it.
std::set<QString> Captures(const QString& text, const QString& pattern) {
    std::set<QString> found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) {
        found.insert(it.next().captured(1));
    }
    return found;
}

class HelpPagesTest : public ::testing::TestWithParam<ShippedPage> {
protected:
    static void SetUpTestSuite() {
        // Qt needs its application object before fonts and widgets are used, so it comes first.
        HelpViewerTestApp();
        InstallUiFontSubstitutions();
    }
};

TEST_P(HelpPagesTest, AreSelfContainedAndLinkOnlyToTheirOwnAnchors) {
    const QString text = ShippedText(GetParam().file);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("://"))) << "an address outside the page";
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("<(img|link|script|iframe|object)\\b"))));
    EXPECT_FALSE(text.contains(QStringLiteral("src=")));
    const std::set<QString> names = Captures(text, QStringLiteral("<a name=\"([^\"]+)\""));
    const std::set<QString> links = Captures(text, QStringLiteral("href=\"([^\"]*)\""));
    // Without this check, a page in which the pattern finds no link would pass the loop below
    // untested.
    ASSERT_FALSE(links.empty());
    for (const QString& link : links) {
        // Must hold before the first character is cut off: "#settings" is looked up as "settings".
        // An empty href is captured too and fails here, while a bare "#" fails at the lookup, as
        // names are not empty.
        ASSERT_TRUE(link.startsWith(QLatin1Char('#'))) << link.toStdString();
        EXPECT_EQ(names.count(link.mid(1)), 1u) << link.toStdString();
    }
    // Both pages have the same sections.
    EXPECT_EQ(names, Captures(ShippedText("help_english.htm"), QStringLiteral("<a name=\"([^\"]+)\"")));
}

TEST_P(HelpPagesTest, ReadWellInTheNarrowWindow) {
    const ShippedPage& page = GetParam();
    TempMachine machine;
    WriteFile(machine.Resource() / page.file, ShippedText(page.file).toStdString());
    CTAVHelpDlg dialog(machine.Resource(), page.language);
    dialog.show();
    // The text is laid out for the real window size once the dialog is shown; the scroll bar's
    // range read below depends on that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    HelpBrowser& browser = *dialog.Browser();
    EXPECT_FALSE(browser.documentTitle().isEmpty());
    // The text wraps to the window's width.
    EXPECT_EQ(browser.horizontalScrollBar()->maximum(), 0);
    const QString face =
        page.language == std::string("KOREAN") ? QStringLiteral("맑은 고딕") : QStringLiteral("Segoe UI");
    // Looks for the page's first character in the face, which fails when the font found for that
    // name lacks the script.
    EXPECT_TRUE(QFontMetrics(QFont(face)).inFont(browser.toPlainText().at(0)));
    if (page.language == std::string("KOREAN")) {
        // The first character may be a Latin one, so a Korean syllable is tested as well.
        EXPECT_TRUE(QFontMetrics(QFont(face)).inFont(QChar(u'도')));
    }

    // Cutting four characters takes off ".htm", so the pictures are called help_korean.png,
    // help_korean_settings.png and so on.
    const QString stem = ScreenshotFolder(QStringLiteral("helpviewer")) + QStringLiteral("/") +
                         QString::fromLatin1(page.file).chopped(4);
    // The empty name stands for the top of the page and must come first, because the later rounds
    // scroll away from it.
    for (const char* section : {"", "settings", "notices"}) {
        if (*section != '\0') {
            browser.scrollToAnchor(QString::fromLatin1(section));
        }
        const QImage picture = dialog.grab().toImage();
        // Guards against a blank or nearly blank picture.
        EXPECT_GT(InkCount(picture), 2000) << section;
        const QString name = stem + (*section != '\0' ? QStringLiteral("_") + section : QString()) + ".png";
        EXPECT_TRUE(picture.save(name)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, HelpPagesTest, ::testing::ValuesIn(kShippedPages),
                         [](const ::testing::TestParamInfo<ShippedPage>& info) {
                             return std::string(info.param.language);
                         });

}  // namespace
