#pragma once
// What the notifier does for its one kind: the icon, its tip and balloons, the busy animation, the
// clicks that open the client, the restart prompt and the hold on shutdown during an installation. No
// widget: the desktop, the timers and the dialogs are behind the interfaces below.

#include <functional>
#include <string>

#include "notifier/notifier_command_line.h"
#include "ui/text/message_contents.h"

// The notifier's icons by skin id.
inline constexpr int kNotifierIcon = 128;
inline constexpr int kBusyIconFirst = 129;
inline constexpr int kBusyIconSecond = 130;

// The timers of the notifier's window.
inline constexpr int kBusyTimer = 0;
inline constexpr int kBalloonEndTimer = 1;
inline constexpr int kBusyIntervalMs = 1000;
inline constexpr int kBalloonEndMs = 10000;
// How long a balloon asks the desktop to show it.
inline constexpr int kBalloonTimeoutMs = 10000;

// The dialog result codes.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class BalloonIcon {
    kUser,   // the notifier's own icon
    kError,  // the desktop's error sign
};

// The notifier's one icon in the desktop's notification area (or what stands in for it).
class NotifierTray {
public:
    virtual ~NotifierTray() = default;
    // Puts the icon up with `icon` and `tip`; false when the desktop has no place for it.
    virtual bool Add(int icon, const std::u16string& tip) = 0;
    virtual void SetIcon(int icon) = 0;
    virtual void SetTip(const std::u16string& tip) = 0;
    virtual void ShowBalloon(BalloonIcon icon, const std::u16string& title, const std::u16string& text,
                             int timeout_ms) = 0;
    // Takes the icon down, and its balloon with it.
    virtual void Remove() = 0;
};

// The window's timers: each runs every `interval_ms` until killed and then calls NotifierModel::OnTimer.
class NotifierTimers {
public:
    virtual ~NotifierTimers() = default;
    virtual void Start(int id, int interval_ms) = 0;
    virtual void Kill(int id) = 0;
};

// Starts the client with a keyword as its command line; false when it cannot be started.
class ClientLauncher {
public:
    virtual ~ClientLauncher() = default;
    virtual bool Launch(const std::string& keyword) = 0;
};

// Keeps the machine from shutting down or sleeping while held.
class ShutdownInhibitor {
public:
    virtual ~ShutdownInhibitor() = default;
    // `why` is what the desktop may show to a user who asks to shut down.
    virtual void Take(const std::u16string& why) = 0;
    virtual void Release() = 0;
};

// The notifier's modal windows.
class NotifierPrompts {
public:
    virtual ~NotifierPrompts() = default;
    // The message box "ERROR".
    virtual void ShowError() = 0;
    // The restart prompt; kIdOk when the user chose to restart now.
    virtual int RunRestartPrompt(bool after_run) = 0;
};

struct NotifierServices {
    NotifierTray* tray = nullptr;
    NotifierTimers* timers = nullptr;
    ClientLauncher* launcher = nullptr;
    ShutdownInhibitor* inhibitor = nullptr;
    NotifierPrompts* prompts = nullptr;
    // Restarts the machine.
    std::function<void()> restart;
    // Asks every other notifier to quit.
    std::function<void()> close_older_notifiers;
    // Ends the notifier.
    std::function<void()> end;
};

class NotifierModel {
public:
    NotifierModel(const MessageContents& texts, NotifierServices services);
    NotifierModel(const NotifierModel&) = delete;
    NotifierModel& operator=(const NotifierModel&) = delete;
    // Takes the icon down and lets go of the shutdown hold.
    ~NotifierModel();

    // Shows what `request` asks for, after closing the older notifiers. A request without a keyword
    // ends the notifier.
    void Start(const NotifierRequest& request);

    void OnTimer(int id);
    void OnDoubleClick();
    void OnBalloonClick();
    // The machine is asked to log off or shut down.
    void OnShutdownAsked();

    bool IconShown() const { return icon_added_; }

private:
    std::u16string Text(std::u16string_view key) const;
    void ShowBalloon(BalloonIcon icon, std::u16string_view title_key, std::u16string_view text_key);
    void StartBusy(std::u16string_view tip_key);
    void ShowRestartPrompt(int number);
    void LaunchClient();

    const MessageContents& texts_;
    NotifierServices services_;
    int kind_ = 0;
    int icon_ = kNotifierIcon;
    std::u16string tip_;
    bool icon_added_ = false;
    bool inhibiting_ = false;
    int busy_frame_ = 0;
};
