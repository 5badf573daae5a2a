// The update list panel on the offscreen platform: clicks, the labels' sorts, the double-click, the
// status lines, the decoration, and pictures of it in English and Korean under <build>/screenshots/pages.

#include "client/pages/update_list_panel.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/settings/product_settings.h"
#include "platform/registry_store.h"
#include "tests/client/pages/page_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/ui/offscreen_app.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/list/w_header_ctrl.h"
#include "ui/skin/skin.h"
#include "ui/text/language_file.h"

namespace {

namespace fs = std::filesystem;
using page_test::Item;
using page_test::Records;

// The colour expected for the outline of the list and of the heading cells; the pixel tests
// compare it exactly.
const QColor kFrame(214, 206, 226);

// Turns a report of a language file that did not load into a test failure, so a test cannot go on
// unnoticed with missing texts.
class NoReports : public LanguageFileReporter {
public:
    void ReportLoadFailure(const fs::path& file, const std::string& reason) override {
        ADD_FAILURE() << file << ": " << reason;
    }
};

// The client's language file for the machine's language, loaded as the client loads it: from the
// product's Resource folder of a machine whose installed language is `install_language`.
void LoadClientTexts(MessageContents& table, const std::u16string& install_language) {
    // The registry and the product folder are both looked up on the current machine root, so a
    // test root must be in place before this is called. An ASSERT that fails here leaves this
    // function and not the test that called it.
    long status = 0;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_TRUE(store);
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine,
                               "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", key),
              0);
    ASSERT_EQ(store->SetValue(key, "InstallLanguage", platform::REG_SZ,
                              platform::EncodeRegistryString(install_language)),
              0);
    const fs::path resource = ProductPath("Resource");
    fs::create_directories(resource);
    // Both language files are put in place whichever language is asked for, so the choice between
    // them is left to LoadLanguageFile.
    for (const char* file : {"TavMain_english.dat", "TavMain_korean.dat"}) {
        fs::copy_file(fs::path(PATCHWELL_LANGUAGE_DIR) / file, resource / file,
                      fs::copy_options::overwrite_existing);
    }
    NoReports reporter;
    LoadLanguageFile(table, kClientLanguageFiles, reporter);
}

