/*
 * Threads add messages to one queue under a mutex, and the window thread takes them in order. Sent
 * messages go straight to WindowProc; a posted quit sets the flag and ends the loop.
 */
#include "agent/hidden_window.h"

#include "engine/common/debug_log.h"

void HiddenWindow::PostQuitMessage() {
    Enqueue({kWmQuit, false});
}

void HiddenWindow::SendEndSession() {
    Enqueue({kWmQueryEndSession, true});
    Enqueue({kWmEndSession, true});
}

void HiddenWindow::Enqueue(Message message) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(message);
    }
    ready_.notify_one();
}

long HiddenWindow::WindowProc(unsigned message) {
    switch (message) {
        case kWmQueryEndSession:
            return 1;
        case kWmEndSession:
            // The quit joins the back of the queue, so messages already waiting are handled first.
            PostQuitMessage();
            return 0;
        default:
            return 0;
    }
}

void HiddenWindow::WaitForEndSession(EndSession& flag) {
    for (;;) {
        Message message;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !queue_.empty(); });
            // Copied out so handling runs unlocked: WindowProc may enqueue, which locks mutex_
            // again.
            message = queue_.front();
            queue_.pop_front();
        }
        if (message.sent) {
            WindowProc(message.number);
            continue;
        }
        DebugTrace("[WaitForEndSession] PeekMessage : 0x%x", message.number);
        if (message.number == kWmQuit) {
            flag.Set();
            return;
        }
        WindowProc(message.number);
    }
}
