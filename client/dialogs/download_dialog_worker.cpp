#include "client/dialogs/download_dialog_worker.h"

namespace client {

void DownloadDialogWorker::Run(const WorkerCalls& calls) {
    context_.onFinished = calls.finished;
    DownloadWorkerThread(context_);
}

}  // namespace client
