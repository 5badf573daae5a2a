#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "notifier/notifier_model.h"

// Stands in for the notification area on a desktop without one: each balloon becomes a desktop
// notification (the freedesktop notification service on the session bus) with the same title and text,
// and a click on it counts as a click on the balloon. There is no lasting icon, so icon and tip changes
// show nothing.
class DesktopNotificationTray : public QObject, public NotifierTray {
    Q_OBJECT

public:
    explicit DesktopNotificationTray(QDBusConnection bus, QObject* parent = nullptr);
    // Closes the notification still shown.
    ~DesktopNotificationTray() override;

    // True when the notification service answers.
    bool Add(int icon, const std::u16string& tip) override;
    void SetIcon(int icon) override;
    void SetTip(const std::u16string& tip) override;
    void ShowBalloon(BalloonIcon icon, const std::u16string& title, const std::u16string& text,
                     int timeout_ms) override;
    void Remove() override;

signals:
    void balloonClicked();

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    bool Connect();

    QDBusConnection bus_;
    bool connected_ = false;
    bool body_markup_ = false;
    int icon_ = kNotifierIcon;
    uint shown_ = 0;  // the id of the notification on screen, 0 for none
};
