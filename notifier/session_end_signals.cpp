#include "notifier/session_end_signals.h"

SessionEndSignals::SessionEndSignals(QObject* parent) : QObject(parent) {
    if (!signals_.IsOpen()) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signals_.Fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (!signals_.TakePending().empty()) {
            emit received();
        }
    });
}

SessionEndSignals::~SessionEndSignals() = default;
