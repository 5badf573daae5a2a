#pragma once
// The restart page of the main window after an installation that needs a restart: the message, a
// button that restarts the computer, and the three status lines.

#include <QPixmap>
#include <QWidget>

#include "client/dialogs/restart_choice.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"

class MessageContents;

namespace client {

class ResetCHDlg : public QWidget {
    Q_OBJECT

public:
    // An empty restarter restarts through the engine.
    explicit ResetCHDlg(const MessageContents& texts, Restarter restarter = {}, QWidget* parent = nullptr);

    void SetMessage(const QString& message) { message_.setText(message); }
    // Reads the three status lines afresh and repaints the page.
    void RefreshStatusLines();

    CxSkinButton& restartButton() { return restart_button_; }
    const CFontStatic& message() const { return message_; }
    const CFontStatic& statusLine(int index) const { return status_lines_[index]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const MessageContents& texts_;
    Restarter restarter_;
    CFontStatic heading_;
    CFontStatic message_;
    CxSkinButton restart_button_;
    CFontStatic status_lines_[3];
    QPixmap separator_;
    QPixmap bullet_;
};

}  // namespace client
