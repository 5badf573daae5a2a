#include "client/dialogs/install_dialog.h"

#include <QPainter>

#include "client/dialogs/progress_bar.h"
#include "client/dialogs/progress_texts.h"
#include "ui/controls/font_static.h"
#include "ui/text/message_contents.h"

namespace client {

CInstallDlg::CInstallDlg(InstallProgress& progress, DialogWorker& worker, const MessageContents& texts,
                         QWidget* parent)
    : ProgressDialog(worker, parent), model_(progress) {
    // Shows the shared status line from the start of every run, not only of the program's first.
    status_label_ = new CFontStatic(this);
    status_label_->setGeometry(20, 45, 460, 40);
    status_label_->SetFontStyle(UiFace(texts), 18, QColor(76, 76, 76), 0);
    status_label_->setText(QString::fromStdString(model_.statusText()));

    heading_label_ = new CFontStatic(this);
    heading_label_->setGeometry(20, 20, 460, 40);
    heading_label_->SetFontStyle(UiFace(texts), 23, QColor(0, 0, 51), FontStaticStyle::kBold);
    heading_label_->setText(UiText(texts, u"STR_BTN_MSG09"));

    PlaceWindow(kOuterSize, Stacking::kNormal);
}

void CInstallDlg::OnTick() {
    if (model_.Tick() == InstallDialogModel::Repaint::kWholeWindow) {
        status_label_->setText(QString::fromStdString(model_.statusText()));
        update();
    } else {
        update(kBarTrack);
    }
    setFocus();
}

void CInstallDlg::PaintOver(QPainter& painter) {
    const int pos = model_.blockPos();
    PaintProgressBar(painter, pos + 23, kBlockWidth);
}

void CInstallDlg::OnWorkerEnded() {
    model_.Finish();
}

void CInstallDlg::OnWorkerNotStarted() {
    model_.FinishWithoutWorker();
}

}  // namespace client
