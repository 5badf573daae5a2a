/*
 * Decides what a notifier shows for its kind and how it answers timers, clicks and a shutdown,
 * leaving the work itself to the services it is given. Start comes first: it stores the kind that
 * the later handlers test, adds the tray icon, then shows a balloon, begins the busy animation or
 * asks about a restart. The flags icon_added_ and inhibiting_ record what the destructor has to
 * undo.
 */
#include "notifier/notifier_model.h"

#include <utility>

#include "engine/common/debug_log.h"
#include "engine/common/notify_kind.h"
#include "notifier/text_fit.h"

namespace {

constexpr std::u16string_view kProductTip = u"Norvane Patchwell";

}  // namespace

NotifierModel::NotifierModel(const MessageContents& texts, NotifierServices services)
    : texts_(texts), services_(std::move(services)) {}

NotifierModel::~NotifierModel() {
    if (icon_added_) {
        services_.tray->Remove();
    }
    if (inhibiting_) {
        services_.inhibitor->Release();
    }
}

std::u16string NotifierModel::Text(std::u16string_view key) const {
    return std::u16string(texts_.LookupUiText(key));
}

void NotifierModel::Start(const NotifierRequest& request) {
    kind_ = request.kind;
    // Done before the range test, so even a request without a known keyword closes the older
    // notifiers before it ends.
    services_.close_older_notifiers();
    if (kind_ < kNotifyEulaCheck || kind_ > kNotifyDownloadComplete) {
        services_.end();
        return;
    }
    if (kind_ == kNotifyInstallation) {
        // Taken before the icon is added: shutdown stays held off even when there is no tray and
        // Start returns early.
        services_.inhibitor->Take(Text(u"STR_INSTALLATION"));
        inhibiting_ = true;
    }
    tip_ = kProductTip;
    icon_ = kNotifierIcon;
    if (!services_.tray->Add(icon_, FitToUnits(tip_, kTrayTipUnits))) {
        DebugLog("[TAVNotifier] No notification area and no notification service; waiting to be closed.");
        return;
    }
    icon_added_ = true;
    switch (kind_) {
        case kNotifyEulaCheck:
            ShowBalloon(BalloonIcon::kUser, u"STR_EULACHECK_TITLE", u"STR_EULACHECK");
            break;
        case kNotifyNewUpdate:
            // Only 20 also starts the balloon's end timer, and 30 leaves just the icon. Other
            // numbers, including the 0 of a missing one, bring up the error prompt.
            if (request.number == 10) {
                ShowBalloon(BalloonIcon::kUser, u"STR_NEWUPDATE_TITLE_10", u"STR_NEWUPDATE_10");
            } else if (request.number == 20) {
                ShowBalloon(BalloonIcon::kUser, u"STR_NEWUPDATE_TITLE_20", u"STR_NEWUPDATE_20");
                services_.timers->Start(kBalloonEndTimer, kBalloonEndMs);
            } else if (request.number != 30) {
                services_.prompts->ShowError();
            }
            break;
        case kNotifyInstallation:
            StartBusy(u"STR_INSTALLATION");
            break;
        case kNotifyInstallationComplete:
            ShowBalloon(BalloonIcon::kUser, u"STR_INSTALLATIONCOMPLETE_TITLE", u"STR_INSTALLATIONCOMPLETE");
            services_.timers->Start(kBalloonEndTimer, kBalloonEndMs);
            break;
        case kNotifyReset:
            ShowRestartPrompt(request.number);
            break;
        case kNotifyDownload:
            StartBusy(u"STR_DOWNLOAD");
            break;
        case kNotifyDownloadComplete:
            ShowBalloon(BalloonIcon::kUser, u"STR_DOWNLOADCOMPLETE_TITLE", u"STR_DOWNLOADCOMPLETE");
            services_.timers->Start(kBalloonEndTimer, kBalloonEndMs);
            break;
    }
}

void NotifierModel::ShowBalloon(BalloonIcon icon, std::u16string_view title_key,
                                std::u16string_view text_key) {
    services_.tray->ShowBalloon(icon, FitToUnits(Text(title_key), kTrayTitleUnits),
                                FitToUnits(Text(text_key), kTrayTextUnits), kBalloonTimeoutMs);
}

void NotifierModel::StartBusy(std::u16string_view tip_key) {
    // A busy notifier shows no balloon, only its tip and the icon that OnTimer keeps changing.
    services_.timers->Start(kBusyTimer, kBusyIntervalMs);
    tip_ = Text(tip_key);
    services_.tray->SetTip(FitToUnits(tip_, kTrayTipUnits));
}

void NotifierModel::ShowRestartPrompt(int number) {
    // A missing number arrives as 0, so a bare "RESET" still shows the prompt, with false passed
    // to it.
    if (number != 0 && number != 1) {
        services_.prompts->ShowError();
        return;
    }
    if (services_.prompts->RunRestartPrompt(number == 1) == kIdOk) {
        services_.restart();
    }
}

void NotifierModel::OnTimer(int id) {
    if (id == kBusyTimer) {
        // The icon alternates between two pictures: at 1 the second is shown and the frame becomes
        // 2, at 2 the first is shown and it returns to 1.
        if (busy_frame_ == 2) {
            icon_ = kBusyIconFirst;
            busy_frame_ = 1;
        } else {
            icon_ = kBusyIconFirst + busy_frame_;
            ++busy_frame_;
        }
        if (icon_added_) {
            services_.tray->SetIcon(icon_);
        }
    } else if (id == kBalloonEndTimer) {
        if (icon_added_) {
            // Removing the icon takes its balloon away as well. Adding it again may fail, so the
            // result is kept and later steps do not touch an absent icon.
            services_.tray->Remove();
            icon_added_ = services_.tray->Add(icon_, FitToUnits(tip_, kTrayTipUnits));
        }
        // Stopping the timer at its first tick makes the removal happen once per start.
        services_.timers->Kill(kBalloonEndTimer);
    }
}

void NotifierModel::OnDoubleClick() {
    // Stricter than OnBalloonClick, which also starts the client for the reset and download kinds.
    if (kind_ != kNotifyInstallation && kind_ != kNotifyReset && kind_ != kNotifyDownload) {
        LaunchClient();
    }
}

void NotifierModel::OnBalloonClick() {
    if (kind_ != kNotifyInstallation) {
        LaunchClient();
    }
}

void NotifierModel::OnShutdownAsked() {
    // Other kinds have no installation to interrupt and let the shutdown pass without a balloon.
    if (kind_ == kNotifyInstallation && icon_added_) {
        ShowBalloon(BalloonIcon::kError, u"STR_INSTALLATION", u"STR_INSTALLATION");
    }
}

void NotifierModel::LaunchClient() {
    // The client receives the keyword of this notifier's own kind, which tells it what was
    // clicked.
    if (!services_.launcher->Launch(KindKeyword(kind_))) {
        DebugLog("[TAVNotifier] The client could not be started.");
    }
}
