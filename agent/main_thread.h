#pragma once

#include <functional>
#include <string>

#include "agent/end_session.h"
#include "engine/common/message_thread.h"

// The agent's start message: runs one pass chain.
inline constexpr std::uint32_t kKeyStartPassChain = 1;

// The agent's worker thread: waits for one start message, runs the pass chain, then asks the window
// thread to end the program.
class CTAVMainThread : public CMessageThread {
public:
    // `waiter` paces every wait of the run; `post_quit` posts WM_QUIT to the hidden window.
    struct Context {
        RoundWaiter* waiter = nullptr;
        std::function<void()> post_quit;
    };

    // Real mode: mode "0", wait 0, no service URL.
    explicit CTAVMainThread(Context context);
    // Test mode: the mode text, the "T:" wait and the "U:" URL.
    CTAVMainThread(Context context, std::string mode, int wait, std::string service_url);
    ~CTAVMainThread() override;

    int Run() override;
    int OnStart() override { return 1; }
    int OnStop() override { return 0; }

    const std::string& Mode() const { return mode_; }
    int WaitValue() const { return wait_; }
    const std::string& ServiceUrl() const { return service_url_; }

protected:
    // The pass chain, run once per start message; 0 when it ended. Until the passes plug in here, a run
    // is the start pass's queue check and start wait followed by the final pass.
    virtual int RunPassChain();

    // The values under the "Serialized" key: the install queue's length.
    static int PendingCommands();
    // The final pass: "Update Progress" 0 when the queue is empty; ends the chain.
    static int FinalPass();

    RoundWaiter& Waiter() { return *context_.waiter; }

private:
    Context context_;
    std::string mode_;
    int wait_ = 0;
    std::string service_url_;
};
