/*
 * Drives the update list model without a window: a fixture builds it from bracketed texts, fills
 * it from records, clicks rows by index and reads the result back as strings. A fill sorts the
 * rows by kind and starts with no ticks, so the tests address rows by their place after that sort.
 * A click in the tick column goes through the tick rule, which may put a question to the fixture's
 * callback before it settles the ticks, the count line and the action button. The last tests cover
 * the sorts by column and the values returned to the list's header.
 */
#include "client/pages/update_list_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/text_conversion.h"
#include "tests/client/pages/page_test_helpers.h"

namespace {

using page_test::Bracket;
using page_test::BracketTexts;
using page_test::Item;
using page_test::Records;

// A model whose question is answered by `answer` and recorded.
struct ListFixture {
    // The callback holds `this` and reads `answer` at the moment a question comes, so a test can
    // change the answer between two clicks. The fixture must therefore stay where it was built,
    // because a copied callback would still write into the first object's `questions`.
    explicit ListFixture(UpdatePageKind kind = UpdatePageKind::kCheck)
        : model(BracketTexts(), kind, [this](std::u16string_view message) {
              questions.emplace_back(message);
              return answer;
          }) {}

    void Fill(Records& records) { model.Fill(records.Items()); }
    // Joins one column from top to bottom, for instance "5,15,25", so one comparison checks both
    // the order and the number of rows. An empty list gives an empty string.
    std::string Column(int column) const {
        std::string texts;
        for (int row = 0; row < model.Rows().RowCount(); ++row) {
            texts += (row > 0 ? "," : "") + WideToAnsi(model.Rows().Text(row, column));
        }
        return texts;
    }
    std::string Ticks() const { return Column(kCheckedColumn); }
    // The image numbers are strung together without a separator, which stays readable while each
    // has one digit: the ticks T,T,F,F come out as 1100.
    std::string TickImages() const {
        std::string images;
        for (int row = 0; row < model.Rows().RowCount(); ++row) {
            images += std::to_string(model.Rows().Image(row, kTickColumn));
        }
        return images;
    }
    // The return value is expected to be 0 wherever the click lands, so the same check also runs
    // for clicks beside the tick column or outside the rows.
    void Click(int row, int sub_item = kTickColumn) { EXPECT_EQ(model.OnItemClick(row, sub_item), 0); }

