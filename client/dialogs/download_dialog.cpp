#include "client/dialogs/download_dialog.h"

#include <QPainter>

#include "client/dialogs/progress_texts.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/text/message_contents.h"

namespace client {

CDownloadDlg::CDownloadDlg(DownloadProgress& progress, DialogWorker& worker, const MessageContents& texts,
                           QWidget* parent)
    : ProgressDialog(worker, parent), model_(progress), progress_(progress) {
    cancel_button_ = new CxSkinButton(SkinButtonKind::Push, this);
    cancel_button_->LoadSkinBitmaps(162, 158, 161, 159, 160, 163);
    cancel_button_->move(393, 178);
    cancel_button_->resize(90, 25);
    cancel_button_->setText(UiText(texts, u"STR_BTN_MSG12"));
    connect(cancel_button_, &CxSkinButton::clicked, this, &CDownloadDlg::OnCancelClicked);

    status_label_ = new CFontStatic(this);
    status_label_->setGeometry(20, 45, 460, 40);
    status_label_->SetFontStyle(UiFace(texts), 18, QColor(76, 76, 76), 0);
    status_label_->setText(QString::fromLatin1(DownloadDialogModel::kInitialStatus));

    heading_label_ = new CFontStatic(this);
    heading_label_->setGeometry(20, 20, 460, 40);
    heading_label_->SetFontStyle(UiFace(texts), 23, QColor(0, 0, 51), FontStaticStyle::kBold);
    heading_label_->setText(UiText(texts, u"STR_UPDATE_MSG36"));

    count_label_ = new CFontStatic(this);
    count_label_->setGeometry(228, 100, 50, 22);
    count_label_->setText(QString::fromLatin1(kTemplateText));

    PlaceWindow(kOuterSize, Stacking::kNormal);
}

CDownloadDlg::~CDownloadDlg() {
    if (workerRunning()) {
        progress_.RequestCancel();
    }
}

void CDownloadDlg::OnTick() {
    if (!model_.Tick()) {
        return;
    }
    count_label_->setText(QString::fromStdString(model_.countText()));
    status_label_->setText(QString::fromStdString(model_.statusText()));
    update();
}

void CDownloadDlg::PaintOver(QPainter& painter) {
    PaintProgressBar(painter, 23, model_.fillWidth());
}

void CDownloadDlg::OnCancelClicked() {
    model_.RequestStop();
    cancel_button_->setEnabled(model_.stopEnabled());
}

void CDownloadDlg::OnWorkerEnded() {
    model_.Finish();
}

void CDownloadDlg::OnWorkerNotStarted() {
    model_.FinishWithoutWorker();
}

}  // namespace client
