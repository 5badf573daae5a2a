#include "client/pages/downloaded_page_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/install/install_report.h"
#include "tests/client/pages/page_model_helpers.h"

namespace {

using client::DownloadedPageModel;
using Outcome = DownloadedPageModel::Outcome;

std::string Command(const std::string& keyword, const std::string& arg1 = "", bool with_arg3 = true) {
    return "<ItemCommand><ITEMCMD>" + keyword + "</ITEMCMD><ITEMCMDARG1>" + arg1 +
           "</ITEMCMDARG1><ITEMCMDARG2>b</ITEMCMDARG2>" + (with_arg3 ? "<ITEMCMDARG3>c</ITEMCMDARG3>" : "") +
           "</ItemCommand>";
}

std::string Item(const std::string& id, const std::string& name, int kind, const std::string& commands) {
    return "<Item><ID>" + id + "</ID><NAME>" + name + "</NAME><VERSION>2.0</VERSION><KIND>" +
           std::to_string(kind) +
           "</KIND><AUTOINSTALL>0</AUTOINSTALL><INDEPENDENTINSTALL>0</INDEPENDENTINSTALL>"
           "<FILESIZE>1024</FILESIZE>" +
           commands + "</Item>";
}

class DownloadedPageTest : public ::testing::Test {
protected:
    DownloadedPageTest() {
        engine_.items = &items_;
        engine_.init_install_session = [this] { calls_.push_back("init"); };
        dialogs_.while_installing = [this] {
            calls_.push_back("install");
            for (const UpdateItem& item : items_) {
                seen_.push_back(item.id + (item.selected == 1 ? "+" : "-"));
            }
        };
    }

    DownloadedPageModel& Page() {
        if (!page_) {
            page_.emplace(engine_, rows_, dialogs_, host_,
                          [this](std::string_view text) { messages_.emplace_back(text); });
        }
        return *page_;
    }

    void WriteCatalog(const std::string& items) {
        machine_.WriteDocument(kDownloadedCatalogFile,
                               "<DownloadedCatalog>" + items + "</DownloadedCatalog>");
    }

