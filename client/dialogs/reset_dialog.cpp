#include "client/dialogs/reset_dialog.h"

#include "client/dialogs/dialog_look.h"

namespace client {

namespace {

constexpr int kSmallDialogBackground = 178;

}  // namespace

CResetDlg::CResetDlg(const MessageContents& texts, Restarter restarter, QWidget* parent)
    : SkinDialog(kSmallDialogBackground, SystemMenu::kWithout, Keys::kSwallowEnterEscape, parent),
      restarter_(RestarterOrSystem(std::move(restarter))),
      restart_button_(SkinButtonKind::Push, this),
      later_button_(SkinButtonKind::Push, this),
      heading_(this),
      message_(this) {
    const QString face = UiFace(texts);
    SetUpButton(restart_button_, kRestartButtonSkin, face, QRect(222, 178, 116, 25),
                UiText(texts, u"STR_UPDATE_MSG45"));
    SetUpButton(later_button_, kRestartButtonSkin, face, QRect(355, 178, 116, 25),
                UiText(texts, u"STR_UPDATE_MSG46"));
    SetUpStatic(heading_, face, kDialogHeadingHeight, kHeadingColor, 0, QRect(20, 20, 460, 30),
                UiText(texts, u"STR_UPDATE_MSG39"));
    SetUpStatic(message_, face, kBodyHeight, kBodyColor, 0, QRect(20, 50, 460, 80),
                UiText(texts, u"STR_UPDATE_MSG48"));
    connect(&restart_button_, &CxSkinButton::clicked, this, &CResetDlg::OnRestartNow);
    connect(&later_button_, &CxSkinButton::clicked, this, &SkinDialog::OnCancel);
    PlaceWindow(QSize(500, 242), Stacking::kTopmost);
}

void CResetDlg::showEvent(QShowEvent* event) {
    SkinDialog::showEvent(event);
    later_button_.setFocus(Qt::OtherFocusReason);
}

void CResetDlg::OnRestartNow() {
    restarter_();
    OnOK();
}

}  // namespace client