// A page-sized window holding the panel, the way a page embeds it.
struct PanelFixture {
    // The callbacks record what the panel asks and which row it opens, and both hold `this`, so
    // the fixture must not be moved. A test can set `answer` before a click to choose between OK
    // and Cancel.
    explicit PanelFixture(const MessageContents& texts, const UpdateListControlIds& ids = kCheckPageControls)
        : panel(
              texts, ids,
              [this](std::u16string_view message) {
                  questions.emplace_back(message);
                  return answer;
              },
              [this](ui::CWListCtrl& list, int row) {
                  opened.push_back({&list, row});
              },
              &page) {
        page.resize(kUpdatePageSize);
        page.show();
        // Simulated clicks and pictures need a window that is really on show, so the fixture waits
        // for it before a test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    // The centre of `row`'s cell in `column`, in the list's coordinates.
    QPoint Cell(int row, int column) const {
        // The row gives the height and the widths of the columns before `column` give the left
        // edge. With widths 29, 30 and 255, the centre of column 2 lies 29 + 30 + 127 = 186 to the
        // right of the row's left edge.
        const QRect item = panel.List()->ItemRect(row);
        int left = item.left();
        for (int c = 0; c < column; ++c) {
            left += panel.List()->GetColumnWidth(c);
        }
        return QPoint(left + panel.List()->GetColumnWidth(column) / 2, item.center().y());
    }
    void ClickCell(int row, int column) {
        QTest::mouseClick(panel.List(), Qt::LeftButton, {}, Cell(row, column));
    }
    std::string Column(int column) const {
        std::string texts;
        for (int row = 0; row < panel.List()->GetItemCount(); ++row) {
            texts += (row > 0 ? "," : "") +
                     QString::fromStdU16String(panel.List()->GetItemText(row, column)).toStdString();
        }
        return texts;
    }

    // The order of these members matters. Qt needs its application object before the first widget,
    // so `app` comes ahead of `page`. `panel` comes last because it is given `page` and its
    // callbacks use the members above; it is also the first to be destroyed, while those still
    // exist.
    QApplication& app = OffscreenApp();
    QWidget page;
    int answer = kConfirmOk;
    std::vector<std::u16string> questions;
    std::vector<std::pair<ui::CWListCtrl*, int>> opened;
    UpdateListPanel panel;
};

// A fill sorts these by kind into KB-0001 (5), KB-0004 (12, independent), KB-0003 (15) and KB-0002
// (25), and the row numbers in the tests refer to that order. The records also carry an escaped
// ampersand, a date with leading blanks, a date without a time, a long name and a restart command.
Records SampleRecords() {
    Records::Fields reset =
        Item("KB-0004", "Audio driver &amp; control panel", "12", "1", "2009-02-14 08:00:00");
    reset.push_back({"GROUPCMD/ITEMCMDLINE/ITEMCMD", "RESET"});
    return Records({Item("KB-0002", "Touch pad driver", "25", "0", "  2008-12-01 10:00:00"),
                    Item("KB-0001", "BIOS update for the mainboard of this notebook model", "5"), reset,
                    Item("KB-0003", "Wireless network driver", "15", "0", "2010-05-06")});
}

// A picture that cannot be written fails the test but does not stop it.
void Save(QWidget& widget, const QString& name) {
    const QString path = ScreenshotFolder(QStringLiteral("pages")) + QLatin1Char('/') + name + ".png";
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

class UpdateListPanelTest : public testing::Test {
protected:
    // Both calls come before the first test, so each panel is built with the application and the
    // font substitutions in place.
    static void SetUpTestSuite() {
        OffscreenApp();
        InstallUiFontSubstitutions();
    }
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // machine root and sees no registry values seeded by another.
    const TestMachineRoot machine_;
};

TEST_F(UpdateListPanelTest, ClicksTickRowsAndEnableTheButton) {
    PanelFixture fixture(page_test::BracketTexts());
    Records records = SampleRecords();
    fixture.panel.Fill(records.Items());
    ASSERT_EQ(fixture.Column(kKindColumn), "5,12,15,25");
    EXPECT_FALSE(fixture.panel.ActionButton()->isEnabled());

    // Rows 0 and 2 are the ordinary KB-0001 and KB-0003, so both ticks are accepted without a
    // question.
    fixture.ClickCell(0, kTickColumn);
    fixture.ClickCell(2, kTickColumn);
    EXPECT_EQ(fixture.Column(kCheckedColumn), "T,F,T,F");
    EXPECT_EQ(fixture.panel.List()->GetItemImage(0, kTickColumn), kTickedBoxImage);
    EXPECT_TRUE(fixture.panel.ActionButton()->isEnabled());
    EXPECT_EQ(fixture.panel.CountLine()->text(), "[STR_UPDATE_MSG56] 2[STR_UPDATE_MSG57]");

    // The independent row asks first; Cancel leaves everything as it was.
    fixture.answer = kConfirmCancel;
    // Row 1 is KB-0004, the independent one. Clicking it over two ordinary ticks raises the
    // question, and the Cancel set above keeps T,F,T,F and the count of 2.
    fixture.ClickCell(1, kTickColumn);
    EXPECT_EQ(fixture.questions, std::vector<std::u16string>{u"[STR_UPDATE_MSG58]"});
    EXPECT_EQ(fixture.Column(kCheckedColumn), "T,F,T,F");
    EXPECT_EQ(fixture.panel.CountLine()->text(), "[STR_UPDATE_MSG56] 2[STR_UPDATE_MSG57]");

    // A click in the name column ticks nothing.
    fixture.ClickCell(3, kNameColumn);
    EXPECT_EQ(fixture.Column(kCheckedColumn), "T,F,T,F");
    EXPECT_TRUE(fixture.panel.ActionButton()->isEnabled());
}

TEST_F(UpdateListPanelTest, TheDateLabelSortsAscendingEachTime) {
    PanelFixture fixture(page_test::BracketTexts());
    Records records = SampleRecords();
    fixture.panel.Fill(records.Items());
    // The second pass expects the same order as the first, so a label that reversed its sort when
    // clicked again would fail here.
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        QTest::mouseClick(fixture.panel.Label(kDateColumn), Qt::LeftButton);
        EXPECT_EQ(fixture.Column(kDateColumn), "2008-11-03,2008-12-01,2009-02-14,2010-05-06");
    }
    // The names all differ, so the order after the name sort does not depend on the version sort
    // before it: Audio, BIOS, Touch, Wireless, which are KB-0004, KB-0001, KB-0002 and KB-0003.
    QTest::mouseClick(fixture.panel.Label(kVersionColumn), Qt::LeftButton);
    QTest::mouseClick(fixture.panel.Label(kNameColumn), Qt::LeftButton);
    EXPECT_EQ(fixture.Column(kIdColumn), "KB-0004,KB-0001,KB-0002,KB-0003");
}

TEST_F(UpdateListPanelTest, ADoubleClickOnARowOpensItsDetails) {
    PanelFixture fixture(page_test::BracketTexts());
    Records records = SampleRecords();
    fixture.panel.Fill(records.Items());
    QTest::mouseDClick(fixture.panel.List(), Qt::LeftButton, {}, fixture.Cell(1, kNameColumn));
    ASSERT_EQ(fixture.opened.size(), 1u);
    EXPECT_EQ(fixture.opened[0].first, fixture.panel.List());
    EXPECT_EQ(fixture.opened[0].second, 1);
    // Below the last row: nothing.
    QTest::mouseDClick(fixture.panel.List(), Qt::LeftButton, {}, QPoint(100, 180));
    EXPECT_EQ(fixture.opened.size(), 1u);
}

TEST_F(UpdateListPanelTest, TheControlsSitWhereThePagesWantThem) {
    for (const UpdateListControlIds& ids : {kCheckPageControls, kDownloadedPageControls}) {
        PanelFixture fixture(page_test::BracketTexts(), ids);
        UpdateListPanel& panel = fixture.panel;
        // The three labels join without a gap: the name label runs from 18 to 318, the version
        // label on to 398 and the date label to 503. They end at 65 + 20 = 85, which is where the
        // list begins.
        const std::pair<int, QRect> places[] = {
            {ids.title, QRect(18, 18, 490, 30)},           {ids.list, QRect(18, 85, 480, 190)},
            {ids.name_label, QRect(18, 65, 300, 20)},      {ids.version_label, QRect(318, 65, 80, 20)},
            {ids.date_label, QRect(398, 65, 105, 20)},     {ids.count_line, QRect(18, 296, 300, 21)},
            {ids.action_button, QRect(301, 289, 216, 25)}, {ids.status_check, QRect(35, 336, 480, 15)},
            {ids.status_update, QRect(35, 354, 480, 15)},  {ids.status_mode, QRect(35, 372, 480, 34)},
        };
        // The same places are expected for both sets of control ids, so the two pages differ in
        // their ids and not in their layout.
        for (const auto& [id, place] : places) {
            SCOPED_TRACE(id);
            ASSERT_NE(panel.Control(id), nullptr);
            EXPECT_EQ(panel.Control(id)->geometry(), place);
        }
        EXPECT_EQ(panel.Control(ids.list), panel.List());
        EXPECT_EQ(panel.Control(ids.action_button), panel.ActionButton());
        EXPECT_FALSE(panel.List()->Header()->isEnabled());
        EXPECT_EQ(panel.Title()->text(), "[STR_UPDATE_MSG01]");
        EXPECT_EQ(panel.ActionButton()->text(), "[STR_BTN_MSG09]");
        EXPECT_EQ(panel.CountLine()->text(), "[STR_UPDATE_MSG56] 0[STR_UPDATE_MSG57]");
    }
}

TEST_F(UpdateListPanelTest, TheStatusLinesAreReadWhenRefreshed) {
    PanelFixture fixture(page_test::BracketTexts());
    // The value is written after the panel was built, so the texts below can show it only if
    // RefreshStatusLines reads the registry again. No time of a last inquiry is seeded, and the
    // first two lines then share the same second text.
    page_test::SeedProductKey({{kLiveOptionValue, 103}});
    fixture.panel.RefreshStatusLines();
    EXPECT_EQ(fixture.panel.StatusLine(0)->text(), "[STR_UPDATE_MSG08] [STR_UPDATE_MSG49]");
    EXPECT_EQ(fixture.panel.StatusLine(1)->text(), "[STR_UPDATE_MSG09] [STR_UPDATE_MSG49]");
    EXPECT_EQ(fixture.panel.StatusLine(2)->text(),
              "[STR_UPDATE_MSG10] [STR_UPDATE_MSG22], [STR_UPDATE_MSG17]");
}

TEST_F(UpdateListPanelTest, TheDecorationFramesTheListAndMarksTheStatusLines) {
    PanelFixture fixture(page_test::BracketTexts());
    // The heading labels stand over the cells; hidden, the cells' edges show.
    for (const int column : {kNameColumn, kVersionColumn, kDateColumn}) {
        fixture.panel.Label(column)->hide();
    }
    // The picture is taken with the decoration on; the labels had to be hidden first, as a grab
    // shows child widgets over what the panel paints.
    const QImage picture = fixture.panel.grab().toImage();
    // The list frame's outline (its right edge beside the list lies under the list's scroll bar) and the
    // heading cells, which share their edges at 327 and 402.
    for (const QPoint point : {QPoint(17, 150), QPoint(300, 275), QPoint(17, 65), QPoint(514, 70),
                               QPoint(327, 75), QPoint(402, 75), QPoint(514, 84), QPoint(200, 84)}) {
        // Packs both coordinates into one number for the failure message: the point (17, 150)
        // reads 17150. As y stays below 1000, no two points share a number.
        SCOPED_TRACE(point.x() * 1000 + point.y());
        EXPECT_EQ(picture.pixelColor(point), kFrame);
    }
    // These points lie one pixel outside the outline, at 515 against 514 or 276 against 275, or
    // just inside a cell, so a line that is too thick or shifted by one pixel is caught.
    for (const QPoint point : {QPoint(515, 150), QPoint(515, 70), QPoint(300, 276), QPoint(16, 150),
                               QPoint(200, 75), QPoint(328, 75), QPoint(403, 75)}) {
        SCOPED_TRACE(point.x() * 1000 + point.y());
        EXPECT_EQ(picture.pixelColor(point), QColor(Qt::white));
    }
    // The size is checked first, because the area cut from the picture below has to have the same
    // size to compare equal.
    const QImage separator = LoadSkinBitmap(193).toImage();
    ASSERT_EQ(separator.size(), QSize(500, 1));
    // QImage treats pictures in different pixel formats as unequal even when their colours agree,
    // so the bitmap is first converted to the format of the grab.
    EXPECT_EQ(picture.copy(18, 330, 500, 1), separator.convertToFormat(picture.format()));
    const QImage bullet = LoadSkinBitmap(194).toImage().convertToFormat(picture.format());
    ASSERT_EQ(bullet.size(), QSize(6, 9));
    // The tops follow the status lines at 336, 354 and 372 with an offset of 4. The marks cover x
    // from 19 to 24 and so stay left of the text, which starts at 35.
    for (const int top : {340, 358, 376}) {
        EXPECT_EQ(picture.copy(19, top, 6, 9), bullet) << top;
    }
    // Hiding the decoration must clear both parts: (17, 150) was on the frame and (19, 344) lies
    // within the first mark, which covers y from 340 to 348.
    fixture.panel.SetDecorationShown(false);
    const QImage bare = fixture.panel.grab().toImage();
    EXPECT_EQ(bare.pixelColor(17, 150), QColor(Qt::white));
    EXPECT_EQ(bare.pixelColor(19, 344), QColor(Qt::white));
}

TEST_F(UpdateListPanelTest, AWholeDateFitsTheDateColumnInEitherFace) {
    for (const QString& face : {QStringLiteral("Segoe UI"), QString::fromUtf16(u"맑은 고딕")}) {
        SCOPED_TRACE(face.toStdString());
        const QFont font = UpdateListFont(face);
        // 90 is the width of the date column, so a whole date may take up to 82 pixels. The limits
        // of 13 and 18 on the font's size hold at the same time, so the date must not be made to
        // fit by shrinking the font further.
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(QStringLiteral("2008-11-03")), 90 - 8);
        EXPECT_LE(font.pixelSize(), 18);
        EXPECT_GE(font.pixelSize(), 13);
        EXPECT_EQ(font.weight(), QFont::Medium);
    }
}

