#pragma once
// The notifier's window. It is never shown: it owns the title "TAVNotifier" by which the agent, the
// client and newer notifiers end it, the timers, the icon and the restart prompt, and hands every event
// to the notifier's behaviour object.

#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "notifier/client_launcher.h"
#include "notifier/logind_inhibitor.h"
#include "notifier/notifier_model.h"
#include "notifier/reset_dlg.h"
#include "platform/window_directory.h"
#include "ui/text/message_contents.h"

class CTAVNotifierDlg : public QWidget, private NotifierTimers, private NotifierPrompts {
    Q_OBJECT

public:
    // The window keeps `texts`. `restart` restarts the machine.
    CTAVNotifierDlg(const MessageContents& texts, std::function<void()> restart);
    ~CTAVNotifierDlg() override;

    // False when the title could not be put up (the runtime folder is not writable).
    bool OwnsTitle() const { return window_ != nullptr; }

    // Shows what the command line asked for.
    void ShowNotification(const NotifierRequest& request);

    // Never shows the window.
    void setVisible(bool visible) override;

private:
    void Start(int id, int interval_ms) override;
    void Kill(int id) override;
    void ShowError() override;
    int RunRestartPrompt(bool after_run) override;
    // The notification area when the desktop has one, else desktop notifications.
    std::unique_ptr<NotifierTray> MakeTray();
    void CloseOlderNotifiers() const;

    const MessageContents& texts_;
    platform::WindowDirectory directory_;
    std::unique_ptr<platform::WindowDirectory::Window> window_;
    std::unique_ptr<NotifierTray> tray_;
    LogindInhibitor inhibitor_;
    PkexecClientLauncher launcher_;
    notifier::CResetDlg restart_prompt_;
    std::map<int, std::unique_ptr<QTimer>> timers_;
    std::unique_ptr<NotifierModel> model_;
};
