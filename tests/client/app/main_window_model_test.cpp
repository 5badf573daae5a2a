// The main window's rules without widgets: line counts, the menu layout and highlight, the command-line
// token, page switching, the dead menu, the close request, the downloaded catalog and the step after an
// installation.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/app/main_window_model.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

using client::MainPage;
using client::MainWindowModel;

// Notes every call as one word, so a test compares the whole sequence.
class RecordedPages : public client::MainWindowPages {
public:
    // Shows and hides go into the same list as the fills, so the expected sequences also fix
    // whether a page is filled before or after it appears.
    void Show(MainPage page) override { calls.push_back("show " + Name(page)); }
    void Hide(MainPage page) override { calls.push_back("hide " + Name(page)); }
    void ShowCheckIntro() override { calls.push_back("intro"); }
    void FillCheckList() override { calls.push_back("fill check"); }
    void FillDownloadedList() override { calls.push_back("fill downloaded"); }
    void RefreshCheckStatus() override { calls.push_back("status check"); }
    void RefreshDownloadedStatus() override { calls.push_back("status downloaded"); }
    void FillHistory() override { calls.push_back("fill history"); }
    void LoadLiveOption() override { calls.push_back("live option"); }
    void PrepareRestartPage() override { calls.push_back("prepare restart"); }
    // Leaves no word in `calls`: it is a question, answered from all_queued, so the expected
    // sequences hold actions only.
    int AllItemsQueued() override { return all_queued; }
    void ClearItemFlags() override { calls.push_back("clear flags"); }

    // The enumerator's number is the index, so the words must stay in the order of MainPage. A
    // page added in the middle of the enumeration needs its word at the same place.
    static std::string Name(MainPage page) {
        static const char* const kNames[] = {"downloaded", "check",   "settings",
                                             "history",    "licence", "restart"};
        return kNames[static_cast<int>(page)];
    }

    std::vector<std::string> calls;
    int all_queued = 0;
};

class MainWindowModelTest : public ::testing::Test {
protected:
    // pages_ and catalog_ are handed to the model here, and members are built in the order of
    // their declaration, so model_ has to stay last in the class. Every test starts with four
    // one-line labels and item 1 as the current one.
    MainWindowModelTest() : model_(pages_, Actions(), catalog_) {
        model_.LayoutMenu({u"a", u"b", u"c", u"d"});
    }

    // The callbacks capture `this` and read or write the fixture when they are called. That is why
    // a test can flip check_running_ after the model has been built.
    client::MainWindowActions Actions() {
        client::MainWindowActions actions;
        // The view is copied into a string at once, because the text behind it need not outlive
        // the call.
        actions.show_message = [this](std::string_view text) {
            events_.emplace_back("message " + std::string(text));
        };
        actions.run_restart_prompt = [this] { events_.emplace_back("restart prompt"); };
        actions.start_help = [this] { events_.emplace_back("help"); };
        actions.open_home_page = [this] { events_.emplace_back("home page"); };
        actions.open_os_update = [this] { events_.emplace_back("os update"); };
        actions.check_running = [this] { return check_running_; };
        actions.write_busy_flag = [this] { events_.emplace_back("busy flag"); };
        // Repaints are counted apart from events_, so an extra repaint does not upset the
        // comparisons of whole event lists.
        actions.repaint = [this] { ++repaints_; };
        return actions;
    }

    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the model reads it. An earlier catalog is overwritten.
    void WriteCatalog(const std::string& text) const { std::ofstream(catalog_) << text; }

    TestMachineRoot root_;
    // Only a path: no file exists until WriteCatalog is called, so tests start without a
    // downloaded catalog.
    std::filesystem::path catalog_ = root_.Base() / "DownloadedCatalog.xml";
    RecordedPages pages_;
    std::vector<std::string> events_;
    bool check_running_ = false;
    int repaints_ = 0;
    MainWindowModel model_;
};

// Empty pieces do not count: "a\n\nb" splits into "a", "" and "b" and gives 2, and a lone line
// feed gives 0. A carriage return does not separate lines by itself; it stays part of its piece.
TEST(CountTextLines, CountsNonEmptyPiecesAtLineFeeds) {
    const struct {
        std::u16string text;
        int lines;
    } cases[] = {
        {u"", 0},       {u"Updates", 1}, {u"Two\r\nlines", 2}, {u"a\nb\nc", 3},
        {u"a\n\nb", 2}, {u"\n", 0},      {u"a\n", 1},          {u"a\nb\nc\nd", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::CountTextLines(c.text), c.lines);
    }
}

