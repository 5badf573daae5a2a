#include "client/dialogs/dialog_worker.h"

#include <system_error>
#include <utility>

namespace client {

ThreadedDialogWorker::~ThreadedDialogWorker() {
    // Subclasses join in their own destructor, before the members their Run() uses go; this keeps a
    // thread that was never joined from ending the program.
    Join();
}

bool ThreadedDialogWorker::Start(WorkerCalls calls) {
    if (thread_.joinable()) {
        return false;
    }
    calls_ = std::move(calls);
    try {
        thread_ = std::thread([this] { Run(calls_); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ThreadedDialogWorker::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace client
