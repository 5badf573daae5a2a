#pragma once
// The update list panel as the pages fill it and read its ticks.

#include <vector>

#include "client/pages/update_list_panel.h"
#include "client/pages/update_page_services.h"

namespace client {

class PanelUpdateRows : public UpdateRows {
public:
    explicit PanelUpdateRows(UpdateListPanel& panel) : panel_(panel) {}

    void BeginFill() override;
    void AddRecord(const QXElement& record) override;
    void EndFill() override;
    int RowCount() const override;
    std::u16string RowId(int row) const override;
    bool RowTicked(int row) const override;

private:
    UpdateListPanel& panel_;
    std::vector<QXElement*> records_;
};

}  // namespace client
