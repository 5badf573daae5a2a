#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "platform/stream_wait.h"
#include "platform/unique_fd.h"

// The signals that end the session: SIGTERM (a service stop, the shutdown), SIGINT and SIGHUP.
namespace platform {

// Blocks them in the calling thread and every thread it starts later; call before any thread starts.
void BlockEndSessionSignals();
// Gives them back their default action in the calling thread.
void UnblockEndSessionSignals();

// The end-of-session signals (blocked beforehand) as a descriptor an event loop can watch for reading.
class EndSessionSignalStream {
public:
    EndSessionSignalStream();
    bool IsOpen() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }
    // The numbers of the signals that arrived since the last call, in their order; empty when none.
    std::vector<int> TakePending() const;

private:
    UniqueFd fd_;
};

// Waits for the end-of-session signals (blocked beforehand) on one thread and calls `on_signal` for each.
// The thread ends and is joined when the object goes.
class EndSessionSignalThread {
public:
    explicit EndSessionSignalThread(std::function<void(int)> on_signal);
    EndSessionSignalThread(const EndSessionSignalThread&) = delete;
    EndSessionSignalThread& operator=(const EndSessionSignalThread&) = delete;
    ~EndSessionSignalThread();

    // False when the signals cannot be received (they then keep their blocked state).
    bool IsListening() const { return thread_.joinable(); }

private:
    void Listen();

    std::function<void(int)> on_signal_;
    EndSessionSignalStream signals_;
    StopEvent stop_;
    std::thread thread_;
};

}  // namespace platform
