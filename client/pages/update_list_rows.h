#pragma once
// The rows of the update list: its twelve columns and the row made from one record element of a catalog
// document. Columns 5 to 11 are hidden data columns the tick rule, the pages' buttons and the details
// dialog read back.

#include <qxxml/QXDom.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/list/list_rows.h"
#include "ui/text/message_contents.h"

enum UpdateListColumn : int {
    kTickColumn = 0,
    kMarkerColumn = 1,
    kNameColumn = 2,
    kVersionColumn = 3,
    kDateColumn = 4,
    kIdColumn = 5,
    kCheckedColumn = 6,
    kIndependentColumn = 7,
    kSizeColumn = 8,
    kKindColumn = 9,
    kDescColumn = 10,
    kResetColumn = 11,
    kUpdateListColumnCount = 12,
};

// The images of the list's image set.
inline constexpr int kEmptyBoxImage = 0;
inline constexpr int kTickedBoxImage = 1;
inline constexpr int kMarkerImage = 2;

// Column 6 and 11 texts.
inline constexpr std::u16string_view kYes = u"T";
inline constexpr std::u16string_view kNo = u"F";
// Column 7 of an item that must be installed alone.
inline constexpr std::u16string_view kIndependent = u"1";

// A KIND at or below this gets the marker image.
inline constexpr int64_t kMarkedKindLimit = 10;

// The twelve columns in order, with their headings (three from the text table) and widths.
std::vector<ui::ListRows::Column> UpdateListColumns(const MessageContents& texts);

// 1 when an ITEMCMD element below `record` (any depth) holds exactly "RESET", compared as stored (no
// entity replaced), else 0.
int HasResetCommand(QXElement* record);

// The text of the first element `name` below `record` (any depth, document order), its five entity
// references replaced, as UTF-16; empty when there is none or it has no text.
std::u16string RecordField(QXElement* record, const char* name);

// The first blank-separated word: leading spaces skipped, up to the next space or the end.
std::u16string FirstWord(std::u16string_view text);

// Appends the row of `record` to `rows` (which has the twelve columns) unticked; its index.
int AppendUpdateRow(ui::ListRows& rows, QXElement* record);
