// Saves a picture of every dialog and page of this library in English and in Korean under
// <build>/screenshots/client/dialogs, for a reviewer.

#include <gtest/gtest.h>

#include <QFontInfo>

#include <functional>
#include <memory>

#include "client/dialogs/eula_dialog.h"
#include "client/dialogs/item_info_dialog.h"
#include "client/dialogs/message_dialogs.h"
#include "client/dialogs/reset_dialog.h"
#include "client/dialogs/reset_page.h"
#include "client/dialogs/show_eula_page.h"
#include "engine/settings/product_settings.h"
#include "tests/client/dialogs/dialog_test_helpers.h"
#include "tests/ui/offscreen_app.h"
#include "ui/controls/font_static_style.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::LanguageRun;
using dialog_test::RecordingRestarter;
using dialog_test::SavePicture;

// Builds a one-row list whose row 0 describes a made-up update. The first five of the 12 columns
// are 50 wide and the rest have width 0, so the later ones only carry data. `restart` switches
// columns 2 and 7 to 11 between two samples.
ui::ListRows UpdateRow(bool restart) {
    ui::ListRows rows;
    for (int column = 0; column < 12; ++column) {
        rows.InsertColumn(column, u"", column < 5 ? 50 : 0);
    }
    rows.InsertRow(0, u"", 0);
    // Indexed by column number, so the order of the entries matters. Entry 0 is not used below,
    // because InsertRow has already given column 0 its empty text.
    const std::u16string texts[12] = {u"",
                                      u"",
                                      restart ? u"BIOS update 1.07" : u"Touchpad driver 19.0.2",
                                      u"1.07",
                                      u"2008-11-03",
                                      u"ID1",
                                      u"F",
                                      restart ? u"1" : u"0",
                                      restart ? u"6815744" : u"1572864",
                                      restart ? u"5" : u"25",
                                      restart
                                          ? u"Improves the stability of the system when it wakes from sleep."
                                          : u"Adds two-finger scrolling.",
                                      restart ? u"T" : u"F"};
    for (int column = 1; column < 12; ++column) {
        rows.SetText(0, column, texts[column]);
    }
    return rows;
}

// DialogTest already derives from ::testing::Test, so WithParamInterface is added just for
// GetParam(). The parameter is a pointer, which lets a test tell the runs apart by address.
class DialogPicturesTest : public DialogTest, public ::testing::WithParamInterface<const LanguageRun*> {
protected:
    // Replaces the base SetUp, which would load English for both runs.
    void SetUp() override { SetUpMachine(*GetParam()); }

    // Appends the run's name, so the two languages do not overwrite each other: "notice_busy"
    // becomes "notice_busy_korean".
    void Save(QWidget& widget, const char* name) {
        SavePicture(widget, QString::fromLatin1(name) + "_" + GetParam()->name);
    }

    // For pictures that are not a plain grab of a whole widget. The ".png" is added here, whereas
    // Save passes a bare name on.
    void SaveImage(const QImage& image, const char* name) {
        const QString path =
            ScreenshotFolder(QStringLiteral("client/dialogs")) + "/" + name + "_" + GetParam()->name + ".png";
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    // A page as the main window places it.
    void SavePage(QWidget& page, const char* name) {
        // A grab has the widget's current size, so the size must be set before saving.
        page.resize(537, 417);
        Save(page, name);
    }
};

// Each dialog lives in its own block and is gone before the next is built. A picture that fails to
// save is a non-fatal failure, so the remaining ones are still made.
TEST_P(DialogPicturesTest, EveryDialogAndPage) {
    {
        client::CErrorDlg notice(texts());
        notice.SetTitle(Text(u"STR_UPDATE_MSG54_TITLE"));
        notice.SetMessage(Text(u"STR_UPDATE_MSG54"));
        Save(notice, "notice_busy");
        notice.SetTitle(Text(u"STR_UPDATE_MSG53_TITLE"));
        notice.SetMessage(Text(u"STR_UPDATE_MSG53"));
        Save(notice, "notice_new_version");
    }
    for (const char16_t* key : {u"STR_UPDATE_MSG58", u"STR_UPDATE_MSG59"}) {
        client::CIconCheckDlg confirmation(texts());
        confirmation.SetMessage(Text(key));
        // The string_view makes this compare characters. Comparing two char16_t pointers would
        // compare addresses, and equal literals need not share one.
        Save(confirmation,
             key == std::u16string_view(u"STR_UPDATE_MSG58") ? "confirm_alone" : "confirm_clear_alone");
    }
    for (const bool restart : {true, false}) {
        // Declared before the dialog, so the rows outlive it.
        const ui::ListRows rows = UpdateRow(restart);
        client::CItemInfoDlg details(texts(), rows, 0);
        details.show();
        Save(details, restart ? "item_details_restart" : "item_details");
        details.hide();
    }
    {
        // The callback just returns 1 and stores nothing.
        client::CEulaDlg licence(texts(), [] { return 1; });
        Save(licence, "licence_declined");
        // Called directly, so no mouse event or visible window is needed.
        licence.acceptLabel().clicked();
        Save(licence, "licence_accept_chosen");
        // The terms' title sits right above the terms box: four times enlarged, to see its glyphs whole.
        const QImage title = licence.grab(QRect(15, 170, 300, 30)).toImage();
        SaveImage(title.scaled(title.size() * 4), "licence_title_enlarged");
    }
    {
        client::CShowEulaDlg page(texts(), [] {});
        SavePage(page, "licence_page");
    }
    {
        client::CResetDlg prompt(texts(), RecordingRestarter().restarter());
        Save(prompt, "restart_prompt");
    }
    {
        // Both settings are written before the page is built, so they are in place for anything it
        // reads while being constructed. These calls return 1 on success.
        ASSERT_EQ(WriteProductDword(kLastInquiryValue, 1767184200), 1);
        ASSERT_EQ(WriteLiveOption(kLiveOptionWednesday), 1);
        client::ResetCHDlg page(texts(), RecordingRestarter().restarter());
        SavePage(page, "restart_page");
    }
}

TEST_P(DialogPicturesTest, TheTextsAreInTheLanguagesFace) {
    // Comparing addresses works because the suite is instantiated with pointers to these same
    // globals.
    const bool korean = GetParam() == &dialog_test::kKoreanRun;
    client::CResetDlg prompt(texts(), RecordingRestarter().restarter());
    EXPECT_EQ(prompt.heading().style().face(), QString::fromUtf8(korean ? "맑은 고딕" : "Segoe UI"));
    // Checked in both directions: the phrase must be present in Korean and absent in English.
    EXPECT_EQ(prompt.heading().text().contains(QString::fromUtf8("다시 시작")), korean);
    // style().face() is only the name asked for. QFontInfo reports the family Qt really matched,
    // which shows whether the substitutions installed with the texts took effect and needs the
    // expected fonts on the computer.
    QFont font(prompt.heading().style().face());
    font.setPixelSize(23);
    EXPECT_EQ(QFontInfo(font).family(),
              korean ? QStringLiteral("NanumGothic") : QStringLiteral("DejaVu Sans"));
}

// Only addresses are taken during static initialisation, so it does not matter whether the runs in
// the other source file are constructed yet. The last argument names the tests by language, and
// gtest requires such names to be unique.
INSTANTIATE_TEST_SUITE_P(Languages, DialogPicturesTest,
                         ::testing::Values(&dialog_test::kEnglishRun, &dialog_test::kKoreanRun),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
