#include "client/dialogs/eula_dialog.h"

#include "client/dialogs/dialog_look.h"
#include "ui/skin/skin.h"
#include "ui/text/message_contents.h"

namespace client {

namespace {

constexpr int kLicenceBackground = 192;
constexpr int kApplicationIcon = 128;
constexpr int kRadioGroup = 1;

}  // namespace

CEulaDlg::CEulaDlg(const MessageContents& texts, LicenceChoice::AcceptanceWriter writer, QWidget* parent)
    : SkinDialog(kLicenceBackground, SystemMenu::kWith, Keys::kSwallowEnterEscape, parent),
      choice_(std::move(writer)),
      intro_label_(this),
      title_label_(this),
      terms_box_(this),
      accept_button_(SkinButtonKind::Push, this),
      decline_button_(SkinButtonKind::Push, this),
      accept_radio_(SkinButtonKind::Radio, this),
      decline_radio_(SkinButtonKind::Radio, this),
      accept_label_(this),
      decline_label_(this) {
    const QString face = UiFace(texts);
    SetUpStatic(intro_label_, face, kBodyHeight, kBodyColor, 0, QRect(20, 115, 650, 50),
                UiText(texts, u"STR_UPDATE_MSG11"));
    // One text line high, over the terms box's blank top margin, so its descenders show.
    SetUpStatic(title_label_, face, kBodyHeight, kHeadingColor, 0,
                AtLeastLines(QRect(20, 177, 400, 17), 1, face, kBodyHeight),
                UiText(texts, u"STR_UPDATE_MSG60"));
    SetUpTextBox(terms_box_, face, TextBoxBorder::kNone, QRect(20, 195, 660, 245),
                 QString::fromStdU16String(ExpandLineBreaks(texts.LookupUiText(u"STR_UPDATE_MSG40"))));
    SetUpButton(accept_button_, kPushButtonSkin, face, QRect(492, 463, 90, 25),
                UiText(texts, u"STR_BTN_MSG07"));
    SetUpButton(decline_button_, kPushButtonSkin, face, QRect(590, 463, 90, 25),
                UiText(texts, u"STR_BTN_MSG08"));
    SetUpButton(accept_radio_, kRadioButtonSkin, face, QRect(40, 456, 12, 12), QString());
    SetUpButton(decline_radio_, kRadioButtonSkin, face, QRect(40, 477, 12, 12), QString());
    accept_radio_.SetRadioGroup(kRadioGroup);
    decline_radio_.SetRadioGroup(kRadioGroup);
    SetUpStatic(accept_label_, face, kBodyHeight, kBodyColor, 0, QRect(59, 453, 150, 25),
                UiText(texts, u"STR_BTN_MSG05"));
    SetUpStatic(decline_label_, face, kBodyHeight, kBodyColor, 0, QRect(59, 474, 150, 25),
                UiText(texts, u"STR_BTN_MSG06"));

    title_label_.raise();

    decline_radio_.SetCheck(!choice_.acceptChecked());
    accept_radio_.SetCheck(choice_.acceptChecked());
    accept_button_.setEnabled(choice_.acceptEnabled());

    connect(&accept_radio_, &CxSkinButton::clicked, this,
            [this] { Choose(LicenceChoice::Control::kAcceptRadio); });
    connect(&accept_label_, &CFontStatic::clicked, this,
            [this] { Choose(LicenceChoice::Control::kAcceptLabel); });
    connect(&decline_radio_, &CxSkinButton::clicked, this,
            [this] { Choose(LicenceChoice::Control::kDeclineRadio); });
    connect(&decline_label_, &CFontStatic::clicked, this,
            [this] { Choose(LicenceChoice::Control::kDeclineLabel); });
    connect(&accept_button_, &CxSkinButton::clicked, this, &CEulaDlg::OnAccept);
    connect(&decline_button_, &CxSkinButton::clicked, this, &SkinDialog::OnCancel);

    setWindowIcon(LoadSkinIcon(kApplicationIcon));
    PlaceWindow(QSize(706, 532), Stacking::kNormal);
}

void CEulaDlg::Choose(LicenceChoice::Control control) {
    choice_.Click(control);
    if (choice_.acceptChecked()) {
        accept_radio_.SetCheck(true);
    } else {
        decline_radio_.SetCheck(true);
    }
    accept_button_.setEnabled(choice_.acceptEnabled());
}

void CEulaDlg::OnAccept() {
    if (choice_.Accept()) {
        OnOK();
    }
}

void CEulaDlg::PaintOver(QPainter& painter) {
    PaintWhiteFrame(painter, QPoint(19, 194), QPoint(682, 442));
}

}  // namespace client
