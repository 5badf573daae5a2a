// The four pages as widgets on the offscreen platform: their views, a pixel probe of the check bar, the
// day list's two signals for one choice, and a picture of each view.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "client/pages/check_page.h"
#include "client/pages/downloaded_page.h"
#include "client/pages/history_page.h"
#include "client/pages/page_text.h"
#include "client/pages/settings_page.h"
#include "engine/catalog/catalog_search.h"
#include "engine/install/install_report.h"
#include "engine/inventory/machine_info.h"
#include "engine/settings/product_settings.h"
#include "tests/client/pages/page_model_helpers.h"
#include "tests/ui/offscreen_app.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/text/language_file.h"

namespace {

class QuietReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        ADD_FAILURE() << file << ": " << reason;
    }
};

std::unique_ptr<MessageContents> EnglishTexts() {
    auto texts = std::make_unique<MessageContents>(kClientLanguageFiles.entries);
    QuietReporter reporter;
    LoadLanguageFileFrom(*texts, PATCHWELL_LANGUAGE_DIR, "ENGLISH", kClientLanguageFiles, reporter);
    return texts;
}

void SavePicture(QWidget& widget, const QString& name) {
    EXPECT_TRUE(SaveScreenshot(widget.grab().toImage(), QStringLiteral("client/pages"), name))
        << name.toStdString();
}

std::string Content(const std::string& id, const std::string& name, int kind, const std::string& version) {
    return "<content><ID>" + id + "</ID><NAME>" + name + "</NAME><VERSION>" + version + "</VERSION><KIND>" +
           std::to_string(kind) +
           "</KIND><BULLETINEDATE>2008-11-03 "
           "10:20:30</BULLETINEDATE><INDEPENDENTINSTALL>0</INDEPENDENTINSTALL>"
           "<FILESIZE>2048</FILESIZE><GROUPCMD><ITEMCMDLINE><ITEMCMD>GENERAL_EXECUTION</ITEMCMD></"
           "ITEMCMDLINE>"
           "</GROUPCMD></content>";
}

class PageWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        OffscreenApp();
        InstallUiFontSubstitutions();
    }

    PageWidgetTest() : texts_(EnglishTexts()) {}

    page_test::PageMachine machine_;
    std::unique_ptr<MessageContents> texts_;
    MXSortedPtrList items_{CompareUpdateItems};
    CheckProgress progress_;
    MachineInfo machine_info_;
    page_test::ScriptedDialogs dialogs_;
    page_test::RecordedHost host_;
};

TEST_F(PageWidgetTest, CheckPageViewsAndBar) {
    machine_.WriteDocument(kSearchedCatalogFile,
                           "<contentCatalog>" + Content("NP-1", "Display driver &amp; panel", 5, "2.1") +
                               Content("NP-2", "Sound update", 15, "1.0.4") + "</contentCatalog>");
    std::function<void()> ended;
    bool startable = true;
    client::CheckPageEngine engine;
    engine.items = &items_;
    engine.progress = &progress_;
    engine.machine = &machine_info_;
    engine.start_check = [&](std::function<void()> done) {
        if (!startable) {
            return false;
        }
        progress_.state = kCheckRunning;
        progress_.shownPercent = 0;
        progress_.percent = 25;
        ended = std::move(done);
        return true;
    };
    std::vector<std::string> messages;
    client::CUpdateChkDlg_2 page(*texts_, engine, dialogs_, host_, {}, {},
                                 [&](std::string_view text) { messages.emplace_back(text); });
    page.show();
    page.ShowIntro();
    EXPECT_TRUE(page.Control(1014)->isVisible());
    EXPECT_TRUE(page.CheckButton()->isVisible());
    EXPECT_FALSE(page.Control(1012)->isVisible());
    SavePicture(page, "check-intro");

    QTest::mouseClick(page.CheckButton(), Qt::LeftButton);
    EXPECT_FALSE(page.CheckButton()->isVisible());
    EXPECT_TRUE(page.Control(1091)->isVisible());
    QTest::qWait(250);
    EXPECT_EQ(static_cast<CFontStatic*>(page.Control(1067))->text(), QStringLiteral("25 %"));
    const QImage quarter = page.grab().toImage();
    SavePicture(page, "check-checking-25");
    progress_.percent = 75;
    QTest::qWait(250);
    EXPECT_EQ(static_cast<CFontStatic*>(page.Control(1067))->text(), QStringLiteral("75 %"));
    const QImage three_quarters = page.grab().toImage();
    SavePicture(page, "check-checking-75");
    // Between 100 and 300 pixels of fill the bar changed; before 100 it did not.
    EXPECT_NE(quarter.pixel(22 + 200, 158), three_quarters.pixel(22 + 200, 158));
    EXPECT_EQ(quarter.pixel(22 + 50, 158), three_quarters.pixel(22 + 50, 158));

    progress_.percent = 100;
    progress_.state = kCheckItemsFound;
    ended();
    QTest::qWait(50);
    EXPECT_TRUE(page.Control(1012)->isVisible());
    EXPECT_FALSE(page.Control(1091)->isVisible());
    EXPECT_EQ(page.Panel()->Model().Rows().RowCount(), 2);
    EXPECT_FALSE(page.Panel()->ActionButton()->isEnabled());
    SavePicture(page, "check-list");

    startable = false;
    page.ShowIntro();
    QTest::mouseClick(page.CheckButton(), Qt::LeftButton);
    EXPECT_TRUE(page.Control(1018)->isVisible());
    EXPECT_EQ(static_cast<CFontStatic*>(page.Control(1018))->text(),
              client::ToQString(texts_->LookupUiText(u"STR_UPDATE_MSG51_TITLE")));
    SavePicture(page, "check-failed");
    EXPECT_TRUE(messages.empty());
}

