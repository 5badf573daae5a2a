#pragma once

#include <string>

#include "ui/list/list_rows.h"

namespace ui {

// Sorts the rows of a list by the texts of one column. Sort types: 1 integer, 2 floating point, 3 text
// with case, 4 text without case, 5 date in the user's locale; the negative of a type sorts the same
// way in descending order; any other type leaves the order as it is. The sort is stable, so rows that
// compare equal keep their order, and each row keeps its texts, images and item data.
class CListCtrlSortClass {
public:
    // What the comparison reads of a row: its text in the sort column.
    struct CSortItem {
        std::u16string text;
    };

    CListCtrlSortClass(ListRows& rows, int column) : rows_(rows), column_(column) {}

    void Sort(int sort_type);

    // -1, 0 or 1. Integers are the leading decimal digits after blanks and an optional sign (no digits
    // give 0; values beyond 64 bits saturate). Floating-point texts whose difference is below 1 are
    // equal. A text that is no date is equal to every other text under type 5.
    static int Compare(const CSortItem& first, const CSortItem& second, int sort_type);

private:
    ListRows& rows_;
    int column_;
};

}  // namespace ui
