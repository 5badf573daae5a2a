/*
 * Presses a button in another program's window from a message loop whose wait time-out doubles as
 * the search timer. A click request is copied into request_ and the time-out made short; when a
 * wait runs out, SearchOnce walks the windows. A press or a cancel drops the request and makes the
 * wait infinite again. Run, TakeRequest and SearchOnce share request_ and the time-out, so the two
 * must change together.
 */
#include "engine/common/send_message_thread.h"

#include <chrono>
#include <thread>

#include "engine/common/text_conversion.h"

int BuildClickRequest(ClickRequest& request, std::u16string_view title, std::u16string_view caption) {
    request.title.clear();
    request.caption.clear();
    if (title.size() > ClickRequest::kMaxText || caption.size() > ClickRequest::kMaxText) {
        return 0;
    }
    request.title = title;
    request.caption = caption;
    return 1;
}

// Takes the caption before the title, the reverse of BuildClickRequest; both have the same type,
// so swapped arguments still compile.
int ClickWindowButton(platform::Automation& desktop, std::u16string_view caption, std::u16string_view title) {
    if (title.empty()) {
        return 0;
    }
    const std::string wanted_title = WideToAnsi(title);
    const std::string wanted_caption = WideToAnsi(caption);
    for (const std::unique_ptr<platform::AutomationWindow>& window : desktop.TopLevelWindows()) {
        if (!window->IsVisible()) {
            continue;
        }
        const std::optional<std::string> text = window->Title();
        if (!text || text->empty() || *text != wanted_title) {
            continue;
        }
        // A window with the right title but no such control does not end the walk; a later one
        // with the same title may hold it.
        if (window->PressChild(wanted_caption)) {
            return 1;
        }
    }
    return 0;
}

CSendMessageThread::CSendMessageThread(std::shared_ptr<platform::Automation> desktop)
    : desktop_(std::move(desktop)) {}

CSendMessageThread::~CSendMessageThread() {
    // Joined here because desktop_ and request_, which Run uses, are gone by the time the base
    // destructor runs.
    StopAndJoin();
}

int CSendMessageThread::Run() {
    for (;;) {
        switch (WaitMessage(last_key_, last_payload_, last_byte_count_, TimeOut())) {
            case kWaitMessageOk:
                if (last_key_ == kKeyClickRequest) {
                    TakeRequest();
                } else if (last_key_ == kKeyCancelClick) {
                    request_.reset();
                    SetTimeOut(kWaitInfinite);
                } else if (last_key_ == kKeyStop) {
                    return 0;
                }
                break;
            case kWaitMessageTimeout:
                SearchOnce();
                break;
            case IOCP_INVALID_HANDLE:
                // The queue was closed under us: nothing can arrive any more.
                return 0;
            default:
                // Pauses so that a wait that keeps failing at once does not spin the processor.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
        }
    }
}

void CSendMessageThread::TakeRequest() {
    std::unique_ptr<MessagePayload> payload = std::move(last_payload_);
    const auto* posted = dynamic_cast<const ClickRequest*>(payload.get());
    // A payload of another type leaves an earlier request and its timer as they were, whereas a
    // text that is too long drops them.
    if (posted == nullptr) {
        return;
    }
    auto copy = std::make_unique<ClickRequest>();
    if (BuildClickRequest(*copy, posted->title, posted->caption) == 0) {
        request_.reset();
        SetTimeOut(kWaitInfinite);
        return;
    }
    request_ = std::move(copy);
    SetTimeOut(1);
}

void CSendMessageThread::SearchOnce() {
    if (!request_) {
        return;
    }
    if (desktop_ && ClickWindowButton(*desktop_, request_->caption, request_->title) == 1) {
        request_.reset();
        SetTimeOut(kWaitInfinite);
    } else {
        // Not found yet, so look again after 5 ms; a null desktop_ takes this path too.
        SetTimeOut(5);
    }
}
