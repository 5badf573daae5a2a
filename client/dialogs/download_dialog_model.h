#pragma once
// What the download progress dialog shows and hands back, apart from its widgets: the count and status
// texts taken from the worker's shared values on each tick, the bar's fill, the stop button's state and
// the two results.

#include <string>

#include "client/dialogs/progress_bar.h"
#include "engine/download/download_progress.h"

namespace client {

class DownloadDialogModel {
public:
    // The status line until the first refresh.
    static constexpr char kInitialStatus[] = "Downloading...";

    // `progress` is the opener's, its totalCount already set; it must outlive the model.
    explicit DownloadDialogModel(DownloadProgress& progress) : progress_(progress) {}

    // A timer tick: when the worker reported a change, takes one (the texts and the fill follow the
    // worker's values at that moment) and returns true: the window is repainted. Otherwise false.
    bool Tick();

    // "( done / total )" from the last refresh; empty before the first (the label keeps its own text).
    const std::string& countText() const { return count_text_; }
    const std::string& statusText() const { return status_text_; }
    int fillWidth() const { return DownloadFillWidth(done_, total_); }

    // The stop button: greyed at once, then the worker is asked to stop after its current block.
    void RequestStop();
    bool stopEnabled() const { return stop_enabled_; }

    // The worker's end: its two results become the dialog's.
    void Finish();
    // The worker could not be started: the run counts as failed.
    void FinishWithoutWorker();
    bool finished() const { return finished_; }

    int cancelled() const { return cancelled_; }
    int failed() const { return failed_; }

private:
    DownloadProgress& progress_;
    std::string count_text_;
    std::string status_text_ = kInitialStatus;
    int done_ = 0;
    int total_ = 0;
    bool stop_enabled_ = true;
    bool finished_ = false;
    int cancelled_ = 0;
    int failed_ = 0;
};

// "( done / total )".
std::string DownloadCountText(int done, int total);

}  // namespace client
