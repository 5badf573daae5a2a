#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include "notifier/notifier_model.h"

// A block on shutdown and sleep from the login manager (systemd-logind on the system bus), held as
// long as the descriptor it hands out stays open. Tells when the machine starts to shut down all the
// same (a shutdown that overrides the block).
class LogindInhibitor : public QObject, public ShutdownInhibitor {
    Q_OBJECT

public:
    explicit LogindInhibitor(QDBusConnection bus, QObject* parent = nullptr);

    // Without a login manager: one log line, nothing held.
    void Take(const std::u16string& why) override;
    void Release() override;
    bool Held() const { return lock_.isValid(); }

signals:
    void shutdownAsked();

private slots:
    void OnPrepareForShutdown(bool starting);

private:
    QDBusConnection bus_;
    QDBusUnixFileDescriptor lock_;
};
