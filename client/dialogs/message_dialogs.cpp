#include "client/dialogs/message_dialogs.h"

#include <QPainter>

#include "client/dialogs/dialog_look.h"
#include "ui/skin/skin.h"

namespace client {

namespace {

constexpr int kSmallDialogBackground = 178;
constexpr int kConfirmPicture = 211;
constexpr QSize kSmallDialogSize(500, 242);

}  // namespace

CErrorDlg::CErrorDlg(const MessageContents& texts, QWidget* parent)
    : SkinDialog(kSmallDialogBackground, SystemMenu::kWith, Keys::kDialogDefault, parent),
      ok_button_(SkinButtonKind::Push, this),
      message_label_(this),
      title_label_(this) {
    const QString face = UiFace(texts);
    SetUpButton(ok_button_, kPushButtonSkin, face, QRect(393, 178, 90, 25), UiText(texts, u"STR_BTN_MSG11"));
    SetUpStatic(title_label_, face, kDialogHeadingHeight, kHeadingColor, 0, QRect(20, 20, 460, 30),
                QString());
    SetUpStatic(message_label_, face, kBodyHeight, kBodyColor, 0, QRect(20, 50, 460, 50), QString());
    connect(&ok_button_, &CxSkinButton::clicked, this, &SkinDialog::OnOK);
    PlaceWindow(kSmallDialogSize, Stacking::kNormal);
}

CIconCheckDlg::CIconCheckDlg(const MessageContents& texts, QWidget* parent)
    : SkinDialog(kSmallDialogBackground, SystemMenu::kWithout, Keys::kDialogDefault, parent),
      message_label_(this),
      ok_button_(SkinButtonKind::Push, this),
      cancel_button_(SkinButtonKind::Push, this),
      picture_(LoadSkinBitmap(kConfirmPicture)) {
    const QString face = UiFace(texts);
    SetUpButton(ok_button_, kPushButtonSkin, face, QRect(298, 178, 90, 25), UiText(texts, u"STR_BTN_MSG11"));
    SetUpButton(cancel_button_, kPushButtonSkin, face, QRect(398, 178, 90, 25),
                UiText(texts, u"STR_BTN_MSG12"));
    SetUpStatic(message_label_, face, kBodyHeight, kBodyColor, 0, QRect(85, 55, 395, 78), QString());
    connect(&ok_button_, &CxSkinButton::clicked, this, &SkinDialog::OnOK);
    connect(&cancel_button_, &CxSkinButton::clicked, this, &SkinDialog::OnCancel);
    PlaceWindow(kSmallDialogSize, Stacking::kTopmost);
}

void CIconCheckDlg::PaintOver(QPainter& painter) {
    painter.drawPixmap(QPoint(19, 50), picture_);
}

}  // namespace client
