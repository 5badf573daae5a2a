#pragma once
// The notifier's restart prompt: a title, the text for a plain restart or for a restart with more to
// install after it, and the buttons "restart now" (kIdOk) and "restart later" (kIdCancel).

#include <QDialog>
#include <QPixmap>
#include <QString>

#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/text/message_contents.h"

// In a namespace of its own: the client has a restart prompt of the same name.
namespace notifier {

class CResetDlg : public QDialog {
    Q_OBJECT

public:
    // The client area is the background's size; with the window's frame the prompt is 396x230.
    static constexpr int kWidth = 390;
    static constexpr int kHeight = 200;
    static constexpr int kBackground = 136;

    explicit CResetDlg(QWidget* parent = nullptr);

    // The texts, which text the prompt shows (after_run: more is installed after the restart) and the face.
    void SetParams(const MessageContents* texts, bool after_run, const QString& face);

    // Places and fills the controls, centres the prompt on the desktop and keeps it above other windows.
    void Prepare();

    // Shows the prompt modally; kIdOk or kIdCancel.
    int exec() override;

    CxSkinButton& restartNowButton() { return restart_now_; }
    CxSkinButton& restartLaterButton() { return restart_later_; }
    const CFontStatic& titleText() const { return title_; }
    const CFontStatic& bodyText() const { return body_; }

public slots:
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString Text(const char16_t* key) const;

    QPixmap background_;
    CxSkinButton restart_now_;
    CxSkinButton restart_later_;
    CFontStatic title_;
    CFontStatic body_;
    const MessageContents* texts_ = nullptr;
    bool after_run_ = false;
    QString face_;
};

}  // namespace notifier
