/*
 * A worker thread that sleeps on its message queue until a start message comes, runs one pass
 * chain and then calls back so the window loop can end. A stop message or a closed queue ends it
 * without a chain. RunPassChain here is a short default that a derived class can replace.
 */
#include "agent/main_thread.h"

#include <chrono>
#include <thread>

#include "agent/agent_log.h"
#include "agent/schedule.h"
#include "engine/common/debug_log.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/thread_id.h"

CTAVMainThread::CTAVMainThread(Context context) : context_(std::move(context)), mode_("0") {}

CTAVMainThread::CTAVMainThread(Context context, std::string mode, int wait, std::string service_url)
    : context_(std::move(context)),
      mode_(std::move(mode)),
      wait_(wait),
      service_url_(std::move(service_url)) {}

CTAVMainThread::~CTAVMainThread() {
    // A derived class with its own RunPassChain must join in its own destructor too, since its
    // members are already gone here.
    StopAndJoin();
}

int CTAVMainThread::Run() {
    const auto thread_id = platform::CurrentThreadId();
    DebugLogW("[TAVMainThread] Start TAVMainThread. ThreadID(0x%x)", thread_id);
    for (bool running = true; running;) {
        switch (WaitMessage(last_key_, last_payload_, last_byte_count_, kWaitInfinite)) {
            case kWaitMessageOk:
                if (last_key_ == kKeyStartPassChain) {
                    RunPassChain();
                    running = false;
                } else if (last_key_ == kKeyStop) {
                    running = false;
                }
                break;
            case kWaitMessageTimeout:
                break;
            case IOCP_INVALID_HANDLE:
                DebugLogW("[TAVMainThread] WaitMessage Error.  MSG(IOCP_INVALID_HANDLE)");
                // A closed queue stays closed: nothing can start a chain any more.
                running = false;
                break;
            default:
                DebugLogW("[TAVMainThread] Thread Error!!");
                // The pause keeps an error that repeats from spinning the loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
        }
    }
    DebugLog("%s", "");
    DebugLogW("[TAVMainThread] Stop TAVMainThread. ThreadID(0x%x)", thread_id);
    // Reached however the loop ended, a stop or a closed queue included, so the window thread is
    // told even when no chain ran.
    if (context_.post_quit) {
        context_.post_quit();
    }
    return 0;
}

int CTAVMainThread::RunPassChain() {
    if (PendingCommands() == 0) {
        WriteUpdateProgress(kUpdateProgressIdle);
    }
    DebugLogW("Wait 5 minute..");
    StartWait(Waiter());
    return FinalPass();
}

int CTAVMainThread::PendingCommands() {
    CRegistry registry;
    // A key that cannot be opened counts as an empty queue.
    if (registry.Open(kSerializedKeyPath) == 0) {
        return 0;
    }
    registry.QueryValueCount();
    return static_cast<int>(registry.ValueCount());
}

int CTAVMainThread::FinalPass() {
    // Counted afresh at the end of the chain: while values remain, the progress value is left as
    // it stands.
    if (PendingCommands() == 0) {
        WriteUpdateProgress(kUpdateProgressIdle);
    }
    return 0;
}
