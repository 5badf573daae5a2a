#include "client/pages/check_page_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog/catalog_search.h"
#include "engine/inventory/machine_info.h"
#include "tests/client/pages/page_model_helpers.h"

namespace {

using client::CheckPageModel;
using View = CheckPageModel::View;
using Outcome = CheckPageModel::Outcome;

std::string Content(const std::string& id, const std::string& name, int kind) {
    return "<content><ID>" + id + "</ID><NAME>" + name + "</NAME><VERSION>1.0</VERSION><KIND>" +
           std::to_string(kind) +
           "</KIND><BULLETINEDATE>2008-11-03 10:20:30</BULLETINEDATE><GROUPCMD><ITEMCMDLINE><ITEMCMD>"
           "GENERAL_EXECUTION</ITEMCMD></ITEMCMDLINE></GROUPCMD></content>";
}

std::unique_ptr<UpdateItem> Item(const std::string& id, int queued = 0) {
    auto item = std::make_unique<UpdateItem>();
    item->id = id;
    item->kind = "5";
    item->queued = queued;
    return item;
}

// A check worker the test runs by hand: it starts when told and ends when the test says.
struct HandWorker {
    bool startable = true;
    std::function<void()> ended;
    int starts = 0;
};

class CheckPageTest : public ::testing::Test {
protected:
    CheckPageTest() {
        engine_.items = &items_;
        engine_.progress = &progress_;
        engine_.machine = &machine_;
        engine_.start_check = [this](std::function<void()> ended) {
            ++worker_.starts;
            if (!worker_.startable) {
                return false;
            }
            progress_.state = kCheckRunning;
            progress_.shownPercent = 0;
            progress_.percent = 25;
            worker_.ended = std::move(ended);
            return true;
        };
        engine_.init_install_session = [this] { calls_.push_back("init"); };
        dialogs_.while_installing = [this] { calls_.push_back("install"); };
        machine_.os_type = kOsTypeWindowsVista;
    }

    CheckPageModel& Page() {
        if (!page_) {
            page_.emplace(engine_, rows_, dialogs_, host_,
                          [this](std::string_view text) { messages_.emplace_back(text); });
        }
        return *page_;
    }

    void WriteCatalog(const std::string& contents) {
        machine_root_.WriteDocument(kSearchedCatalogFile,
                                    "<contentCatalog>" + contents + "</contentCatalog>");
    }

    // Runs a check that finds the three items A, B, C to the list view.
    void CheckToList() {
        WriteCatalog(Content("C", "Charlie", 25) + Content("A", "Alpha", 5) + Content("B", "Bravo", 15));
        items_.Insert(Item("A"));
        items_.Insert(Item("B"));
        items_.Insert(Item("C"));
        Page().OnCheckButton([] {});
        progress_.percent = 100;
        progress_.state = kCheckItemsFound;
        Page().OnCheckDone();
        ASSERT_EQ(Page().view(), View::kList);
    }

    int Selected(const std::string& id) {
        for (const UpdateItem& item : items_) {
            if (item.id == id) {
                return item.selected;
            }
        }
        return -1;
    }

