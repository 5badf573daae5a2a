/*
 * Stores a list's columns and rows and checks every index before use. Rows are sparse: a row holds
 * sub-items only up to the last one written, so it may be shorter than the column list. Setters go
 * through MutableSubItem, which grows the row, while getters go through FindSubItem, which leaves
 * it alone and lets them return defaults.
 */
#include "ui/list/list_rows.h"

#include <algorithm>
#include <climits>

namespace ui {

int ListRows::InsertColumn(int index, std::u16string heading, int width) {
    const int at = std::clamp(index, 0, ColumnCount());
    columns_.insert(columns_.begin() + at, Column{std::move(heading), std::max(width, 0)});
    for (Row& row : rows_) {
        // A row that ends before the new column has nothing to shift. With two sub-items,
        // inserting at 1 moves the old sub-item 1 to 2, while inserting at 2 leaves the row
        // unchanged.
        if (at < static_cast<int>(row.sub_items.size())) {
            row.sub_items.insert(row.sub_items.begin() + at, SubItem{});
        }
    }
    return at;
}

int ListRows::ColumnWidth(int column) const {
    if (column < 0 || column >= ColumnCount()) {
        return 0;
    }
    return columns_[column].width;
}

bool ListRows::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= ColumnCount()) {
        return false;
    }
    columns_[column].width = std::max(width, 0);
    return true;
}

int ListRows::TotalWidth() const {
    // Summed in a wider type so that large widths cannot overflow before the cap.
    long long total = 0;
    for (const Column& column : columns_) {
        total += column.width;
    }
    return static_cast<int>(std::min<long long>(total, INT_MAX));
}

int ListRows::InsertRow(int index, std::u16string text, int image) {
    const int at = std::clamp(index, 0, RowCount());
    Row row;
    row.sub_items.push_back(SubItem{std::move(text), image});
    rows_.insert(rows_.begin() + at, std::move(row));
    return at;
}

ListRows::SubItem* ListRows::MutableSubItem(int row, int sub_item) {
    // Sub-item 0 is writable even with no columns, since InsertRow creates it regardless.
    if (!HasRow(row) || sub_item < 0 || sub_item >= std::max(ColumnCount(), 1)) {
        return nullptr;
    }
    std::vector<SubItem>& sub_items = rows_[row].sub_items;
    if (sub_item >= static_cast<int>(sub_items.size())) {
        sub_items.resize(sub_item + 1);
    }
    // The pointer holds only until the row's sub-items or the rows themselves are next changed.
    return &sub_items[sub_item];
}

const ListRows::SubItem* ListRows::FindSubItem(int row, int sub_item) const {
    // The bound is what the row stores, not the column count, so a sub-item not yet written also
    // gives null.
    if (!HasRow(row) || sub_item < 0 || sub_item >= static_cast<int>(rows_[row].sub_items.size())) {
        return nullptr;
    }
    return &rows_[row].sub_items[sub_item];
}

bool ListRows::SetText(int row, int sub_item, std::u16string text) {
    SubItem* item = MutableSubItem(row, sub_item);
    if (item == nullptr) {
        return false;
    }
    item->text = std::move(text);
    return true;
}

std::u16string ListRows::Text(int row, int sub_item) const {
    const SubItem* item = FindSubItem(row, sub_item);
    return item == nullptr ? std::u16string() : item->text;
}

bool ListRows::SetImage(int row, int sub_item, int image) {
    SubItem* item = MutableSubItem(row, sub_item);
    if (item == nullptr) {
        return false;
    }
    item->image = image;
    return true;
}

int ListRows::Image(int row, int sub_item) const {
    const SubItem* item = FindSubItem(row, sub_item);
    return item == nullptr ? kNoImage : item->image;
}

bool ListRows::SetItemData(int row, std::uintptr_t data) {
    if (!HasRow(row)) {
        return false;
    }
    rows_[row].data = data;
    return true;
}

std::uintptr_t ListRows::ItemData(int row) const {
    // 0 is also what a row without data returns, so it does not tell whether the row exists.
    return HasRow(row) ? rows_[row].data : 0;
}

bool ListRows::Reorder(std::span<const int> order) {
    if (static_cast<int>(order.size()) != RowCount()) {
        return false;
    }
    // The right length, indexes in range and no duplicates together prove a permutation. This is
    // checked in full before anything moves, because a row moved twice would arrive empty the
    // second time.
    std::vector<bool> seen(order.size(), false);
    for (int from : order) {
        if (from < 0 || from >= RowCount() || seen[from]) {
            return false;
        }
        seen[from] = true;
    }
    std::vector<Row> reordered;
    reordered.reserve(rows_.size());
    // With rows A, B, C the order 2, 0, 1 gives C, A, B.
    for (int from : order) {
        reordered.push_back(std::move(rows_[from]));
    }
    rows_ = std::move(reordered);
    return true;
}

}  // namespace ui
