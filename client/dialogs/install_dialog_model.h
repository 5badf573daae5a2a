#pragma once
// What the install progress dialog shows and hands back, apart from its widgets: the status line taken
// from the worker's shared values, the moving block of the endless bar and the two results.

#include <string>

#include "engine/install/install_progress.h"

namespace client {

class InstallDialogModel {
public:
    // The status line until the runner names its first item.
    static constexpr char kInitialStatus[] = "Ready...";
    // The block's step per tick.
    static constexpr int kBlockStep = 10;

    // What a tick asks to be repainted.
    enum class Repaint { kWholeWindow, kBarStrip };

    // Sets the shared status line to "Ready..." and the block to the track's left end. `progress` is the
    // opener's and must outlive the model.
    explicit InstallDialogModel(InstallProgress& progress);

    // A timer tick: takes a new item name when the runner posted one (the whole window is repainted),
    // otherwise only the bar strip; then moves the block one step, turning at either end of the track.
    Repaint Tick();

    const std::string& statusText() const { return status_text_; }
    // The block's offset, 0 to 420.
    int blockPos() const;

    // The worker's end: its two results become the dialog's.
    void Finish();
    // The worker could not be started: no restart is asked for.
    void FinishWithoutWorker();
    bool finished() const { return finished_; }

    int rebootRequired() const { return reboot_required_; }
    int resumeAfterReboot() const { return resume_after_reboot_; }

private:
    InstallProgress& progress_;
    std::string status_text_ = kInitialStatus;
    int block_step_ = 0;
    bool finished_ = false;
    int reboot_required_ = 0;
    int resume_after_reboot_ = 0;
};

}  // namespace client
