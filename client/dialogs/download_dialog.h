#pragma once
// The download progress dialog: a heading, the item being fetched, the count of finished items, the
// drawn bar and one button that asks the worker to stop. It hands back whether the run was cancelled and
// whether it failed.

#include "client/dialogs/download_dialog_model.h"
#include "client/dialogs/progress_dialog.h"

class CFontStatic;
class CxSkinButton;
class MessageContents;

namespace client {

class CDownloadDlg : public ProgressDialog {
    Q_OBJECT

public:
    // `progress` has its totalCount set by the opener; `worker` runs the download over that same
    // progress. All three outlive the dialog.
    CDownloadDlg(DownloadProgress& progress, DialogWorker& worker, const MessageContents& texts,
                 QWidget* parent = nullptr);
    // A dialog destroyed while its worker still runs asks the worker to stop and waits for it.
    ~CDownloadDlg() override;

    int cancelled() const { return model_.cancelled(); }
    int failed() const { return model_.failed(); }

    const DownloadDialogModel& model() const { return model_; }
    CxSkinButton* cancelButton() const { return cancel_button_; }
    CFontStatic* countLabel() const { return count_label_; }
    CFontStatic* statusLabel() const { return status_label_; }
    CFontStatic* headingLabel() const { return heading_label_; }

protected:
    void PaintOver(QPainter& painter) override;
    void OnTick() override;
    void OnWorkerEnded() override;
    void OnWorkerNotStarted() override;

private:
    void OnCancelClicked();

    DownloadDialogModel model_;
    DownloadProgress& progress_;
    CxSkinButton* cancel_button_ = nullptr;
    CFontStatic* count_label_ = nullptr;
    CFontStatic* status_label_ = nullptr;
    CFontStatic* heading_label_ = nullptr;
};

}  // namespace client
