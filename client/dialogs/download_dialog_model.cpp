#include "client/dialogs/download_dialog_model.h"

namespace client {

std::string DownloadCountText(int done, int total) {
    return "( " + std::to_string(done) + " / " + std::to_string(total) + " )";
}

bool DownloadDialogModel::Tick() {
    DownloadProgressState state;
    if (finished_ || !progress_.TakeRefresh(state)) {
        return false;
    }
    done_ = state.doneCount;
    total_ = state.totalCount;
    count_text_ = DownloadCountText(done_, total_);
    status_text_ = state.statusText;
    return true;
}

void DownloadDialogModel::RequestStop() {
    if (!stop_enabled_ || finished_) {
        return;
    }
    stop_enabled_ = false;
    progress_.RequestCancel();
}

void DownloadDialogModel::Finish() {
    const DownloadProgressState state = progress_.State();
    cancelled_ = state.cancelled;
    failed_ = state.failed;
    finished_ = true;
}

void DownloadDialogModel::FinishWithoutWorker() {
    cancelled_ = 0;
    failed_ = 1;
    finished_ = true;
}

}  // namespace client
