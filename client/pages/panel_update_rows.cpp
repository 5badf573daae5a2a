#include "client/pages/panel_update_rows.h"

#include "client/pages/update_list_rows.h"

namespace client {

void PanelUpdateRows::BeginFill() {
    records_.clear();
    panel_.Fill({});
}

void PanelUpdateRows::AddRecord(const QXElement& record) {
    // The panel reads the record's fields; it changes nothing of the document.
    records_.push_back(const_cast<QXElement*>(&record));
}

void PanelUpdateRows::EndFill() {
    panel_.Fill(records_);
    records_.clear();
}

int PanelUpdateRows::RowCount() const {
    return panel_.Model().Rows().RowCount() + static_cast<int>(records_.size());
}

std::u16string PanelUpdateRows::RowId(int row) const {
    return panel_.Model().Rows().Text(row, kIdColumn);
}

bool PanelUpdateRows::RowTicked(int row) const {
    return panel_.Model().IsTicked(row);
}

}  // namespace client
