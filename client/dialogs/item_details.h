#pragma once
// What the item details dialog shows for one row of an update list: the title, the detail lines, and
// whether the restart note, its picture and the shorter details box appear.

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/list/list_rows.h"

class MessageContents;

namespace client {

// The columns of an update list row the dialog reads.
inline constexpr int kNameColumn = 2;
inline constexpr int kIndependentColumn = 7;
inline constexpr int kFileSizeColumn = 8;
inline constexpr int kKindColumn = 9;
inline constexpr int kDescriptionColumn = 10;
inline constexpr int kRestartColumn = 11;

// `bytes` in megabytes with two decimals and a decimal point, whatever the user's locale ("1.50").
std::u16string FormatMegabytes(std::int64_t bytes);

struct ItemDetails {
    std::u16string title;
    // One line after another, each ending in CR LF.
    std::u16string details;
    // The item has a restart command: the restart note and its picture show.
    bool needs_restart = false;
};

// The details of row `row` of `rows`, with texts from `texts`.
ItemDetails DescribeListRow(const ui::ListRows& rows, int row, const MessageContents& texts);

// Where the details box and its white frame go, and the note and the picture when they show.
struct ItemDetailsLayout {
    QRect details_box;
    QPoint frame_top_left;
    QPoint frame_bottom_right;  // right and bottom edges exclusive
    QRect restart_note;         // empty without a restart
    QPoint restart_picture;     // (0, 0) without a restart
};
ItemDetailsLayout LayOutItemDetails(bool needs_restart);

}  // namespace client
