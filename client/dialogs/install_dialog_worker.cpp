#include "client/dialogs/install_dialog_worker.h"

#include <utility>

#include "engine/install/install_session.h"

namespace client {

std::function<void(std::string_view text)> InstallMessageRelay::Forwarder() {
    return [this](std::string_view text) { Forward(text); };
}

void InstallMessageRelay::SetHandler(std::function<void(std::string_view text)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void InstallMessageRelay::Forward(std::string_view text) {
    std::function<void(std::string_view text)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler) {
        handler(text);
    }
}

InstallDialogWorker::InstallDialogWorker(InstallSession& session, InstallMessageRelay& relay)
    : session_(session), relay_(relay) {
    session_.ResetItemWalk();
}

void InstallDialogWorker::Run(const WorkerCalls& calls) {
    relay_.SetHandler(calls.show_message);
    session_.InstallWorkerThread([this, &calls] {
        relay_.SetHandler({});
        calls.finished();
    });
}

}  // namespace client
