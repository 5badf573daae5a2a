#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "agent/end_session.h"

// Message numbers of the hidden window.
inline constexpr unsigned kWmQueryEndSession = 0x0011;
inline constexpr unsigned kWmQuit = 0x0012;
inline constexpr unsigned kWmEndSession = 0x0016;

// The agent's hidden window "TAVBackGround" and the window thread's message queue. Other threads post to
// it or send the end of the session; only the window thread runs WaitForEndSession.
class HiddenWindow {
public:
    // Posts WM_QUIT (from the main thread at the end of its run, or a quit from another program).
    void PostQuitMessage();
    // WM_QUERYENDSESSION then WM_ENDSESSION, handled by the window procedure on the window thread.
    void SendEndSession();

    // The window thread's message loop: traces each posted message it takes; on WM_QUIT sets `flag` and
    // returns.
    void WaitForEndSession(EndSession& flag);

private:
    struct Message {
        unsigned number = 0;
        bool sent = false;
    };

    // Never refuses the end of a session; WM_ENDSESSION quits whatever its wParam says.
    long WindowProc(unsigned message);
    void Enqueue(Message message);

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> queue_;
};
