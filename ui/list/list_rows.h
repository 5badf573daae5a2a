#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ui {

// The content of a report-view list: columns with widths, and rows whose sub-items each hold a text
// and an image index. A width of 0 makes a column a data column that is kept but never shown.
// Indexes outside the list are ignored by the setters and read as empty by the getters.
class ListRows {
public:
    static constexpr int kNoImage = -1;

    struct Column {
        std::u16string heading;
        int width = 0;
    };

    // Inserts a column before `index` (appends when `index` is past the end); the new column's index.
    int InsertColumn(int index, std::u16string heading, int width);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    // 0 for a column that does not exist.
    int ColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    const std::vector<Column>& Columns() const { return columns_; }
    // The sum of all column widths.
    int TotalWidth() const;

    // Inserts a row before `index` (appends when past the end) with `text` and `image` in sub-item 0;
    // the new row's index.
    int InsertRow(int index, std::u16string text, int image);
    void DeleteAllRows() { rows_.clear(); }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    bool SetText(int row, int sub_item, std::u16string text);
    std::u16string Text(int row, int sub_item) const;
    bool SetImage(int row, int sub_item, int image);
    int Image(int row, int sub_item) const;
    bool SetItemData(int row, std::uintptr_t data);
    std::uintptr_t ItemData(int row) const;

    // Reorders the rows so that new row i is the old row order[i]; false (and nothing changed) unless
    // `order` is a permutation of the row indexes.
    bool Reorder(std::span<const int> order);

private:
    struct SubItem {
        std::u16string text;
        int image = kNoImage;
    };
    struct Row {
        std::vector<SubItem> sub_items;
        std::uintptr_t data = 0;
    };

    bool HasRow(int row) const { return row >= 0 && row < RowCount(); }
    SubItem* MutableSubItem(int row, int sub_item);
    const SubItem* FindSubItem(int row, int sub_item) const;

    std::vector<Column> columns_;
    std::vector<Row> rows_;
};

}  // namespace ui
