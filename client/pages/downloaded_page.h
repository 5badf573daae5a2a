#pragma once
// The downloaded-updates page: a thin view over DownloadedPageModel with the shared update list panel.

#include <QWidget>

#include <memory>

#include "client/pages/downloaded_page_model.h"
#include "client/pages/panel_update_rows.h"
#include "client/pages/update_list_panel.h"

class MessageContents;

namespace client {

class CUpdateChkDlg_1 : public QWidget {
    Q_OBJECT

public:
    // `texts`, the engine's parts, `dialogs` and `host` outlive the page.
    CUpdateChkDlg_1(const MessageContents& texts, DownloadedPageEngine engine, ProgressDialogs& dialogs,
                    PageHost& host, ConfirmQuestion confirm, DetailOpener opener, ShowMessage show_message,
                    QWidget* parent = nullptr);

    void FillUpdateList();
    void RefreshStatusLines();

    const DownloadedPageModel& Model() const { return *model_; }
    UpdateListPanel* Panel() const { return panel_; }

private:
    void OnInstallButton();

    UpdateListPanel* panel_;
    std::unique_ptr<PanelUpdateRows> rows_;
    std::unique_ptr<DownloadedPageModel> model_;
};

}  // namespace client
