/*
 * Keeps the progress of a download run for a worker and a window on different threads. A mutex
 * guards the state, while the cancel request is a separate atomic that is merged into the copies
 * handed out. Begun and finished items each add a pending refresh; failure and cancellation add
 * none.
 */
#include "engine/download/download_progress.h"

void DownloadProgress::Start() {
    cancel_requested_.store(false);
    std::lock_guard lock(mutex_);
    // totalCount and statusText keep their values from before.
    state_.cancelled = 0;
    state_.failed = 0;
    state_.changeCount = 0;
    state_.doneCount = 0;
}

void DownloadProgress::SetTotalCount(int count) {
    std::lock_guard lock(mutex_);
    state_.totalCount = count;
}

void DownloadProgress::BeginItem(std::string_view name) {
    std::lock_guard lock(mutex_);
    state_.statusText = std::string(name);
    ++state_.changeCount;
}

void DownloadProgress::FinishItem() {
    std::lock_guard lock(mutex_);
    ++state_.doneCount;
    ++state_.changeCount;
}

void DownloadProgress::SetFailed() {
    std::lock_guard lock(mutex_);
    state_.failed = 1;
}

void DownloadProgress::SetCancelled() {
    std::lock_guard lock(mutex_);
    state_.cancelled = 1;
}

bool DownloadProgress::Failed() const {
    std::lock_guard lock(mutex_);
    return state_.failed != 0;
}

bool DownloadProgress::TakeRefresh(DownloadProgressState& state) {
    std::lock_guard lock(mutex_);
    if (state_.changeCount <= 0) {
        return false;
    }
    // Lowered before the copy, so the caller sees how many refreshes remain: with two pending, it
    // gets 1.
    --state_.changeCount;
    state = state_;
    state.cancelRequested = cancel_requested_.load() ? 1 : 0;
    return true;
}

DownloadProgressState DownloadProgress::State() const {
    std::lock_guard lock(mutex_);
    DownloadProgressState state = state_;
    state.cancelRequested = cancel_requested_.load() ? 1 : 0;
    return state;
}