    const UpdateItem* Find(const std::string& id) {
        for (const UpdateItem& item : items_) {
            if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }

    page_test::PageMachine machine_;
    MXSortedPtrList items_{CompareUpdateItems};
    client::DownloadedPageEngine engine_;
    page_test::RecordedRows rows_;
    page_test::ScriptedDialogs dialogs_;
    page_test::RecordedHost host_;
    std::vector<std::string> messages_;
    std::vector<std::string> calls_;
    std::vector<std::string> seen_;
    std::optional<DownloadedPageModel> page_;
};

TEST_F(DownloadedPageTest, EveryItemIsListedAndTheAmpersandShowsPlain) {
    WriteCatalog(Item("A", "Fish &amp; Chips", 25, Command("RESET")) + Item("B", "Bravo", 5, ""));
    items_.Insert(std::make_unique<UpdateItem>());
    Page().FillUpdateList();
    ASSERT_EQ(rows_.RowCount(), 2);
    EXPECT_EQ(rows_.rows[0].id, u"B");
    EXPECT_EQ(rows_.rows[1].name, u"Fish & Chips");
}

TEST_F(DownloadedPageTest, TheMiddleOfThreeTickedInstallsAllThreeInOrderOnlyItSelected) {
    WriteCatalog(
        Item("A", "Alpha", 25, Command("GENERAL_EXECUTION", "a.bin")) +
        Item("B", "Bravo &amp; Co", 15, Command("GENERAL_EXECUTION", "b.bin", false) + Command("RESET")) +
        Item("C", "Charlie", 5, ""));
    Page().FillUpdateList();
    rows_.Tick(u"B");
    Page().OnRowsTicked();
    EXPECT_TRUE(Page().actionEnabled());
    EXPECT_EQ(Page().OnInstallButton(), Outcome::kHandedOver);
    EXPECT_EQ(calls_, (std::vector<std::string>{"init", "install"}));
    EXPECT_EQ(seen_, (std::vector<std::string>{"C-", "B+", "A-"}));
    const UpdateItem* b = Find("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "Bravo & Co");
    EXPECT_EQ(b->filesize, "1024");
    ASSERT_EQ(b->CommandCount(), 2);
    EXPECT_EQ(b->commands[0].command, "GENERAL_EXECUTION");
    EXPECT_EQ(b->commands[0].args[0], "b.bin");
    EXPECT_EQ(b->commands[0].args[2], "");
    EXPECT_EQ(b->commands[1].command, "RESET");
    EXPECT_EQ(b->downloaded, 0);
    EXPECT_EQ(Find("C")->CommandCount(), 0);
    EXPECT_EQ(host_.after_installation, std::vector<int>{0});
}

TEST_F(DownloadedPageTest, SortedByNameTheTicksStillFollowTheIds) {
    WriteCatalog(Item("X", "Zulu", 5, Command("RESET")) + Item("Y", "Alpha", 6, Command("RESET")) +
                 Item("Z", "Mike", 7, Command("RESET")));
    Page().FillUpdateList();
    rows_.SortByName();
    ASSERT_EQ(rows_.rows[0].id, u"Y");
    rows_.Tick(u"Z");
    Page().OnInstallButton();
    EXPECT_EQ(seen_, (std::vector<std::string>{"X-", "Y-", "Z+"}));
}

TEST_F(DownloadedPageTest, TwoItemsOfOneIdAreBothSelected) {
    WriteCatalog(Item("A", "First", 5, Command("RESET")) + Item("A", "Second", 5, Command("RESET")) +
                 Item("B", "Other", 5, Command("RESET")));
    Page().FillUpdateList();
    rows_.Tick(u"A");
    Page().OnInstallButton();
    EXPECT_EQ(seen_, (std::vector<std::string>{"A+", "A+", "B-"}));
}

TEST_F(DownloadedPageTest, NoTickedRowEmptiesTheListAndOpensNothing) {
    WriteCatalog(Item("A", "Alpha", 5, Command("RESET")));
    Page().FillUpdateList();
    items_.Insert(std::make_unique<UpdateItem>());
    EXPECT_EQ(Page().OnInstallButton(), Outcome::kNothing);
    EXPECT_TRUE(items_.IsEmpty());
    EXPECT_EQ(dialogs_.installs, 0);
    EXPECT_TRUE(host_.after_installation.empty());
}

TEST_F(DownloadedPageTest, ADocumentThatFailsOnInstallShowsErrorRefillsAndStops) {
    WriteCatalog(Item("A", "Alpha", 5, Command("RESET")));
    Page().FillUpdateList();
    rows_.Tick(u"A");
    Page().OnRowsTicked();
    machine_.WriteDocument(kDownloadedCatalogFile, "<DownloadedCatalog><Item>");
    EXPECT_EQ(Page().OnInstallButton(), Outcome::kNotParsed);
    EXPECT_EQ(messages_, (std::vector<std::string>{"ERROR", "LOAD ERROR - CH_1"}));
    EXPECT_TRUE(items_.IsEmpty());
    EXPECT_EQ(dialogs_.installs, 0);
    EXPECT_TRUE(host_.after_installation.empty());
    EXPECT_EQ(rows_.RowCount(), 0);
    EXPECT_FALSE(Page().actionEnabled());
}

TEST_F(DownloadedPageTest, AnItemWithMoreThanThirtyCommandsIsRefused) {
    std::string many;
    for (int i = 0; i < 31; ++i) {
        many += Command("GENERAL_EXECUTION", "p" + std::to_string(i));
    }
    std::string thirty;
    for (int i = 0; i < 30; ++i) {
        thirty += Command("GENERAL_EXECUTION", "p" + std::to_string(i));
    }
    WriteCatalog(Item("MANY", "Many", 5, many) + Item("THIRTY", "Thirty", 5, thirty));
    Page().FillUpdateList();
    rows_.Tick(u"MANY");
    rows_.Tick(u"THIRTY");
    Page().OnInstallButton();
    EXPECT_EQ(seen_, std::vector<std::string>{"THIRTY+"});
    EXPECT_EQ(Find("THIRTY")->CommandCount(), 30);
}

TEST_F(DownloadedPageTest, TheRestartResultsReachTheMainWindowBeforeItsStep) {
    WriteCatalog(Item("A", "Alpha", 5, Command("RESET")));
    Page().FillUpdateList();
    rows_.Tick(u"A");
    dialogs_.install = {2, 1, 0};
    Page().OnInstallButton();
    EXPECT_TRUE(Page().pageCancelled());
    EXPECT_EQ(host_.after_installation, std::vector<int>{1});
    EXPECT_EQ(host_.resume_after_restart, 0);
}

}  // namespace
