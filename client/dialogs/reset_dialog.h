#pragma once
// The restart prompt after an installation that needs a restart: restart now (kIdOk, after the restart
// was requested) or later (kIdCancel). Only its two buttons choose: Escape and Enter do nothing, and the
// later button has the focus when it opens, so no key press restarts the computer by accident.

#include "client/dialogs/restart_choice.h"
#include "client/dialogs/skin_dialog.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"

class MessageContents;

namespace client {

class CResetDlg : public SkinDialog {
    Q_OBJECT

public:
    // An empty restarter restarts through the engine.
    explicit CResetDlg(const MessageContents& texts, Restarter restarter = {}, QWidget* parent = nullptr);

    CxSkinButton& restartButton() { return restart_button_; }
    CxSkinButton& laterButton() { return later_button_; }
    const CFontStatic& heading() const { return heading_; }
    const CFontStatic& message() const { return message_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnRestartNow();

    Restarter restarter_;
    CxSkinButton restart_button_;
    CxSkinButton later_button_;
    CFontStatic heading_;
    CFontStatic message_;
};

}  // namespace client
