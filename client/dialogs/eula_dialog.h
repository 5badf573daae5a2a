#pragma once
// The licence agreement shown at start until the terms are accepted: the terms, the accept and decline
// radio buttons with their labels, and the buttons that go on (kIdOk, the acceptance stored) or end the
// program (kIdCancel, also the close box). Escape and Enter do nothing.

#include <QPlainTextEdit>

#include "client/dialogs/licence_choice.h"
#include "client/dialogs/skin_dialog.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"

class MessageContents;

namespace client {

class CEulaDlg : public SkinDialog {
    Q_OBJECT

public:
    CEulaDlg(const MessageContents& texts, LicenceChoice::AcceptanceWriter writer = {},
             QWidget* parent = nullptr);

    const LicenceChoice& choice() const { return choice_; }
    CxSkinButton& acceptButton() { return accept_button_; }
    CxSkinButton& declineButton() { return decline_button_; }
    CxSkinButton& acceptRadio() { return accept_radio_; }
    CxSkinButton& declineRadio() { return decline_radio_; }
    CFontStatic& acceptLabel() { return accept_label_; }
    CFontStatic& declineLabel() { return decline_label_; }
    QPlainTextEdit& termsBox() { return terms_box_; }

protected:
    void PaintOver(QPainter& painter) override;

private:
    void Choose(LicenceChoice::Control control);
    void OnAccept();

    LicenceChoice choice_;
    CFontStatic intro_label_;
    CFontStatic title_label_;
    QPlainTextEdit terms_box_;
    CxSkinButton accept_button_;
    CxSkinButton decline_button_;
    CxSkinButton accept_radio_;
    CxSkinButton decline_radio_;
    CFontStatic accept_label_;
    CFontStatic decline_label_;
};

}  // namespace client
