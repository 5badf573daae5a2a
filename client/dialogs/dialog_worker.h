#pragma once
// The engine worker a progress dialog runs on a thread of its own, behind an interface so that window
// tests can drive a dialog with a worker of their own.

#include <functional>
#include <string_view>
#include <thread>

namespace client {

// What the worker may call on its own thread. It never touches a widget itself.
struct WorkerCalls {
    // The worker's last act: the run is over.
    std::function<void()> finished;
    // Shows a message box with an OK button on the window's thread and returns once it was answered.
    std::function<void(std::string_view text)> show_message;
};

class DialogWorker {
public:
    virtual ~DialogWorker() = default;
    // Starts the run once; false when its thread cannot be started (nothing of `calls` is ever called).
    virtual bool Start(WorkerCalls calls) = 0;
    // Waits for the thread's end; returns at once when it never started.
    virtual void Join() = 0;
};

// A worker whose run is Run() on a std::thread.
class ThreadedDialogWorker : public DialogWorker {
public:
    ~ThreadedDialogWorker() override;
    bool Start(WorkerCalls calls) override;
    void Join() override;

protected:
    // The run, on the worker's thread; it calls calls.finished as its last act.
    virtual void Run(const WorkerCalls& calls) = 0;

private:
    WorkerCalls calls_;
    std::thread thread_;
};

}  // namespace client
