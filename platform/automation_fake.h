#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation.h"

namespace platform {

// An in-memory desktop for tests. Windows are kept front to back in the order they were added; any
// thread may change them while another searches.
class FakeDesktop final : public Automation {
public:
    struct Press {
        int window = 0;
        std::string caption;
    };

    // Adds a window behind the others and returns its id.
    int AddWindow(std::string title, bool visible, std::vector<std::string> controls);
    void SetVisible(int window, bool visible);

    std::vector<std::unique_ptr<AutomationWindow>> TopLevelWindows() override;

    std::vector<Press> Presses() const;
    std::size_t Searches() const;

    // Wait until at least `count` searches or presses have happened; false when `limit` passed first.
    bool WaitForSearches(std::size_t count, std::chrono::milliseconds limit) const;
    bool WaitForPresses(std::size_t count, std::chrono::milliseconds limit) const;

private:
    class Window;
    struct WindowState {
        int id = 0;
        std::string title;
        bool visible = false;
        std::vector<std::string> controls;
    };

    bool PressControl(int window, std::string_view caption);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<WindowState> windows_;
    std::vector<Press> presses_;
    std::size_t searches_ = 0;
};

}  // namespace platform
