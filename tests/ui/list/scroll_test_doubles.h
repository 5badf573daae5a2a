#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "ui/list/scroll_bar_model.h"

namespace ui {

// A list's scroll state that applies what a bar asks of it and records each request.
class FakeScrollOwner : public ScrollBarOwner {
public:
    int limit = 0;
    int position = 0;
    int row_height = 20;
    int page = 5;
    std::vector<std::string> log;

    int ScrollLimit(ScrollAxis) const override { return limit; }
    int ScrollPosition(ScrollAxis) const override { return position; }
    void Step(ScrollAxis, ScrollStep step) override {
        switch (step) {
            case ScrollStep::kLineBack:
                log.push_back("line back");
                MoveTo(position - 1);
                break;
            case ScrollStep::kLineForward:
                log.push_back("line forward");
                MoveTo(position + 1);
                break;
            case ScrollStep::kPageBack:
                log.push_back("page back");
                MoveTo(position - page);
                break;
            case ScrollStep::kPageForward:
                log.push_back("page forward");
                MoveTo(position + page);
                break;
        }
    }
    void ScrollByPixels(int dx, int dy) override {
        log.push_back("pixels " + std::to_string(dx) + "," + std::to_string(dy));
        MoveTo(position + (dy != 0 && row_height > 0 ? dy / row_height : dx));
    }
    int RowHeight() const override { return row_height; }

private:
    void MoveTo(int to) { position = std::clamp(to, 0, std::max(limit, 0)); }
};

// Timers that fire only when a test says so.
class FakeRepeatTimer : public RepeatTimer {
public:
    std::map<int, std::chrono::milliseconds> running;
    std::vector<std::string> log;

    void Start(int id, std::chrono::milliseconds interval) override {
        running[id] = interval;
        log.push_back("start " + std::to_string(id) + " " + std::to_string(interval.count()) + "ms");
    }
    void Stop(int id) override {
        if (running.erase(id) != 0) {
            log.push_back("stop " + std::to_string(id));
        }
    }
};

}  // namespace ui
