/*
 * Passes a restart request for the current machine root to the platform layer and writes a log
 * line when the answer is kRecord.
 */
#include "engine/common/restart.h"

#include "engine/common/debug_log.h"
#include "platform/machine_root.h"
#include "platform/system_power.h"

void RestartWindows() {
    const platform::RestartAction action =
        platform::SystemPower::RequestRestart(platform::CurrentMachineRoot());
    if (action == platform::RestartAction::kRecord) {
        DebugLog("[RestartWindows] Restart recorded, not performed.");
    }
}
