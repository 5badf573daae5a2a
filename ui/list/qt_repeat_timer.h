#pragma once

#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "ui/list/scroll_bar_model.h"

namespace ui {

// Repeating timers on the Qt event loop; each firing calls `on_fire` with the timer's id.
class QtRepeatTimer : public RepeatTimer {
public:
    explicit QtRepeatTimer(std::function<void(int)> on_fire) : on_fire_(std::move(on_fire)) {}

    void Start(int id, std::chrono::milliseconds interval) override;
    void Stop(int id) override;

private:
    std::function<void(int)> on_fire_;
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace ui
