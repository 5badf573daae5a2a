#include "client/pages/update_list_model.h"

#include <string>
#include <utility>

#include "ui/list/list_sort.h"

UpdateListModel::UpdateListModel(const MessageContents& texts, UpdatePageKind kind, ConfirmQuestion confirm)
    : texts_(texts), kind_(kind), confirm_(std::move(confirm)), count_line_(CountLineFor(0)) {}

void UpdateListModel::Fill(std::span<QXElement* const> records) {
    BeginFill();
    for (QXElement* record : records) {
        AddRecord(record);
    }
    EndFill();
}

void UpdateListModel::BeginFill() {
    count_line_ = CountLineFor(0);
    rows_.DeleteAllRows();
    if (rows_.ColumnWidth(kTickColumn) == 0) {
        for (auto& column : UpdateListColumns(texts_)) {
            rows_.InsertColumn(rows_.ColumnCount(), std::move(column.heading), column.width);
        }
    }
}

void UpdateListModel::AddRecord(QXElement* record) {
    AppendUpdateRow(rows_, record);
}

void UpdateListModel::EndFill() {
    ui::CListCtrlSortClass(rows_, kKindColumn).Sort(kSortAsInteger);
}

bool UpdateListModel::IsTicked(int row) const {
    return rows_.Text(row, kCheckedColumn) == kYes;
}

bool UpdateListModel::IsIndependent(int row) const {
    return rows_.Text(row, kIndependentColumn) == kIndependent;
}

int UpdateListModel::TickedCount() const {
    int ticked = 0;
    for (int row = 0; row < rows_.RowCount(); ++row) {
        ticked += IsTicked(row) ? 1 : 0;
    }
    return ticked;
}

std::u16string UpdateListModel::CountLineFor(int ticked) const {
    std::u16string line(texts_.LookupUiText(u"STR_UPDATE_MSG56"));
    line += u' ';
    for (const char digit : std::to_string(ticked)) {
        line += static_cast<char16_t>(digit);
    }
    line += texts_.LookupUiText(u"STR_UPDATE_MSG57");
    return line;
}

void UpdateListModel::SetTick(int row, bool ticked) {
    rows_.SetImage(row, kTickColumn, ticked ? kTickedBoxImage : kEmptyBoxImage);
    rows_.SetText(row, kCheckedColumn, std::u16string(ticked ? kYes : kNo));
}

int UpdateListModel::FirstTicked(bool independent_only) const {
    for (int row = 0; row < rows_.RowCount(); ++row) {
        if (IsTicked(row) && (!independent_only || IsIndependent(row))) {
            return row;
        }
    }
    return -1;
}

bool UpdateListModel::Confirmed(const char16_t* message_key) const {
    return confirm_ && confirm_(texts_.LookupUiText(message_key)) != kConfirmCancel;
}

bool UpdateListModel::ToggleTick(int row) {
    if (rows_.Text(row, kCheckedColumn) != kNo) {
        SetTick(row, false);
        return true;
    }
    if (IsIndependent(row)) {
        if (FirstTicked(false) >= 0 && !Confirmed(u"STR_UPDATE_MSG58")) {
            return false;
        }
        for (int other = 0; other < rows_.RowCount(); ++other) {
            SetTick(other, false);
        }
    } else {
        if (FirstTicked(true) >= 0 && !Confirmed(u"STR_UPDATE_MSG59")) {
            return false;
        }
        for (int other = 0; other < rows_.RowCount(); ++other) {
            if (IsIndependent(other)) {
                SetTick(other, false);
            }
        }
    }
    SetTick(row, true);
    return true;
}

int UpdateListModel::OnItemClick(int row, int sub_item) {
    const bool in_tick_column = row >= 0 && row < rows_.RowCount() && sub_item == kTickColumn;
    // A cancelled question changes nothing at all: no tick, no count line, no button.
    if (in_tick_column && !ToggleTick(row)) {
        return 0;
    }
    const int ticked = TickedCount();
    action_enabled_ = ticked > 0 && rows_.RowCount() > 0;
    if (in_tick_column) {
        count_line_ = CountLineFor(ticked);
    }
    return 0;
}

void UpdateListModel::SortByColumn(int column) {
    ui::CListCtrlSortClass(rows_, column).Sort(kSortAsText);
}

int UpdateListModel::OnHeaderNotification(HeaderNotification notification, int column) {
    switch (notification) {
        case HeaderNotification::kBeginTrack:
        case HeaderNotification::kBeginDrag:
            return 1;
        case HeaderNotification::kDividerDoubleClick:
            return 0;
        case HeaderNotification::kItemClick:
            if (kind_ == UpdatePageKind::kCheck) {
                SortByColumn(column);
            }
            return 0;
    }
    return 0;
}
