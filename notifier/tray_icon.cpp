#include "notifier/tray_icon.h"

#include <QString>

#include "ui/skin/skin.h"

CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent) {
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            emit doubleClicked();
        }
    });
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, &CTrayIcon::balloonClicked);
}

CTrayIcon::~CTrayIcon() {
    icon_.hide();
}

bool CTrayIcon::Add(int icon, const std::u16string& tip) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    icon_.setIcon(LoadSkinIcon(icon, SkinSet::Notifier));
    icon_.setToolTip(QString::fromStdU16String(tip));
    icon_.show();
    return true;
}

void CTrayIcon::SetIcon(int icon) {
    icon_.setIcon(LoadSkinIcon(icon, SkinSet::Notifier));
}

void CTrayIcon::SetTip(const std::u16string& tip) {
    icon_.setToolTip(QString::fromStdU16String(tip));
}

void CTrayIcon::ShowBalloon(BalloonIcon icon, const std::u16string& title, const std::u16string& text,
                            int timeout_ms) {
    const QString title_text = QString::fromStdU16String(title);
    const QString body = QString::fromStdU16String(text);
    if (icon == BalloonIcon::kError) {
        icon_.showMessage(title_text, body, QSystemTrayIcon::Critical, timeout_ms);
    } else {
        icon_.showMessage(title_text, body, icon_.icon(), timeout_ms);
    }
}

void CTrayIcon::Remove() {
    icon_.hide();
}
