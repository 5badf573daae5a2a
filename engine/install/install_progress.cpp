/*
 * Holds the progress values of an install for threads that write and read them. Each method takes
 * the one mutex and hands values over by copy or move, so no reference to guarded data gets out.
 */
#include "engine/install/install_progress.h"

#include <utility>

void InstallProgress::PostStatus(std::string text) {
    const std::lock_guard lock(mutex_);
    status_text_ = std::move(text);
    status_posted_ = 1;
}

// A post made before the start loses its flag here, though its text stays.
void InstallProgress::MarkRunnerStarted() {
    const std::lock_guard lock(mutex_);
    status_posted_ = 0;
    runner_started_ = 1;
}

std::optional<std::string> InstallProgress::TakeStatusForDisplay() {
    const std::lock_guard lock(mutex_);
    // After the start, a post makes both values 1 and the text is handed out once, as the flag
    // then drops to 0. Before the start, a post gives 1 against 0 and is held back, while 0
    // against 0 hands out the current text.
    if (status_posted_ != runner_started_) {
        return std::nullopt;
    }
    status_posted_ = 0;
    return status_text_;
}

void InstallProgress::SetStatusText(std::string text) {
    const std::lock_guard lock(mutex_);
    status_text_ = std::move(text);
}

std::string InstallProgress::StatusText() const {
    const std::lock_guard lock(mutex_);
    return status_text_;
}

int InstallProgress::StatusPosted() const {
    const std::lock_guard lock(mutex_);
    return status_posted_;
}

int InstallProgress::RunnerStarted() const {
    const std::lock_guard lock(mutex_);
    return runner_started_;
}

void InstallProgress::SetBlockPos(int pos) {
    const std::lock_guard lock(mutex_);
    block_pos_ = pos;
}

int InstallProgress::BlockPos() const {
    const std::lock_guard lock(mutex_);
    return block_pos_;
}

// The two results change together under one lock, while each getter takes the lock for its own
// value.
void InstallProgress::SetResults(int reboot_required, int resume_after_reboot) {
    const std::lock_guard lock(mutex_);
    reboot_required_ = reboot_required;
    resume_after_reboot_ = resume_after_reboot;
}

int InstallProgress::RebootRequired() const {
    const std::lock_guard lock(mutex_);
    return reboot_required_;
}

int InstallProgress::ResumeAfterReboot() const {
    const std::lock_guard lock(mutex_);
    return resume_after_reboot_;
}