TEST(InstallationCompleteToken, ExactTokenAmongOthers) {
    const struct {
        std::vector<std::string> arguments;
        bool found;
    } cases[] = {
        {{}, false},
        {{"INSTALLATIONCOMPLETE"}, true},
        {{"-x", "INSTALLATIONCOMPLETE", "more"}, true},
        {{"a  INSTALLATIONCOMPLETE  b"}, true},  // blanks inside one argument still separate tokens
        {{"installationcomplete"}, false},
        {{"INSTALLATIONCOMPLETE2"}, false},
        {{"\"INSTALLATIONCOMPLETE\""}, false},  // quotes have no meaning
        {{"XINSTALLATIONCOMPLETE"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::HasInstallationCompleteToken(c.arguments), c.found)
            << ::testing::PrintToString(c.arguments);
    }
}

TEST_F(MainWindowModelTest, MenuLayoutAndHighlightFollowTheLineCounts) {
    // The labels hold a backslash followed by the letter n, as language texts do, not a real line
    // feed. The layout turns each pair into CR LF before the lines are counted.
    model_.LayoutMenu({u"Updates", u"Two\\nwords", u"Three\\nline\\nlabel", u"Four\\nor\\nmore\\nlines"});
    EXPECT_EQ(model_.LabelText(2), u"Two\r\nwords");
    // A label is 10 plus 20 per line high, and each starts where the one above ends: 114 + 30 =
    // 144, 144 + 50 = 194, 194 + 70 = 264.
    const int tops[] = {114, 144, 194, 264};
    const int heights[] = {30, 50, 70, 90};
    for (int item = 1; item <= 4; ++item) {
        const MainWindowModel::Box box = model_.LabelBox(item);
        EXPECT_EQ(box.x, 14);
        EXPECT_EQ(box.width, 129);
        EXPECT_EQ(box.y, tops[item - 1]) << item;
        EXPECT_EQ(box.height, heights[item - 1]) << item;
    }
    // The bitmap is chosen by the number of lines, not by the item: 145 for one line, 209 for two,
    // 208 for three. The bar starts 8 left of the label and 9 above it and has the label's height.
    const int bitmaps[] = {145, 209, 208};
    for (int item = 1; item <= 3; ++item) {
        model_.SelectMenuItem(item);
        const auto highlight = model_.CurrentHighlight();
        ASSERT_TRUE(highlight) << item;
        EXPECT_EQ(highlight->bitmap, bitmaps[item - 1]);
        EXPECT_EQ(highlight->box.x, 6);
        EXPECT_EQ(highlight->box.y, tops[item - 1] - 9);
        EXPECT_EQ(highlight->box.width, 149);
        EXPECT_EQ(highlight->box.height, heights[item - 1]);
    }
    // There is no bar for four lines, so the optional is empty and callers must test it before
    // use.
    model_.SelectMenuItem(4);
    EXPECT_FALSE(model_.CurrentHighlight());
    // An empty label is 10 high and has no bar.
    model_.LayoutMenu({u"", u"b", u"c", u"d"});
    // With no lines the height is 10 + 20 * 0 = 10, which puts the second label at 114 + 10 = 124.
    model_.SelectMenuItem(1);
    EXPECT_EQ(model_.LabelBox(1).height, 10);
    EXPECT_EQ(model_.LabelBox(2).y, 124);
    EXPECT_FALSE(model_.CurrentHighlight());
}

TEST_F(MainWindowModelTest, LabelClicksSwitchPagesAndTheSameItemKeepsItsHighlight) {
    model_.OnLabelClicked(2);
    // Item 1 stands for several pages, so leaving it hides the downloaded, check and restart pages
    // without asking which one was visible. The new page is shown before the old ones are hidden.
    EXPECT_EQ(pages_.calls, (std::vector<std::string>{"show settings", "live option", "hide downloaded",
                                                      "hide check", "hide restart"}));
    EXPECT_EQ(model_.CurrentItem(), 2);
    EXPECT_TRUE(model_.LabelHighlighted(2));
    EXPECT_FALSE(model_.LabelHighlighted(1));
    pages_.calls.clear();
    model_.OnLabelClicked(2);
    // A second click on the current item shows and reloads its page but hides nothing; hiding the
    // pages of the item being left would here take away the page just shown.
    EXPECT_EQ(pages_.calls, (std::vector<std::string>{"show settings", "live option"}));
    EXPECT_TRUE(model_.LabelHighlighted(2));
    EXPECT_EQ(model_.CurrentHighlight()->bitmap, 145);
    pages_.calls.clear();
    model_.OnLabelClicked(3);
    // The history is filled before it is shown. Leaving an item with a single page needs a single
    // hide.
    EXPECT_EQ(pages_.calls, (std::vector<std::string>{"fill history", "show history", "hide settings"}));
    pages_.calls.clear();
    model_.OnLabelClicked(4);
    EXPECT_EQ(pages_.calls, (std::vector<std::string>{"show licence", "hide history"}));
    pages_.calls.clear();
    model_.OnLabelClicked(1);
    EXPECT_EQ(pages_.calls, (std::vector<std::string>{"show check", "status check", "hide licence"}));
    // Once the catalog holds an item, the same menu item leads to the downloaded page instead of
    // the check page. The choice is made at the click, so no new model is needed.
    WriteCatalog("<DownloadedCatalog><Item><ID>A</ID></Item></DownloadedCatalog>");
    model_.OnLabelClicked(2);
    pages_.calls.clear();
    model_.OnLabelClicked(1);
    EXPECT_EQ(pages_.calls,
              (std::vector<std::string>{"show downloaded", "status downloaded", "hide settings"}));
}

TEST_F(MainWindowModelTest, MenuButtonsAndF1AreDeadDuringACheckAndWhileARestartIsPending) {
    // Each pass has just one of the two reasons in force, so each is shown to be enough by itself.
    // The pending restart is not taken back within the test, which is why it comes second.
    for (const bool restart : {false, true}) {
        check_running_ = !restart;
        if (restart) {
            model_.SetRestartPending(0);
        }
        for (int item = 1; item <= 4; ++item) {
            model_.OnLabelClicked(item);
        }
        for (const int id : {1000, 1001, 1002}) {
            model_.OnButton(id);
        }
        model_.OnF1();
        EXPECT_TRUE(pages_.calls.empty());
        EXPECT_TRUE(events_.empty());
        EXPECT_EQ(model_.CurrentItem(), 1);
    }
}

TEST_F(MainWindowModelTest, ButtonsAndF1StartTheirPrograms) {
    // The ids map to home page (1000), help (1001) and system update (1002). F1 takes the same
    // road as 1001.
    model_.OnButton(1000);
    model_.OnButton(1001);
    model_.OnButton(1002);
    model_.OnF1();
    EXPECT_EQ(events_, (std::vector<std::string>{"home page", "help", "os update", "help"}));
}

TEST_F(MainWindowModelTest, CloseTurnsIntoTheRestartPromptWhileARestartIsPending) {
    // True lets the window close. With a restart pending the answer is false, and each new request
    // brings the prompt up again rather than only the first.
    EXPECT_TRUE(model_.OnCloseRequest());
    EXPECT_TRUE(events_.empty());
    model_.SetRestartPending(0);
    EXPECT_FALSE(model_.OnCloseRequest());
    EXPECT_FALSE(model_.OnCloseRequest());
    EXPECT_EQ(events_, (std::vector<std::string>{"restart prompt", "restart prompt"}));
}

TEST_F(MainWindowModelTest, DownloadedCatalogIsReadAfreshEachTime) {
    // A missing file and a well-formed catalog without items both mean "no items" without a word.
    // Only text that cannot be parsed brings up the message. An Item element counts even when it
    // has no ID.
    const struct {
        const char* text;  // null: no file
        bool has_items;
        bool empty_box;
    } cases[] = {
        {nullptr, false, false},
        {"<DownloadedCatalog><Item", false, true},
        {"<DownloadedCatalog></DownloadedCatalog>", false, false},
        {"<DownloadedCatalog><Item><ID>A</ID></Item></DownloadedCatalog>", true, false},
        {"not xml at all", false, true},
        {"<DownloadedCatalog><Item/><Item/></DownloadedCatalog>", true, false},
    };
    // One model serves all the cases, so an answer kept from the case before would show up as a
    // wrong result.
    for (const auto& c : cases) {
        events_.clear();
        std::filesystem::remove(catalog_);
        if (c.text != nullptr) {
            WriteCatalog(c.text);
        }
        EXPECT_EQ(model_.DownloadedCatalogHasItems(), c.has_items) << (c.text ? c.text : "(none)");
        EXPECT_EQ(events_,
                  c.empty_box ? std::vector<std::string>{"message EMPTY"} : std::vector<std::string>{});
    }
}

TEST_F(MainWindowModelTest, FirstPageFollowsTheDownloadedCatalog) {
    // Without a catalog the check page gets its introduction; with items the downloaded page gets
    // its list. In both cases the other page is hidden first and the content is ready before the
    // page appears.
    model_.ShowFirstUpdatePage();
    EXPECT_EQ(pages_.calls, (std::vector<std::string>{"hide downloaded", "intro", "show check"}));
    pages_.calls.clear();
    WriteCatalog("<DownloadedCatalog><Item><ID>A</ID></Item></DownloadedCatalog>");
    model_.ShowFirstUpdatePage();
    EXPECT_EQ(pages_.calls, (std::vector<std::string>{"hide check", "fill downloaded", "show downloaded"}));
}

TEST_F(MainWindowModelTest, OpeningOnTheHistoryHighlightsItsLabel) {
    model_.OpenOnHistory();
    // The update pages are hidden twice, once before the history is filled and once by the switch
    // of the menu item. The second round also covers the restart page.
    EXPECT_EQ(pages_.calls,
              (std::vector<std::string>{"hide downloaded", "hide check", "fill history", "show history",
                                        "hide downloaded", "hide check", "hide restart"}));
    EXPECT_EQ(model_.CurrentItem(), 3);
    EXPECT_TRUE(model_.LabelHighlighted(3));
    EXPECT_FALSE(model_.LabelHighlighted(1));
}

TEST_F(MainWindowModelTest, AfterInstallationWithoutRestartShowsTheHistory) {
    // The leading calls depend on two things. Items in the catalog refill the downloaded list.
    // Without them, all_queued 1 brings back the introduction, while 0 clears the flags and then
    // refills the check list.
    const struct {
        bool downloaded_items;
        int all_queued;
        std::vector<std::string> first;
    } cases[] = {
        {false, 1, {"intro"}},
        {false, 0, {"clear flags", "fill check"}},
        {true, 0, {"fill downloaded"}},
    };
    for (const auto& c : cases) {
        pages_.calls.clear();
        pages_.all_queued = c.all_queued;
        std::filesystem::remove(catalog_);
        if (c.downloaded_items) {
            WriteCatalog("<DownloadedCatalog><Item><ID>A</ID></Item></DownloadedCatalog>");
        }
        model_.AfterInstallation();
        std::vector<std::string> expected = c.first;
        for (const char* call : {"hide downloaded", "hide check", "fill history", "show history"}) {
            expected.emplace_back(call);
        }
        EXPECT_EQ(pages_.calls, expected);
        // The current item moves to the history while label 1 keeps its highlight. OpenOnHistory
        // differs here, as it moves both.
        EXPECT_EQ(model_.CurrentItem(), 3);
        // The label colours stay as they were.
        EXPECT_TRUE(model_.LabelHighlighted(1));
        EXPECT_TRUE(events_.empty());
    }
}

TEST_F(MainWindowModelTest, AfterInstallationWithRestartShowsTheRestartPageAndPrompt) {
    // With 1 the busy flag is written, and it must be written before the prompt opens; with 0 it
    // is left out. The menu stays on item 1, since the restart page belongs to the updates.
    for (const int resume : {0, 1}) {
        pages_.calls.clear();
        events_.clear();
        model_.SetRestartPending(resume);
        model_.AfterInstallation();
        EXPECT_EQ(pages_.calls, (std::vector<std::string>{"hide downloaded", "hide check", "prepare restart",
                                                          "show restart"}));
        std::vector<std::string> expected;
        if (resume == 1) {
            expected.emplace_back("busy flag");
        }
        expected.emplace_back("restart prompt");
        EXPECT_EQ(events_, expected);
        EXPECT_EQ(model_.CurrentItem(), 1);
    }
}

}  // namespace
