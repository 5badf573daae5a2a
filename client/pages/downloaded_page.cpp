#include "client/pages/downloaded_page.h"

#include "client/pages/page_behaviour_colours.h"
#include "client/pages/page_behaviour_key_filter.h"

namespace client {

CUpdateChkDlg_1::CUpdateChkDlg_1(const MessageContents& texts, DownloadedPageEngine engine,
                                 ProgressDialogs& dialogs, PageHost& host, ConfirmQuestion confirm,
                                 DetailOpener opener, ShowMessage show_message, QWidget* parent)
    : QWidget(parent) {
    resize(kUpdatePageSize);
    ApplyWhiteControlColours(this);
    panel_ = new UpdateListPanel(texts, kDownloadedPageControls, std::move(confirm), std::move(opener), this);
    rows_ = std::make_unique<PanelUpdateRows>(*panel_);
    model_ = std::make_unique<DownloadedPageModel>(std::move(engine), *rows_, dialogs, host,
                                                   std::move(show_message));
    connect(panel_, &UpdateListPanel::ActionClicked, this, &CUpdateChkDlg_1::OnInstallButton);
    InstallPageKeyFilter(this);
    panel_->SetActionEnabled(false);
    panel_->RefreshStatusLines();
}

void CUpdateChkDlg_1::FillUpdateList() {
    model_->FillUpdateList();
}

void CUpdateChkDlg_1::RefreshStatusLines() {
    panel_->RefreshStatusLines();
}

void CUpdateChkDlg_1::OnInstallButton() {
    if (model_->OnInstallButton() == DownloadedPageModel::Outcome::kNotParsed) {
        panel_->SetActionEnabled(false);
    }
    if (model_->pageCancelled()) {
        hide();
    }
}

}  // namespace client
