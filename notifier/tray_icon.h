#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include "notifier/notifier_model.h"

// The notifier's icon in the desktop's notification area; balloons are the area's messages.
class CTrayIcon : public QObject, public NotifierTray {
    Q_OBJECT

public:
    explicit CTrayIcon(QObject* parent = nullptr);
    // Takes the icon down.
    ~CTrayIcon() override;

    bool Add(int icon, const std::u16string& tip) override;
    void SetIcon(int icon) override;
    void SetTip(const std::u16string& tip) override;
    void ShowBalloon(BalloonIcon icon, const std::u16string& title, const std::u16string& text,
                     int timeout_ms) override;
    void Remove() override;

signals:
    void doubleClicked();
    void balloonClicked();

private:
    QSystemTrayIcon icon_;
};