    // `answer` and `questions` stand before `model` so that they are built before it and outlive
    // it, since the model's callback uses both.
    int answer = kConfirmOk;
    std::vector<std::u16string> questions;
    UpdateListModel model;
};

// Builds the expected line with a single digit, so it holds for counts from 0 to 9; 2 gives
// "[STR_UPDATE_MSG56] 2[STR_UPDATE_MSG57]".
std::u16string CountLine(int ticked) {
    return Bracket(u"STR_UPDATE_MSG56") + u" " + std::u16string(1, u'0' + ticked) +
           Bracket(u"STR_UPDATE_MSG57");
}

// Rows after the KIND sort: A, B, C ordinary, D independent (kinds 1 to 4).
Records FourRows() {
    // The records go in as D, B, C, A, so row 0 is A and row 3 is D once a fill has sorted them.
    return Records({Item("D", "delta", "4", "1"), Item("B", "bravo", "2"), Item("C", "charlie", "3"),
                    Item("A", "alpha", "1")});
}

// Sorted as text the kinds would read 15, 25, 5; the expected 5, 15, 25 comes out when they are
// compared as numbers.
TEST(UpdateListModelTest, AFillSortsByKindAsIntegers) {
    Records records({Item("25", "n25", "25"), Item("5", "n5", "5"), Item("15", "n15", "15")});
    ListFixture list;
    list.Fill(records);
    EXPECT_EQ(list.Column(kKindColumn), "5,15,25");
    EXPECT_EQ(list.Column(kIdColumn), "5,15,25");
    EXPECT_EQ(list.model.Rows().ColumnCount(), 12);
    EXPECT_EQ(list.model.CountLine(), CountLine(0));
}

TEST(UpdateListModelTest, ARefillReplacesTheRowsKeepsTheColumnsAndResetsTheCount) {
    Records records = FourRows();
    ListFixture list;
    list.Fill(records);
    list.Click(0);
    list.Click(1);
    ASSERT_EQ(list.model.CountLine(), CountLine(2));
    ASSERT_TRUE(list.model.ActionEnabled());
    // The same records are filled a second time over two ticked rows. If a refill added to the old
    // content, there would be 8 rows or 24 columns instead of 4 and 12.
    list.Fill(records);
    EXPECT_EQ(list.model.Rows().ColumnCount(), 12);
    EXPECT_EQ(list.model.Rows().RowCount(), 4);
    EXPECT_EQ(list.Ticks(), "F,F,F,F");
    EXPECT_EQ(list.model.CountLine(), CountLine(0));
    // The pages decide about the button after a refill.
    EXPECT_TRUE(list.model.ActionEnabled());
}

struct TickCase {
    const char* label;
    std::vector<int> ticked_before;  // rows ticked (without questions) first
    int clicked_row;
    int answer;
    std::string ticks_after;
    std::u16string question;  // empty: none asked
    int count_after;          // -1: the count line is the one before the click
    bool button_after;
};

// Ordinary rows may be ticked together, while an independent row stands alone. A tick that would
// mix the two asks first: with A, B and C ticked, a click on D ends as F,F,F,T on OK and stays
// T,T,T,F on Cancel. Taking a tick away asks nothing, and the button goes off with the last tick.
TEST(UpdateListModelTest, TheTickRule) {
    const std::u16string independent_question = Bracket(u"STR_UPDATE_MSG58");
    const std::u16string ordinary_question = Bracket(u"STR_UPDATE_MSG59");
    const TickCase cases[] = {
        {"tick an ordinary row", {}, 0, kConfirmOk, "T,F,F,F", u"", 1, true},
        {"ordinary rows go together", {0, 1}, 2, kConfirmOk, "T,T,T,F", u"", 3, true},
        {"an independent row alone", {}, 3, kConfirmOk, "F,F,F,T", u"", 1, true},
        {"independent over three ordinary, OK",
         {0, 1, 2},
         3,
         kConfirmOk,
         "F,F,F,T",
         independent_question,
         1,
         true},
        {"independent over three ordinary, Cancel",
         {0, 1, 2},
         3,
         kConfirmCancel,
         "T,T,T,F",
         independent_question,
         -1,
         true},
        {"ordinary over an independent, OK", {3}, 0, kConfirmOk, "T,F,F,F", ordinary_question, 1, true},
        {"ordinary over an independent, Cancel",
         {3},
         0,
         kConfirmCancel,
         "F,F,F,T",
         ordinary_question,
         -1,
         true},
        {"un-tick without a question", {0, 1}, 1, kConfirmOk, "T,F,F,F", u"", 1, true},
        {"un-tick the last tick", {3}, 3, kConfirmOk, "F,F,F,F", u"", 0, false},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.label);
        Records records = FourRows();
        ListFixture list;
        list.Fill(records);
        for (const int row : c.ticked_before) {
            list.Click(row);
        }
        // The clicks that prepare a case must not ask anything, because the list of questions is
        // compared below with one that holds the measured click's question alone.
        ASSERT_TRUE(list.questions.empty());
        const std::u16string count_before = list.model.CountLine();
        list.answer = c.answer;
        list.Click(c.clicked_row);
        EXPECT_EQ(list.Ticks(), c.ticks_after);
        // The expected images follow from the expected ticks: "T,F,F,F" loses its commas and
        // becomes "1000". This keeps the tick picture and the CHECKED text in step.
        std::string images = c.ticks_after;
        std::erase(images, ',');
        std::replace(images.begin(), images.end(), 'T', '1');
        std::replace(images.begin(), images.end(), 'F', '0');
        EXPECT_EQ(list.TickImages(), images);
        if (c.question.empty()) {
            EXPECT_TRUE(list.questions.empty());
        } else {
            EXPECT_EQ(list.questions, std::vector<std::u16string>{c.question});
        }
        EXPECT_EQ(list.model.CountLine(), c.count_after < 0 ? count_before : CountLine(c.count_after));
        EXPECT_EQ(list.model.ActionEnabled(), c.button_after);
    }
}

TEST(UpdateListModelTest, AnOrdinaryTickUnticksEveryIndependentRowAndOnlyThose) {
    // Two independent rows ticked side by side can only come from outside the rule (a page's own
    // writes); an ordinary tick still clears all of them.
    Records records(
        {Item("A", "a", "1"), Item("B", "b", "2", "1"), Item("C", "c", "3", "1"), Item("D", "d", "4")});
    ListFixture list;
    list.Fill(records);
    // B is ticked first. The tick on D asks and, with the answer OK, takes B's tick away. The tick
    // on A then joins D without a question, as both are ordinary, so one question is recorded in
    // all.
    list.Click(1);
    ASSERT_EQ(list.Ticks(), "F,T,F,F");
    list.Click(3);
    EXPECT_EQ(list.Ticks(), "F,F,F,T");
    list.Click(0);
    EXPECT_EQ(list.Ticks(), "T,F,F,T");
    EXPECT_EQ(list.questions.size(), 1u);
}

