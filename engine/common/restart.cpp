#include "engine/common/restart.h"

#include "engine/common/debug_log.h"
#include "platform/machine_root.h"

platform::RestartAction RestartMachine() {
    const platform::RestartAction action =
        platform::SystemPower::RequestRestart(platform::CurrentMachineRoot());
    switch (action) {
        case platform::RestartAction::kRecorded:
            DebugLog("[RestartWindows] Restart recorded, not performed.");
            break;
        case platform::RestartAction::kRebootStarted:
            DebugLog("[RestartWindows] Restart started.");
            break;
        case platform::RestartAction::kRebootFailed:
            DebugLog("[RestartWindows] The system refused the restart.");
            break;
    }
    return action;
}

void RestartWindows() {
    RestartMachine();
}
