#include "client/pages/check_worker_thread.h"

#include <system_error>

#include "engine/catalog/check_worker.h"

namespace client {

CheckWorkerThread::~CheckWorkerThread() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool CheckWorkerThread::Start(std::function<void()> ended) {
    if (thread_.joinable()) {
        thread_.join();
    }
    try {
        thread_ = std::thread(
            [this, ended = std::move(ended)] { CheckForUpdatesThread(context_, ended, test_mode_); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace client