TEST(UpdateListModelTest, AClickOutsideTheTickColumnOnlyRecomputesTheButton) {
    Records records = FourRows();
    ListFixture list;
    list.Fill(records);
    list.Click(0);
    list.Click(1);
    list.model.SetActionEnabled(false);
    const std::u16string count_before = list.model.CountLine();
    // The pairs are a click beside the tick column, a sub-item of -1, no row at all, and row 9 in
    // a list of four. None of them may change a tick.
    for (const auto& [row, sub_item] :
         std::vector<std::pair<int, int>>{{0, 2}, {2, 1}, {1, -1}, {-1, -1}, {9, 0}}) {
        // The button is forced off before each click, so finding it on proves that the click
        // worked it out anew from the two ticks.
        list.model.SetActionEnabled(false);
        list.Click(row, sub_item);
        EXPECT_EQ(list.Ticks(), "T,T,F,F");
        EXPECT_EQ(list.model.CountLine(), count_before);
        EXPECT_TRUE(list.model.ActionEnabled());
    }
    // Now the other direction: both ticks are taken away and the button is forced on, and the
    // click beside the tick column has to switch it off.
    list.Click(0);
    list.Click(1);
    list.model.SetActionEnabled(true);
    list.Click(2, 2);
    EXPECT_FALSE(list.model.ActionEnabled());
    EXPECT_EQ(list.model.CountLine(), CountLine(0));
}

// With no rows there can be no tick, so even a click that hits nothing must turn off a button that
// was forced on.
TEST(UpdateListModelTest, AClickOnAnEmptyListDisablesTheButton) {
    ListFixture list;
    Records none({});
    list.Fill(none);
    list.model.SetActionEnabled(true);
    list.Click(-1, -1);
    EXPECT_FALSE(list.model.ActionEnabled());
}

TEST(UpdateListModelTest, TheLabelsSortAscendingEveryTime) {
    Records records({Item("1", "beta", "1", "0", "2009-01-02 00:00:00"),
                     Item("2", "Alpha", "2", "0", "2008-11-03 10:20:30"),
                     Item("3", "alpha", "3", "0", "2010-05-06")});
    ListFixture list;
    list.Fill(records);
    // Each column is sorted twice in a row, since a sort that changed direction on a repeated
    // request would pass the first check and fail the second.
    list.model.SortByColumn(kDateColumn);
    EXPECT_EQ(list.Column(kDateColumn), "2008-11-03,2009-01-02,2010-05-06");
    list.model.SortByColumn(kDateColumn);
    EXPECT_EQ(list.Column(kDateColumn), "2008-11-03,2009-01-02,2010-05-06");
    // Case-sensitive: upper-case letters before lower-case ones.
    list.model.SortByColumn(kNameColumn);
    EXPECT_EQ(list.Column(kNameColumn), "Alpha,alpha,beta");
    list.model.SortByColumn(kNameColumn);
    EXPECT_EQ(list.Column(kNameColumn), "Alpha,alpha,beta");
}

// The kinds 1 and 2 put the names in the order b, a after the fill, so a sort by name is visible
// as a, b. On the downloaded page the same click returns 0 too but must leave the rows alone.
TEST(UpdateListModelTest, TheHeaderRefusesChangesAndSortsOnlyOnTheCheckPage) {
    for (const UpdatePageKind kind : {UpdatePageKind::kCheck, UpdatePageKind::kDownloaded}) {
        const bool check = kind == UpdatePageKind::kCheck;
        SCOPED_TRACE(check ? "check page" : "downloaded page");
        Records records({Item("1", "b", "1"), Item("2", "a", "2")});
        ListFixture list(kind);
        list.Fill(records);
        // The refused notifications, a width drag and a column move, return 1; the others return
        // 0.
        EXPECT_EQ(list.model.OnHeaderNotification(HeaderNotification::kBeginTrack, 2), 1);
        EXPECT_EQ(list.model.OnHeaderNotification(HeaderNotification::kBeginDrag, 2), 1);
        EXPECT_EQ(list.model.OnHeaderNotification(HeaderNotification::kDividerDoubleClick, 2), 0);
        EXPECT_EQ(list.Column(kNameColumn), "b,a");
        EXPECT_EQ(list.model.OnHeaderNotification(HeaderNotification::kItemClick, kNameColumn), 0);
        EXPECT_EQ(list.Column(kNameColumn), check ? "a,b" : "b,a");
    }
}

}  // namespace
