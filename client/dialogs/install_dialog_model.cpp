#include "client/dialogs/install_dialog_model.h"

#include <optional>

#include "client/dialogs/progress_bar.h"

namespace client {

InstallDialogModel::InstallDialogModel(InstallProgress& progress) : progress_(progress) {
    progress_.SetStatusText(kInitialStatus);
    progress_.SetBlockPos(0);
}

InstallDialogModel::Repaint InstallDialogModel::Tick() {
    Repaint repaint = Repaint::kBarStrip;
    if (std::optional<std::string> text = progress_.TakeStatusForDisplay()) {
        status_text_ = std::move(*text);
        repaint = Repaint::kWholeWindow;
    }
    const int pos = progress_.BlockPos();
    if (pos < kBlockStep) {
        block_step_ = kBlockStep;
    } else if (pos > kBlockPosMax - kBlockStep) {
        block_step_ = -kBlockStep;
    }
    progress_.SetBlockPos(ClampBlockPos(pos + block_step_));
    return repaint;
}

int InstallDialogModel::blockPos() const {
    return ClampBlockPos(progress_.BlockPos());
}

void InstallDialogModel::Finish() {
    reboot_required_ = progress_.RebootRequired();
    resume_after_reboot_ = progress_.ResumeAfterReboot();
    finished_ = true;
}

void InstallDialogModel::FinishWithoutWorker() {
    reboot_required_ = 0;
    resume_after_reboot_ = 0;
    finished_ = true;
}

}  // namespace client
