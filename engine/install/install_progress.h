#pragma once

#include <mutex>
#include <optional>
#include <string>

// The values the install worker shares with the window that shows its progress. Every field sits under
// one lock, so the window never reads a name that is being replaced and never lowers a `statusPosted`
// raised after its test.
class InstallProgress {
public:
    // The runner puts the name of the item it begins into `statusText` and raises `statusPosted`.
    void PostStatus(std::string text);
    // The runner's start: `statusPosted` 0, `runnerStarted` 1.
    void MarkRunnerStarted();
    // The window's timer: when `statusPosted` equals `runnerStarted`, lowers `statusPosted` and returns
    // `statusText` in the same step; otherwise none.
    std::optional<std::string> TakeStatusForDisplay();

    void SetStatusText(std::string text);
    std::string StatusText() const;
    int StatusPosted() const;
    int RunnerStarted() const;

    void SetBlockPos(int pos);
    int BlockPos() const;
    // The worker's two results.
    void SetResults(int reboot_required, int resume_after_reboot);
    int RebootRequired() const;
    int ResumeAfterReboot() const;

private:
    mutable std::mutex mutex_;
    std::string status_text_;
    int status_posted_ = 0;
    int runner_started_ = 0;
    int block_pos_ = 0;
    int reboot_required_ = 0;
    int resume_after_reboot_ = 0;
};
