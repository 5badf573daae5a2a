/*
 * Keeps one QTimer per id, created on first Start and reused afterwards.
 */
#include "ui/list/qt_repeat_timer.h"

namespace ui {

void QtRepeatTimer::Start(int id, std::chrono::milliseconds interval) {
    std::unique_ptr<QTimer>& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Connected only on creation, since a second connection would fire twice. It captures
        // this, so the object must stay at its address.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { on_fire_(id); });
    }
    timer->start(interval);
}

void QtRepeatTimer::Stop(int id) {
    if (auto found = timers_.find(id); found != timers_.end()) {
        found->second->stop();
    }
}

}  // namespace ui
