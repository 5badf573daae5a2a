#include "notifier/tav_notifier_dlg.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QString>
#include <QSystemTrayIcon>

#include "engine/common/notifier_windows.h"
#include "notifier/desktop_notifications.h"
#include "notifier/tray_icon.h"
#include "platform/machine_root.h"
#include "ui/skin/skin.h"

CTAVNotifierDlg::CTAVNotifierDlg(const MessageContents& texts, std::function<void()> restart)
    : texts_(texts),
      directory_(platform::CurrentMachineRoot()),
      inhibitor_(QDBusConnection::systemBus()),
      launcher_(kPkexecPath, InstalledClientPath()) {
    setWindowTitle(QString::fromLatin1(kNotifierWindowTitle));
    setWindowIcon(LoadSkinIcon(kNotifierIcon, SkinSet::Notifier));
    resize(390, 200);
    // A quit arrives on the directory's listener thread; the application ends on its own thread.
    window_ = directory_.CreateWindow(kNotifierWindowTitle, [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });

    NotifierServices services;
    services.timers = this;
    services.launcher = &launcher_;
    services.inhibitor = &inhibitor_;
    services.prompts = this;
    services.restart = std::move(restart);
    services.close_older_notifiers = [this] { CloseOlderNotifiers(); };
    services.end = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
    tray_ = MakeTray();
    services.tray = tray_.get();
    model_ = std::make_unique<NotifierModel>(texts_, std::move(services));
    connect(&inhibitor_, &LogindInhibitor::shutdownAsked, this, [this] { model_->OnShutdownAsked(); });
}

CTAVNotifierDlg::~CTAVNotifierDlg() {
    timers_.clear();
    model_.reset();
}

std::unique_ptr<NotifierTray> CTAVNotifierDlg::MakeTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        auto tray = std::make_unique<CTrayIcon>();
        connect(tray.get(), &CTrayIcon::doubleClicked, this, [this] { model_->OnDoubleClick(); });
        connect(tray.get(), &CTrayIcon::balloonClicked, this, [this] { model_->OnBalloonClick(); });
        return tray;
    }
    auto tray = std::make_unique<DesktopNotificationTray>(QDBusConnection::sessionBus());
    connect(tray.get(), &DesktopNotificationTray::balloonClicked, this, [this] { model_->OnBalloonClick(); });
    return tray;
}

void CTAVNotifierDlg::ShowNotification(const NotifierRequest& request) {
    model_->Start(request);
}

void CTAVNotifierDlg::setVisible(bool visible) {
    if (!visible) {
        QWidget::setVisible(false);
    }
}

void CTAVNotifierDlg::CloseOlderNotifiers() const {
    for (const platform::TitledWindow& window : directory_.EnumWindows()) {
        if (window_ == nullptr || window.endpoint != window_->Endpoint()) {
            CloseNotifierWindow(directory_, window);
        }
    }
}

void CTAVNotifierDlg::Start(int id, int interval_ms) {
    auto& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        connect(timer.get(), &QTimer::timeout, this, [this, id] { model_->OnTimer(id); });
    }
    timer->start(interval_ms);
}

void CTAVNotifierDlg::Kill(int id) {
    if (const auto found = timers_.find(id); found != timers_.end()) {
        found->second->stop();
    }
}

void CTAVNotifierDlg::ShowError() {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kNotifierWindowTitle), QStringLiteral("ERROR"),
                    QMessageBox::Ok);
    box.exec();
}

int CTAVNotifierDlg::RunRestartPrompt(bool after_run) {
    const std::u16string face = texts_.GetUiFontName();
    restart_prompt_.SetParams(&texts_, after_run, QString::fromStdU16String(face));
    return restart_prompt_.exec();
}
