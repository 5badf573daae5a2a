#pragma once
// The notice with one OK button and the confirmation with a picture, OK and Cancel.

#include <QString>

#include "client/dialogs/skin_dialog.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"

class MessageContents;

namespace client {

// A title and a message given by the caller, and OK. Ends with kIdOk from its button.
class CErrorDlg : public SkinDialog {
    Q_OBJECT

public:
    explicit CErrorDlg(const MessageContents& texts, QWidget* parent = nullptr);

    void SetMessage(const QString& message) { message_label_.setText(message); }
    void SetTitle(const QString& title) { title_label_.setText(title); }
    const QString& message() const { return message_label_.text(); }
    const QString& title() const { return title_label_.text(); }

    CxSkinButton& okButton() { return ok_button_; }

private:
    CxSkinButton ok_button_;
    CFontStatic message_label_;
    CFontStatic title_label_;
};

// Asks to go on: kIdOk goes on, kIdCancel undoes the user's action. Stays above other windows.
class CIconCheckDlg : public SkinDialog {
    Q_OBJECT

public:
    explicit CIconCheckDlg(const MessageContents& texts, QWidget* parent = nullptr);

    void SetMessage(const QString& message) { message_label_.setText(message); }
    const QString& message() const { return message_label_.text(); }

    CxSkinButton& okButton() { return ok_button_; }
    CxSkinButton& cancelButton() { return cancel_button_; }

protected:
    void PaintOver(QPainter& painter) override;

private:
    CFontStatic message_label_;
    CxSkinButton ok_button_;
    CxSkinButton cancel_button_;
    QPixmap picture_;
};

}  // namespace client
