#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include "platform/end_session_signals.h"

// SIGTERM, SIGINT and SIGHUP (the session or the machine ending) as a Qt signal on the thread that
// made the object. platform::BlockEndSessionSignals must have run before any other thread started.
class SessionEndSignals : public QObject {
    Q_OBJECT

public:
    explicit SessionEndSignals(QObject* parent = nullptr);
    ~SessionEndSignals() override;

signals:
    void received();

private:
    platform::EndSessionSignalStream signals_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