TEST_F(PageWidgetTest, DownloadedPageListsWhatWaits) {
    machine_.WriteDocument(
        kDownloadedCatalogFile,
        "<DownloadedCatalog><Item><ID>NP-7</ID><NAME>Fish &amp; Chips reader</NAME>"
        "<VERSION>3.0</VERSION><KIND>5</KIND><FILESIZE>100</FILESIZE></Item></DownloadedCatalog>");
    client::DownloadedPageEngine engine;
    engine.items = &items_;
    client::CUpdateChkDlg_1 page(*texts_, engine, dialogs_, host_, {}, {}, {});
    page.show();
    page.FillUpdateList();
    ASSERT_EQ(page.Panel()->Model().Rows().RowCount(), 1);
    EXPECT_EQ(page.Panel()->Model().Rows().Text(0, 2), u"Fish & Chips reader");
    SavePicture(page, "downloaded-list");
}

TEST_F(PageWidgetTest, DownloadedPageSortedByNameInstallsWhatWasTickedById) {
    auto item = [](const char* id, const char* name, const char* kind) {
        return std::string("<Item><ID>") + id + "</ID><NAME>" + name + "</NAME><KIND>" + kind +
               "</KIND><ItemCommand><ITEMCMD>RESET</ITEMCMD></ItemCommand></Item>";
    };
    machine_.WriteDocument(kDownloadedCatalogFile, "<DownloadedCatalog>" + item("X", "Zulu", "5") +
                                                       item("Y", "Alpha", "6") + item("Z", "Mike", "7") +
                                                       "</DownloadedCatalog>");
    client::DownloadedPageEngine engine;
    engine.items = &items_;
    std::vector<std::string> seen;
    dialogs_.while_installing = [&] {
        for (const UpdateItem& listed : items_) {
            seen.push_back(listed.id + (listed.selected == 1 ? "+" : "-"));
        }
    };
    client::CUpdateChkDlg_1 page(*texts_, engine, dialogs_, host_, {}, {}, {});
    page.show();
    page.FillUpdateList();
    QTest::mouseClick(page.Panel()->Control(1082), Qt::LeftButton);
    const ui::CWListCtrl& list = *page.Panel()->List();
    ASSERT_EQ(list.GetItemText(0, 2), u"Alpha");
    ASSERT_EQ(list.GetItemText(1, 2), u"Mike");
    QTest::mouseClick(page.Panel()->List(), Qt::LeftButton, {}, list.ItemRect(1).topLeft() + QPoint(12, 8));
    ASSERT_TRUE(page.Panel()->ActionButton()->isEnabled());
    QTest::mouseClick(page.Panel()->ActionButton(), Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<std::string>{"X-", "Y-", "Z+"}));
    EXPECT_EQ(host_.after_installation, std::vector<int>{0});
}

TEST_F(PageWidgetTest, HistoryPageListsTheInstallations) {
    machine_.WriteDocument(
        kUpdateHistoryFile,
        "<UpdateHistoryView><History><NAME>Display driver &amp; panel</NAME><VERSION>2.1</VERSION>"
        "<BULLETINEDATE>2008-11-03 10:20:30</BULLETINEDATE><INSTALLDATE>2008-12-03 14:05:09"
        "</INSTALLDATE></History></UpdateHistoryView>");
    client::CUpdateLogDlg page(*texts_);
    page.show();
    page.FillHistoryList();
    page.FillHistoryList();
    ASSERT_EQ(page.List()->GetItemCount(), 1);
    EXPECT_EQ(page.List()->GetItemText(0, 3), u"2008-12-03");
    EXPECT_EQ(page.List()->GetItemText(0, 0), u"Display driver & panel");
    SavePicture(page, "history");
}

TEST_F(PageWidgetTest, SettingsDayChoiceCountsOnce) {
    ASSERT_EQ(WriteLiveOption(103), 1);
    client::CConfigDlg page(*texts_, LiveOptionStore::ProductKey());
    page.show();
    EXPECT_TRUE(page.Radio(0)->GetCheck());
    EXPECT_EQ(page.DayList()->currentIndex(), 3);
    EXPECT_FALSE(page.OkButton()->isEnabled());
    SavePicture(page, "settings-103");
    // Choosing the stored day again: the selection and the rewritten edit field, one choice.
    emit page.DayList()->activated(3);
    page.DayList()->lineEdit()->setText(page.DayList()->itemText(3));
    EXPECT_FALSE(page.OkButton()->isEnabled());
    QTest::keyClick(page.DayList(), Qt::Key_Down);
    EXPECT_EQ(page.DayList()->currentIndex(), 4);
    EXPECT_TRUE(page.OkButton()->isEnabled());
    QTest::mouseClick(page.OkButton(), Qt::LeftButton);
    EXPECT_EQ(ReadLiveOption(), 104u);
    EXPECT_FALSE(page.OkButton()->isEnabled());
    // A label click checks its option.
    QTest::mouseClick(page.OptionLabel(2), Qt::LeftButton);
    EXPECT_TRUE(page.Radio(2)->GetCheck());
    EXPECT_FALSE(page.Radio(0)->GetCheck());
    EXPECT_FALSE(page.DayList()->isEnabled());
    EXPECT_TRUE(page.CancelButton()->isEnabled());
    SavePicture(page, "settings-changed");
    QTest::mouseClick(page.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(page.Radio(0)->GetCheck());
    EXPECT_FALSE(page.CancelButton()->isEnabled());
}

}  // namespace
