#include "client/dialogs/download_dialog.h"

#include <QPainter>

#include "client/dialogs/dialog_look.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/text/message_contents.h"

namespace client {

CDownloadDlg::CDownloadDlg(DownloadProgress& progress, DialogWorker& worker, const MessageContents& texts,
                           QWidget* parent)
    : ProgressDialog(worker, parent), model_(progress), progress_(progress) {
    const QString face = UiFace(texts);
    cancel_button_ = new CxSkinButton(SkinButtonKind::Push, this);
    SetUpButton(*cancel_button_, kPushButtonSkin, face, QRect(393, 178, 90, 25),
                UiText(texts, u"STR_BTN_MSG12"));
    connect(cancel_button_, &CxSkinButton::clicked, this, &CDownloadDlg::OnCancelClicked);

    status_label_ = new CFontStatic(this);
    SetUpStatic(*status_label_, face, kBodyHeight, kBodyColor, 0, QRect(20, 45, 460, 40),
                QString::fromLatin1(DownloadDialogModel::kInitialStatus));
    heading_label_ = new CFontStatic(this);
    SetUpStatic(*heading_label_, face, kDialogHeadingHeight, kHeadingColor, FontStaticStyle::kBold,
                QRect(20, 20, 460, 40), UiText(texts, u"STR_UPDATE_MSG36"));
    // The count keeps the label's own style; it stays empty until the first refresh (a template's
    // placeholder text is not for the user's eyes).
    count_label_ = new CFontStatic(this);
    count_label_->setGeometry(228, 100, 50, 22);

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
