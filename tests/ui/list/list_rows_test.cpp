/*
 * Pins down how ListRows stores texts, images, item data and column widths, with each test
 * starting from the same three by three grid. Reads and writes at a bad index are refused with
 * false, empty text, kNoImage or zero, whereas insert positions out of range are moved to the
 * nearest end.
 */
#include "ui/list/list_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

// Row i gets the text "i", image i and item data 10 + i, so a row can be recognised after a move.
// Column 2 stays unset.
ListRows ThreeByThree() {
    ListRows rows;
    rows.InsertColumn(0, u"a", 29);
    rows.InsertColumn(1, u"b", 0);
    rows.InsertColumn(2, u"c", 90);
    for (int i = 0; i < 3; ++i) {
        const int row = rows.InsertRow(rows.RowCount(), std::u16string(1, u'0' + i), i);
        rows.SetText(row, 1, u"data");
        rows.SetItemData(row, 10 + i);
    }
    return rows;
}

TEST(ListRows, KeepsDataColumnsOfWidthZeroAndReadsOutOfRangeAsEmpty) {
    ListRows rows = ThreeByThree();
    EXPECT_EQ(rows.ColumnCount(), 3);
    EXPECT_EQ(rows.ColumnWidth(1), 0);
    EXPECT_EQ(rows.TotalWidth(), 119);
    EXPECT_EQ(rows.Text(2, 1), u"data");
    EXPECT_EQ(rows.Text(2, 2), u"") << "a sub-item never set";
    EXPECT_EQ(rows.Image(1, 0), 1);
    EXPECT_EQ(rows.Image(1, 2), ListRows::kNoImage);

    struct Case {
        int row;
        int sub_item;
    };
    for (const Case& c : {Case{-1, 0}, Case{3, 0}, Case{0, -1}, Case{0, 3}}) {
        EXPECT_FALSE(rows.SetText(c.row, c.sub_item, u"x")) << c.row << "," << c.sub_item;
        EXPECT_FALSE(rows.SetImage(c.row, c.sub_item, 0));
        EXPECT_EQ(rows.Text(c.row, c.sub_item), u"");
        EXPECT_EQ(rows.Image(c.row, c.sub_item), ListRows::kNoImage);
    }
    EXPECT_FALSE(rows.SetItemData(3, 1));
    EXPECT_EQ(rows.ItemData(-1), 0u);
    EXPECT_FALSE(rows.SetColumnWidth(3, 10));
    EXPECT_EQ(rows.ColumnWidth(3), 0);
}

TEST(ListRows, InsertsColumnsAndRowsWhereAsked) {
    ListRows rows = ThreeByThree();
    EXPECT_EQ(rows.InsertColumn(1, u"new", 5), 1);
    EXPECT_EQ(rows.Text(0, 2), u"data") << "sub-items after the new column move along";
    EXPECT_EQ(rows.Text(0, 1), u"");
    // Four columns exist by now, so position 99 becomes 4, the place after the last one.
    EXPECT_EQ(rows.InsertColumn(99, u"last", 7), 4);
    EXPECT_EQ(rows.InsertRow(-5, u"first", 2), 0);
    EXPECT_EQ(rows.Text(0, 0), u"first");
    EXPECT_EQ(rows.Text(1, 0), u"0");
    EXPECT_EQ(rows.InsertColumn(0, u"neg", -3), 0);
    EXPECT_EQ(rows.ColumnWidth(0), 0) << "a negative width is no width";
}

TEST(ListRows, ReordersOnlyByAPermutation) {
    ListRows rows = ThreeByThree();
    // Too short, a duplicate, an index past the end, a negative index, too long.
    const std::vector<std::vector<int>> refused = {{0, 1}, {0, 1, 1}, {0, 1, 3}, {-1, 0, 1}, {0, 1, 2, 3}};
    for (const std::vector<int>& order : refused) {
        EXPECT_FALSE(rows.Reorder(order));
        EXPECT_EQ(rows.Text(0, 0), u"0");
    }
    // Each entry names the old row that comes to that place: old row 2 goes first, so the item
    // data then reads 12, 10, 11.
    const std::vector<int> order = {2, 0, 1};
    ASSERT_TRUE(rows.Reorder(order));
    EXPECT_EQ(rows.Text(0, 0), u"2");
    EXPECT_EQ(rows.ItemData(0), 12u);
    EXPECT_EQ(rows.Image(0, 0), 2);
    EXPECT_EQ(rows.Text(1, 0), u"0");
    EXPECT_EQ(rows.ItemData(2), 11u);
}

}  // namespace
}  // namespace ui
