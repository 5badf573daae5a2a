#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

// What the download worker shows its window. The worker writes, the window reads; every change the
// worker makes (an item begun, an item finished) is one pending refresh that the window takes once.
struct DownloadProgressState {
    int cancelRequested = 0;
    int cancelled = 0;
    int failed = 0;
    int changeCount = 0;  // refreshes not yet taken
    int doneCount = 0;
    int totalCount = 0;
    std::string statusText;
};

class DownloadProgress {
public:
    // The worker's start: clears cancelRequested, cancelled, failed, changeCount and doneCount.
    void Start();

    // The window's cancel button; the worker stops after the current block.
    void RequestCancel() { cancel_requested_.store(true); }
    bool CancelRequested() const { return cancel_requested_.load(); }

    void SetTotalCount(int count);
    void BeginItem(std::string_view name);
    void FinishItem();
    void SetFailed();
    void SetCancelled();
    bool Failed() const;

    // When a change is pending: takes it (changeCount one lower), fills `state` and gives true.
    bool TakeRefresh(DownloadProgressState& state);
    DownloadProgressState State() const;

private:
    std::atomic<bool> cancel_requested_{false};
    mutable std::mutex mutex_;
    DownloadProgressState state_;
};
