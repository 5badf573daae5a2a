#include "client/pages/downloaded_page_model.h"

#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/install/install_report.h"

namespace client {

DownloadedPageModel::DownloadedPageModel(DownloadedPageEngine engine, UpdateRows& rows,
                                         ProgressDialogs& dialogs, PageHost& host, ShowMessage show_message)
    : engine_(std::move(engine)),
      rows_(rows),
      dialogs_(dialogs),
      host_(host),
      show_message_(std::move(show_message)) {}

void DownloadedPageModel::FillUpdateList() {
    if (!FillRowsFromDocument(ProductPath(kDownloadedCatalogFile), "Item", rows_, {}) && show_message_) {
        show_message_("LOAD ERROR - CH_1");
    }
}

void DownloadedPageModel::OnRowsTicked() {
    action_enabled_ = CountTicked() > 0;
}

bool DownloadedPageModel::IsTicked(const std::u16string& id) const {
    for (int row = 0; row < rows_.RowCount(); ++row) {
        if (rows_.RowTicked(row) && rows_.RowId(row) == id) {
            return true;
        }
    }
    return false;
}

int DownloadedPageModel::CountTicked() const {
    int ticked = 0;
    for (int row = 0; row < rows_.RowCount(); ++row) {
        ticked += rows_.RowTicked(row) ? 1 : 0;
    }
    return ticked;
}

DownloadedPageModel::Outcome DownloadedPageModel::OnInstallButton() {
    page_cancelled_ = false;
    MXSortedPtrList& items = *engine_.items;
    const DownloadedRebuild rebuilt = RebuildItemListFromDownloaded(
        items, [this](const std::string& id) { return IsTicked(Utf8ToWide(id)); });
    if (rebuilt == DownloadedRebuild::kNotParsed) {
        // The list was emptied: nothing is left to install, so the rows go back to what is on disk.
        if (show_message_) {
            show_message_("ERROR");
        }
        FillUpdateList();
        OnRowsTicked();
        return Outcome::kNotParsed;
    }
    if (rebuilt == DownloadedRebuild::kBuilt && CountTicked() == 0) {
        items.DeleteAll();
        return Outcome::kNothing;
    }
    page_cancelled_ = !RunInstallAndHandOver(engine_.init_install_session, dialogs_, host_);
    return Outcome::kHandedOver;
}

}  // namespace client
