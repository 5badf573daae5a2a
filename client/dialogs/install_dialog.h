#pragma once
// The install progress dialog: a heading, the item being installed and an endless bar whose block moves
// back and forth. It hands back whether a restart is needed and whether the queue goes on after it.

#include "client/dialogs/install_dialog_model.h"
#include "client/dialogs/progress_dialog.h"

class CFontStatic;
class MessageContents;

namespace client {

class CInstallDlg : public ProgressDialog {
    Q_OBJECT

public:
    // The opener has called InitInstallSession; `worker` runs the install over `progress`. All three
    // outlive the dialog.
    CInstallDlg(InstallProgress& progress, DialogWorker& worker, const MessageContents& texts,
                QWidget* parent = nullptr);

    int rebootRequired() const { return model_.rebootRequired(); }
    int resumeAfterReboot() const { return model_.resumeAfterReboot(); }

    const InstallDialogModel& model() const { return model_; }
    CFontStatic* statusLabel() const { return status_label_; }
    CFontStatic* headingLabel() const { return heading_label_; }

protected:
    void PaintOver(QPainter& painter) override;
    void OnTick() override;
    void OnWorkerEnded() override;
    void OnWorkerNotStarted() override;

private:
    InstallDialogModel model_;
    CFontStatic* status_label_ = nullptr;
    CFontStatic* heading_label_ = nullptr;
};

}  // namespace client
