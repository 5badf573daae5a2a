#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// SIGTERM, SIGINT and SIGHUP (the session or the machine ending) as a Qt signal on the thread that
// made the object. BlockSessionEndSignals must have run before any other thread started.
class SessionEndSignals : public QObject {
    Q_OBJECT

public:
    explicit SessionEndSignals(QObject* parent = nullptr);
    ~SessionEndSignals() override;

signals:
    void received();

private:
    int signal_fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Keeps the session-end signals from killing the process, so SessionEndSignals reads them.
void BlockSessionEndSignals();
