#pragma once
// The engine's install worker as the install dialog runs it, and the way its message boxes reach that
// dialog.

#include <functional>
#include <mutex>
#include <string_view>

#include "client/dialogs/dialog_worker.h"

class InstallSession;

namespace client {

// The install session is made once with its show_message; the relay hands each message to the dialog
// whose run is in progress. The opener gives Forwarder() to the session's environment.
class InstallMessageRelay {
public:
    std::function<void(std::string_view text)> Forwarder();
    // The run's handler; empty: messages are dropped (the session logs its own failures).
    void SetHandler(std::function<void(std::string_view text)> handler);

private:
    void Forward(std::string_view text);

    std::mutex mutex_;
    std::function<void(std::string_view text)> handler_;
};

class InstallDialogWorker final : public ThreadedDialogWorker {
public:
    // Made with the dialog, after the opener's InitInstallSession: the session's item walk and the
    // numbering of its queue values begin again. Both outlive the worker.
    InstallDialogWorker(InstallSession& session, InstallMessageRelay& relay);
    ~InstallDialogWorker() override { Join(); }

protected:
    void Run(const WorkerCalls& calls) override;

private:
    InstallSession& session_;
    InstallMessageRelay& relay_;
};

}  // namespace client
