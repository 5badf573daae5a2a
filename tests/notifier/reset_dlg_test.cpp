// The restart prompt on the offscreen platform: its texts and buttons, probed and pictured.

#include "notifier/reset_dlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "notifier/notifier_model.h"
#include "tests/ui/offscreen_app.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/skin/skin.h"
#include "ui/text/language_file.h"

namespace {

using notifier::CResetDlg;

// Turns a language file that fails to load into a test failure with its reason, so that a missing
// file is not mistaken for wrong texts in the dialog.
class CollectingReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        ADD_FAILURE() << file << ": " << reason;
    }
};

class ResetDlgTest : public ::testing::Test {
protected:
    // Runs once per suite, before its first test. Qt needs the application object before a widget
    // is made, and the font substitutions have to be in place before text is drawn.
    static void SetUpTestSuite() {
        OffscreenApp();
        InstallUiFontSubstitutions();
    }

    // The shipped texts of `language`.
    static std::unique_ptr<MessageContents> Texts(const char* language) {
        auto texts = std::make_unique<MessageContents>(MessageContents::kNotifierEntries);
        CollectingReporter reporter;
        LoadLanguageFileFrom(*texts, PATCHWELL_LANGUAGE_DIR, language, kNotifierLanguageFiles, reporter);
        return texts;
    }

    // Looks the text up in the loaded table, so expectations follow the shipped language files and
    // a change of wording there needs no change here.
    static QString Value(const MessageContents& texts, const char16_t* key) {
        return QString::fromStdU16String(std::u16string(texts.LookupUiText(key)));
    }
};

// The name also goes into the screenshot's file name, so two cases with one name would overwrite
// each other's picture.
struct PromptCase {
    const char* name;
    const char* language;
    bool after_run;
    const char16_t* body_key;
    const char* face;
};

// Takes its cases through WithParamInterface because the fixture it derives from is already a test
// class.
class ResetDlgTextTest : public ResetDlgTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(ResetDlgTextTest, ShowsTheTitleTheTextOfItsKindAndBothButtonsWhereTheyBelong) {
    const auto texts = Texts(GetParam().language);
    const QString face = QString::fromStdU16String(texts->GetUiFontName());
    // The face comes from the language file itself. The expected name is decoded as UTF-8 because
    // the Korean one is not ASCII.
    EXPECT_EQ(face, QString::fromUtf8(GetParam().face));
    CResetDlg dialog;
    // The texts stay owned by this test and the dialog gets only a pointer, so they are declared
    // first and outlive it.
    dialog.SetParams(texts.get(), GetParam().after_run, face);
    dialog.Prepare();
    dialog.show();
    // Waits for the window to be exposed before its state and picture are examined; an ASSERT,
    // since the rest means little without it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.windowTitle(), "Norvane Patchwell");
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // The boxes fit this size: title and body run from x 20 to 370, leaving 20 on each side, and
    // the body starts at y 50 where the title's box ends. The buttons cover 122 to 238 and 255 to
    // 371, a gap of 17, and end at y 188, 12 above the lower edge.
    EXPECT_EQ(dialog.size(), QSize(390, 200));
    EXPECT_EQ(dialog.titleText().text(), Value(*texts, u"STR_RESET_TITLE"));
    EXPECT_EQ(dialog.titleText().geometry(), QRect(20, 20, 350, 30));
    EXPECT_EQ(dialog.titleText().style().height(), 23);
    EXPECT_EQ(dialog.titleText().style().color(), QColor(0, 0, 51));
    EXPECT_EQ(dialog.titleText().style().face(), face);
    EXPECT_EQ(dialog.bodyText().text(), Value(*texts, GetParam().body_key));
    EXPECT_EQ(dialog.bodyText().geometry(), QRect(20, 50, 350, 80));
    EXPECT_EQ(dialog.bodyText().style().height(), 15);
    EXPECT_EQ(dialog.bodyText().style().color(), QColor(76, 76, 76));
    EXPECT_EQ(dialog.restartNowButton().text(), Value(*texts, u"BTN_RESET"));
    EXPECT_EQ(dialog.restartNowButton().geometry(), QRect(122, 163, 116, 25));
    EXPECT_EQ(dialog.restartLaterButton().text(), Value(*texts, u"BTN_RESET_AFTER"));
    EXPECT_EQ(dialog.restartLaterButton().geometry(), QRect(255, 163, 116, 25));