struct Language {
    const char* name;
    const char* lang;
    std::u16string install_language;
};

// Runs the panel with the real language files instead of bracketed texts, once for each language,
// and saves a picture of both.
TEST_F(UpdateListPanelTest, PicturesOfThePanelWithSomeRowsTicked) {
    for (const Language& language :
         {Language{"english", "en_US.UTF-8", u"0409"}, Language{"korean", "ko_KR.UTF-8", u"0412"}}) {
        SCOPED_TRACE(language.name);
        // Each pass has its own machine root, declared before anything is written, so the English
        // pass leaves no registry values or copied files to the Korean one.
        const TestMachineRoot machine;
        // LANG and the InstallLanguage value name the same language, and both are in place before
        // the texts are loaded. The variable is taken away again right after that.
        setenv("LANG", language.lang, 1);
        MessageContents texts;
        LoadClientTexts(texts, language.install_language);
        unsetenv("LANG");
        page_test::SeedProductKey({{kLastInquiryValue, 1225704030}, {kLiveOptionValue, 100}});
        PanelFixture fixture(texts, kDownloadedPageControls);
        Records records = SampleRecords();
        fixture.panel.Fill(records.Items());
        fixture.panel.RefreshStatusLines();
        // Rows 0 and 2 are ordinary, so both ticks go through without a question that would need
        // an answer.
        fixture.ClickCell(0, kTickColumn);
        fixture.ClickCell(2, kTickColumn);
        EXPECT_TRUE(fixture.panel.ActionButton()->isEnabled());
        const bool korean = std::string(language.name) == "korean";
        EXPECT_EQ(texts.GetUiFontName(), korean ? u"맑은 고딕" : u"Segoe UI");
        // QFontInfo tells which font is really used, while GetUiFontName gives the name that was
        // asked for. The two differ here because the substitutions installed for the suite map one
        // to the other.
        EXPECT_EQ(QFontInfo(fixture.panel.List()->font()).family(),
                  korean ? QStringLiteral("NanumGothic") : QStringLiteral("DejaVu Sans"));
        Save(fixture.page, QStringLiteral("update_list_panel_") + language.name);
    }
}

}  // namespace
