/*
 * Keeps a desktop in memory, answers window searches and control presses from it, and records both
 * so that a test can wait for them. A search copies the stored state of each window into a Window,
 * whose title and visibility then stay as they were at search time. A press goes back to the
 * desktop and is checked against the state held at that moment. One mutex guards the windows, the
 * presses and the search count, and each counted search or accepted press wakes the waiting
 * threads.
 */
#include "platform/automation_fake.h"

#include <algorithm>

namespace platform {

// A snapshot of one fake window taken at search time; presses go back to the desktop.
class FakeDesktop::Window final : public AutomationWindow {
public:
    Window(FakeDesktop& desktop, const WindowState& state)
        : desktop_(desktop), id_(state.id), title_(state.title), visible_(state.visible) {}

    bool IsVisible() const override { return visible_; }
    std::optional<std::string> Title() const override { return title_; }
    bool PressChild(std::string_view caption) override { return desktop_.PressControl(id_, caption); }

private:
    // The desktop must outlive the windows it hands out, because a press goes through this
    // reference.
    FakeDesktop& desktop_;
    int id_;
    std::string title_;
    bool visible_;
};

int FakeDesktop::AddWindow(std::string title, bool visible, std::vector<std::string> controls) {
    std::lock_guard lock(mutex_);
    // Windows are not removed, so the size plus one is a fresh id: the first window gets 1, the
    // third gets 3.
    const int id = static_cast<int>(windows_.size()) + 1;
    windows_.push_back(WindowState{id, std::move(title), visible, std::move(controls)});
    return id;
}

void FakeDesktop::SetVisible(int window, bool visible) {
    std::lock_guard lock(mutex_);
    for (WindowState& state : windows_) {
        if (state.id == window) {
            state.visible = visible;
        }
    }
}

std::vector<std::unique_ptr<AutomationWindow>> FakeDesktop::TopLevelWindows() {
    std::vector<std::unique_ptr<AutomationWindow>> result;
    {
        std::lock_guard lock(mutex_);
        for (const WindowState& state : windows_) {
            result.push_back(std::make_unique<Window>(*this, state));
        }
        ++searches_;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    changed_.notify_all();
    return result;
}

bool FakeDesktop::PressControl(int window, std::string_view caption) {
    {
        std::lock_guard lock(mutex_);
        const auto state = std::find_if(windows_.begin(), windows_.end(),
                                        [&](const WindowState& w) { return w.id == window; });
        // An unknown window or caption leaves no record and wakes nobody; the caption must match
        // exactly, including letter case.
        if (state == windows_.end() ||
            std::find(state->controls.begin(), state->controls.end(), caption) == state->controls.end()) {
            return false;
        }
        presses_.push_back(Press{window, std::string(caption)});
    }
    changed_.notify_all();
    return true;
}

std::vector<FakeDesktop::Press> FakeDesktop::Presses() const {
    std::lock_guard lock(mutex_);
    return presses_;
}

std::size_t FakeDesktop::Searches() const {
    std::lock_guard lock(mutex_);
    return searches_;
}

bool FakeDesktop::WaitForSearches(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so searches made before this call count as well.
    return changed_.wait_for(lock, limit, [&] { return searches_ >= count; });
}

bool FakeDesktop::WaitForPresses(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return presses_.size() >= count; });
}

}  // namespace platform