    const QImage shot = dialog.grab().toImage();
    const QImage background = LoadSkinBitmap(CResetDlg::kBackground, SkinSet::Notifier).toImage();
    // The pixel reads below need coordinates inside the picture, up to x 380 and y 195, so a wrong
    // size stops the test here.
    ASSERT_EQ(background.size(), QSize(390, 200));
    // The background under no control, and a button face over it.
    EXPECT_EQ(shot.pixel(5, 195), background.pixel(5, 195));
    EXPECT_EQ(shot.pixel(380, 5), background.pixel(380, 5));
    const QImage face_image = LoadSkinBitmap(130, SkinSet::Notifier).toImage();
    // The button's corner is at (122, 163), so pixel (3, 12) of its face must appear at (125,
    // 175), near the left edge and halfway down the 25 rows.
    EXPECT_EQ(shot.pixel(122 + 3, 163 + 12), face_image.pixel(3, 12));
    // The title's dark text reaches into its box.
    bool dark = false;
    // Scans the title's box and stops at the first dark pixel. The title's colour (0, 0, 51) has a
    // qGray of 7, well below 80. The body's (76, 76, 76) gives 76 and would pass too, but its box
    // starts at y 50, outside the scan.
    for (int x = 20; x < 370 && !dark; ++x) {
        for (int y = 20; y < 50 && !dark; ++y) {
            dark = qGray(shot.pixel(x, y)) < 80;
        }
    }
    EXPECT_TRUE(dark);

    const QString path = ScreenshotFolder(QStringLiteral("notifier")) + QStringLiteral("/restart_prompt_") +
                         QString::fromUtf8(GetParam().name) + QStringLiteral(".png");
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

// Each language is tried with both kinds of prompt: the after-run flag must switch the body to
// STR_RESET_AFTERRUN while title and buttons stay the same.
INSTANTIATE_TEST_SUITE_P(
    Languages, ResetDlgTextTest,
    ::testing::Values(PromptCase{"english", "ENGLISH", false, u"STR_RESET", "Segoe UI"},
                      PromptCase{"english_after_run", "ENGLISH", true, u"STR_RESET_AFTERRUN", "Segoe UI"},
                      PromptCase{"korean", "KOREAN", false, u"STR_RESET", "맑은 고딕"},
                      PromptCase{"korean_after_run", "KOREAN", true, u"STR_RESET_AFTERRUN", "맑은 고딕"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name picks the action in the test body as well as labelling the case, so it has to match one
// of the strings compared there.
struct ButtonCase {
    const char* name;
    int result;
};

class ResetDlgButtonTest : public ResetDlgTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ResetDlgButtonTest, EachWayOutGivesItsResult) {
    const auto texts = Texts("ENGLISH");
    CResetDlg dialog;
    dialog.SetParams(texts.get(), true, QStringLiteral("Segoe UI"));
    const std::string way = GetParam().name;
    // Queued before exec, which blocks until the dialog is left; the zero timer fires once its
    // event loop runs. With the dialog as context object, the call is dropped if the dialog is
    // gone first.
    QTimer::singleShot(0, &dialog, [&dialog, way] {
        if (way == "restart_now") {
            // The point is relative to the button: (58, 12) is the middle of its 116 by 25 face.
            QTest::mouseClick(&dialog.restartNowButton(), Qt::LeftButton, {}, QPoint(58, 12));
        } else if (way == "restart_later") {
            QTest::mouseClick(&dialog.restartLaterButton(), Qt::LeftButton, {}, QPoint(58, 12));
        } else if (way == "escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else if (way == "enter") {
            // Only the click on the restart button may give kIdOk, so a stray Enter must not
            // restart the machine.
            QTest::keyClick(&dialog, Qt::Key_Return);
            // Enter chooses nothing; leave the prompt the way a closed window does.
            dialog.close();
        } else {
            // Serves "closed" and also a name that matches nothing above, so exec does not wait
            // for an action that never comes.
            dialog.close();
        }
    });
    EXPECT_EQ(dialog.exec(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Ways, ResetDlgButtonTest,
                         ::testing::Values(ButtonCase{"restart_now", kIdOk},
                                           ButtonCase{"restart_later", kIdCancel},
                                           ButtonCase{"escape", kIdCancel}, ButtonCase{"enter", kIdCancel},
                                           ButtonCase{"closed", kIdCancel}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