    page_test::PageMachine machine_root_;
    MXSortedPtrList items_{CompareUpdateItems};
    CheckProgress progress_;
    MachineInfo machine_;
    client::CheckPageEngine engine_;
    page_test::RecordedRows rows_;
    page_test::ScriptedDialogs dialogs_;
    page_test::RecordedHost host_;
    std::vector<std::string> messages_;
    std::vector<std::string> calls_;
    HandWorker worker_;
    std::optional<CheckPageModel> page_;
};

TEST_F(CheckPageTest, IntroTakesTheOsTypeBackToUndetermined) {
    Page().ShowIntro();
    EXPECT_EQ(Page().view(), View::kIntro);
    EXPECT_EQ(machine_.os_type, kOsTypeNotSupported);
}

struct EndCase {
    int state;
    View view;
    std::u16string heading_key;
    std::u16string text_key;
};

TEST_F(CheckPageTest, TheEndOfACheckChoosesTheViewByItsState) {
    WriteCatalog(Content("A", "Alpha", 5));
    const EndCase cases[] = {
        {kCheckNothingFound, View::kResult, u"STR_UPDATE_MSG14", u"STR_UPDATE_MSG15"},
        {kCheckFailed, View::kResult, u"STR_UPDATE_MSG51_TITLE", u"STR_UPDATE_MSG51"},
        {kCheckItemsFound, View::kList, u"", u""},
    };
    for (const EndCase& test : cases) {
        SCOPED_TRACE(test.state);
        Page().ShowIntro();
        Page().OnCheckButton([] {});
        EXPECT_EQ(Page().view(), View::kChecking);
        EXPECT_TRUE(Page().barShown());
        progress_.state = test.state;
        Page().OnCheckDone();
        EXPECT_EQ(Page().view(), test.view);
        EXPECT_FALSE(Page().barShown());
        if (test.view == View::kResult) {
            EXPECT_EQ(Page().resultHeadingKey(), test.heading_key);
            EXPECT_EQ(Page().resultTextKey(), test.text_key);
        } else {
            EXPECT_EQ(rows_.RowCount(), 1);
            EXPECT_FALSE(Page().actionEnabled());
        }
    }
    EXPECT_EQ(worker_.starts, 3);
}

TEST_F(CheckPageTest, AWorkerThatCannotStartGivesTheFailureViewAtOnce) {
    worker_.startable = false;
    Page().OnCheckButton([] {});
    EXPECT_EQ(Page().view(), View::kResult);
    EXPECT_EQ(Page().resultHeadingKey(), std::u16string(u"STR_UPDATE_MSG51_TITLE"));
    EXPECT_EQ(progress_.state, kCheckFailed);
    EXPECT_FALSE(Page().barShown());
}

TEST_F(CheckPageTest, TheBarAndLabelChangeOnlyWithThePercentage) {
    Page().OnCheckButton([] {});
    struct Poll {
        int percent;
        bool changed;
        int width;
    };
    const Poll polls[] = {
        {25, true, 100}, {25, false, 100}, {75, true, 300}, {75, false, 300}, {100, true, 400}};
    for (const Poll& poll : polls) {
        SCOPED_TRACE(poll.percent);
        progress_.percent = poll.percent;
        EXPECT_EQ(Page().OnTimer(), poll.changed);
        EXPECT_EQ(Page().barWidth(), poll.width);
        EXPECT_EQ(progress_.shownPercent, poll.percent);
    }
    EXPECT_EQ(Page().percentText(), u"100 %");
}

TEST_F(CheckPageTest, AnItemQueuedInThisRunIsNotListed) {
    WriteCatalog(Content("A", "Alpha", 5) + Content("B&amp;C", "Bravo", 5) + Content("D", "Delta", 5));
    items_.Insert(Item("B&C", 1));
    items_.Insert(Item("D", 0));
    Page().FillUpdateList();
    ASSERT_EQ(rows_.RowCount(), 2);
    EXPECT_EQ(rows_.RowId(0), u"A");
    EXPECT_EQ(rows_.RowId(1), u"D");
    EXPECT_EQ(Page().recordedRowCount(), 2);
    EXPECT_EQ(Page().IsItemQueued("B&C"), 1);
    EXPECT_EQ(Page().IsItemQueued("b&c"), 0);
    EXPECT_EQ(Page().IsItemQueued("D"), 0);
}

TEST_F(CheckPageTest, ADocumentThatCannotBeParsedShowsTheLoadErrorAndKeepsTheCount) {
    WriteCatalog(Content("A", "Alpha", 5));
    Page().FillUpdateList();
    ASSERT_EQ(Page().recordedRowCount(), 1);
    machine_root_.WriteDocument(kSearchedCatalogFile, "<contentCatalog><content>");
    Page().FillUpdateList();
    EXPECT_EQ(messages_, std::vector<std::string>{"LOAD ERROR - CH_1"});
    EXPECT_EQ(rows_.RowCount(), 0);
    EXPECT_EQ(Page().recordedRowCount(), 1);
}

TEST_F(CheckPageTest, TwoTickedRowsDownloadTwoAndSelectExactlyThose) {
    CheckToList();
    rows_.Tick(u"A");
    rows_.Tick(u"C");
    Page().OnRowsTicked();
    EXPECT_TRUE(Page().actionEnabled());
    dialogs_.download.cancelled = 1;
    Page().OnDownloadInstallButton();
    EXPECT_EQ(dialogs_.download_counts, std::vector<int>{2});
    EXPECT_EQ(Selected("A"), 1);
    EXPECT_EQ(Selected("B"), 0);
    EXPECT_EQ(Selected("C"), 1);
}

TEST_F(CheckPageTest, NoTickedRowOpensNoDialog) {
    CheckToList();
    EXPECT_EQ(Page().OnDownloadInstallButton(), Outcome::kNothing);
    EXPECT_TRUE(dialogs_.download_counts.empty());
}

struct DownloadEndCase {
    const char* name;
    client::DownloadDialogEnd end;
    Outcome outcome;
    View view;
};

TEST_F(CheckPageTest, OnlyADownloadThatEndedWithOkAndNeitherCancelledNorFailedInstalls) {
    const DownloadEndCase cases[] = {
        {"not OK", {2, 0, 0}, Outcome::kPageCancelled, View::kList},
        {"not OK, cancelled", {2, 1, 0}, Outcome::kPageCancelled, View::kList},
        {"not OK, failed", {2, 0, 1}, Outcome::kPageCancelled, View::kList},
        {"cancelled", {1, 1, 0}, Outcome::kListShown, View::kList},
        {"cancelled and failed", {1, 1, 1}, Outcome::kListShown, View::kList},
        {"failed", {1, 0, 1}, Outcome::kDownloadFailed, View::kDownloadFailed},
        {"done", {1, 0, 0}, Outcome::kHandedOver, View::kList},
    };
    CheckToList();
    for (const DownloadEndCase& test : cases) {
        SCOPED_TRACE(test.name);
        Page().ShowUpdateList();
        rows_.Tick(u"B");
        Page().OnRowsTicked();
        dialogs_.download = test.end;
        dialogs_.installs = 0;
        const int fills = rows_.fills;
        EXPECT_EQ(Page().OnDownloadInstallButton(), test.outcome);
        EXPECT_EQ(Page().view(), test.view);
        EXPECT_EQ(Page().pageCancelled(), test.outcome == Outcome::kPageCancelled);
        EXPECT_EQ(dialogs_.installs, test.outcome == Outcome::kHandedOver ? 1 : 0);
        if (test.outcome == Outcome::kListShown) {
            // Refilled: nothing ticked, the button disabled.
            EXPECT_EQ(rows_.fills, fills + 1);
            for (int row = 0; row < rows_.RowCount(); ++row) {
                EXPECT_FALSE(rows_.RowTicked(row));
            }
            EXPECT_FALSE(Page().actionEnabled());
        }
        if (test.outcome == Outcome::kDownloadFailed) {
            EXPECT_EQ(Page().resultHeadingKey(), std::u16string(u"STR_UPDATE_MSG52_TITLE"));
            EXPECT_EQ(Page().resultTextKey(), std::u16string(u"STR_UPDATE_MSG52"));
        }
    }
}

TEST_F(CheckPageTest, AnInstallThatAsksForARestartSetsTheFlagBeforeTheHandOver) {
    CheckToList();
    rows_.Tick(u"A");
    dialogs_.install = {1, 1, 1};
    EXPECT_EQ(Page().OnDownloadInstallButton(), Outcome::kHandedOver);
    EXPECT_EQ(calls_, (std::vector<std::string>{"init", "install"}));
    EXPECT_EQ(host_.after_installation, std::vector<int>{1});
    EXPECT_EQ(host_.resume_after_restart, 1);
}

TEST_F(CheckPageTest, AnInstallDialogNotEndingWithOkStillHandsOver) {
    CheckToList();
    rows_.Tick(u"A");
    dialogs_.install = {2, 0, 0};
    EXPECT_EQ(Page().OnDownloadInstallButton(), Outcome::kHandedOver);
    EXPECT_TRUE(Page().pageCancelled());
    EXPECT_EQ(host_.after_installation, std::vector<int>{0});
}

TEST(AllItemsQueuedTest, OneOnlyWhenNoItemWaits) {
    MXSortedPtrList items(CompareUpdateItems);
    EXPECT_EQ(client::AllItemsQueued(items), 1);
    items.Insert(Item("A", 1));
    EXPECT_EQ(client::AllItemsQueued(items), 1);
    items.Insert(Item("B", 0));
    EXPECT_EQ(client::AllItemsQueued(items), 0);
}

}  // namespace
