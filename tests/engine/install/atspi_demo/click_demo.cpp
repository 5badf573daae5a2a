// Presses the button CAPTION of the window TITLE through the session's accessibility desktop, with the
// installer's button-pressing thread. 0 once the button was pressed, 1 when SECONDS passed first, 2 when
// there is no accessibility desktop.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "engine/common/send_message_thread.h"
#include "engine/common/text_conversion.h"
#include "platform/automation.h"

namespace {

// Counts the presses that found their control.
class CountingDesktop final : public platform::Automation {
public:
    explicit CountingDesktop(std::unique_ptr<platform::Automation> inner) : inner_(std::move(inner)) {}

    // Wraps the windows anew on each call. All wrappers add to the same counter, so a press counts
    // no matter which listing its window came from.
    std::vector<std::unique_ptr<platform::AutomationWindow>> TopLevelWindows() override {
        std::vector<std::unique_ptr<platform::AutomationWindow>> windows;
        for (auto& window : inner_->TopLevelWindows()) {
            windows.push_back(std::make_unique<Window>(std::move(window), presses_));
        }
        return windows;
    }
    int Presses() const { return presses_.load(); }

private:
    // Holds a reference to the counter of the CountingDesktop that made it, so it must not outlive
    // that desktop.
    class Window final : public platform::AutomationWindow {
    public:
        Window(std::unique_ptr<platform::AutomationWindow> inner, std::atomic<int>& presses)
            : inner_(std::move(inner)), presses_(presses) {}
        bool IsVisible() const override { return inner_->IsVisible(); }
        std::optional<std::string> Title() const override { return inner_->Title(); }
        bool PressChild(std::string_view caption) override {
            const bool found = inner_->PressChild(caption);
            // Counts after the inner call has returned, so a caption that was not found leaves the
            // count alone.
            presses_ += found ? 1 : 0;
            return found;
        }

    private:
        std::unique_ptr<platform::AutomationWindow> inner_;
        std::atomic<int>& presses_;
    };

    std::unique_ptr<platform::Automation> inner_;
    // Atomic because the clicking thread adds to it while main polls it.
    std::atomic<int> presses_{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: atspi_click_demo TITLE CAPTION SECONDS\n");
        return 2;
    }
    std::unique_ptr<platform::Automation> automation = platform::OpenDesktopAutomation();
    // A NullAutomation stands for a session without a desktop; leaving here avoids waiting SECONDS
    // for a press that cannot come.
    if (dynamic_cast<platform::NullAutomation*>(automation.get()) != nullptr) {
        std::fprintf(stderr, "atspi_click_demo: no accessibility desktop in this session\n");
        return 2;
    }
    // Shared ownership lets main go on reading the count while the thread uses the same desktop.
    auto desktop = std::make_shared<CountingDesktop>(std::move(automation));
    CSendMessageThread thread(desktop);
    thread.Start();
    auto request = std::make_unique<ClickRequest>();
    BuildClickRequest(*request, Utf8ToWide(argv[1]), Utf8ToWide(argv[2]));
    thread.PostQueuedMessage(kKeyClickRequest, std::move(request));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[3]));
    // Polls every 20 ms and ends at the first press or at the deadline. With SECONDS 0 the body
    // does not run at all.
    while (desktop->Presses() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The cancel is queued before the stop, so that a click request still pending is withdrawn
    // first.
    thread.PostQueuedMessage(kKeyCancelClick, nullptr);
    thread.Stop(1000);
    // Reads the count again after the stop, so a press that came just after the deadline still
    // gives exit code 0.
    const bool pressed = desktop->Presses() > 0;
    std::printf("%s \"%s\" in \"%s\"\n", pressed ? "pressed" : "not found:", argv[2], argv[1]);
    return pressed ? 0 : 1;
}
