#pragma once
// The engine's download worker as the download dialog runs it.

#include "client/dialogs/dialog_worker.h"
#include "engine/download/download_worker.h"

namespace client {

class DownloadDialogWorker final : public ThreadedDialogWorker {
public:
    // The run works on what `context` names (item list, progress, fetch settings); its onFinished is
    // replaced by the dialog's.
    explicit DownloadDialogWorker(DownloadWorkerContext context) : context_(std::move(context)) {}
    ~DownloadDialogWorker() override { Join(); }

protected:
    void Run(const WorkerCalls& calls) override;

private:
    DownloadWorkerContext context_;
};

}  // namespace client
