#pragma once
// The engine's check worker on a thread of its own, as the check page starts it.

#include <functional>
#include <thread>

#include "engine/catalog/catalog_search.h"
#include "engine/common/test_mode.h"

namespace client {

class CheckWorkerThread {
public:
    // The check works on what `context` names; `test_mode` null: the process's. Both outlive the thread.
    explicit CheckWorkerThread(CatalogSearchContext context, const TestMode* test_mode = nullptr)
        : context_(context), test_mode_(test_mode) {}
    // Waits for a check still running.
    ~CheckWorkerThread();
    CheckWorkerThread(const CheckWorkerThread&) = delete;
    CheckWorkerThread& operator=(const CheckWorkerThread&) = delete;

    // Starts one check (after the previous one's thread has ended); `ended` is its last call, on the
    // worker's thread. False when the thread cannot be started.
    bool Start(std::function<void()> ended);

private:
    CatalogSearchContext context_;
    const TestMode* test_mode_;
    std::thread thread_;
};

}  // namespace client
