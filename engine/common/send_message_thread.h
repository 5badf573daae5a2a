#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/common/message_thread.h"
#include "platform/automation.h"

// Title of the window to look for and caption of the button to press in it (UTF-16).
struct ClickRequest final : MessagePayload {
    static constexpr std::size_t kMaxText = 255;

    std::u16string title;
    std::u16string caption;
};

// Fills `request` with the two texts: 1, or 0 with the request left empty when either text is longer
// than ClickRequest::kMaxText units (it is refused rather than cut).
int BuildClickRequest(ClickRequest& request, std::u16string_view title, std::u16string_view caption);

// Walks the top-level windows front to back and, in the first visible one titled exactly `title` that
// holds a control named `caption`, presses that control. 1 when a control was pressed, else 0.
int ClickWindowButton(platform::Automation& desktop, std::u16string_view caption, std::u16string_view title);

// Presses a button in another program's window while an install command runs. Key kKeyClickRequest
// (payload: a ClickRequest) starts looking for the window, 1 ms after the request and then every 5 ms,
// until the button was pressed once; kKeyCancelClick drops the request; kKeyStop ends the thread.
class CSendMessageThread : public CMessageThread {
public:
    explicit CSendMessageThread(std::shared_ptr<platform::Automation> desktop);
    ~CSendMessageThread() override;

    int Run() override;
    int OnStart() override { return 1; }
    int OnStop() override { return 0; }

private:
    void TakeRequest();
    void SearchOnce();

    std::shared_ptr<platform::Automation> desktop_;
    std::unique_ptr<ClickRequest> request_;
};
