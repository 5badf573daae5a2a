#include "client/dialogs/install_dialog.h"

#include <QPainter>

#include "client/dialogs/dialog_look.h"
#include "client/dialogs/progress_bar.h"
#include "ui/controls/font_static.h"
#include "ui/text/message_contents.h"

namespace client {

CInstallDlg::CInstallDlg(InstallProgress& progress, DialogWorker& worker, const MessageContents& texts,
                         QWidget* parent)
    : ProgressDialog(worker, parent), model_(progress) {
    const QString face = UiFace(texts);
    // Shows the shared status line from the start of every run, not only of the program's first.
    status_label_ = new CFontStatic(this);
    SetUpStatic(*status_label_, face, kBodyHeight, kBodyColor, 0, QRect(20, 45, 460, 40),
                QString::fromStdString(model_.statusText()));
    heading_label_ = new CFontStatic(this);
    SetUpStatic(*heading_label_, face, kDialogHeadingHeight, kHeadingColor, FontStaticStyle::kBold,
                QRect(20, 20, 460, 40), UiText(texts, u"STR_BTN_MSG09"));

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
