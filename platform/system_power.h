#pragma once

#include "platform/machine_root.h"

namespace platform {

// What a restart request does.
enum class RestartAction {
    kRecord,  // append one line to Run()/"restart-requests"; the machine keeps running
    kReboot,  // "systemctl reboot"
};

// Stands in for the machine restart. Real restarts exist only in a build made with
// PATCHWELL_ENABLE_REBOOT, and never on a machine under a test root.
class SystemPower {
public:
    // True when this build was made with real restarts.
    static bool RebootBuilt();

    // kReboot only when `reboot_built` and `root` is not a test root.
    static RestartAction ChooseRestartAction(const MachineRoot& root, bool reboot_built);

    // Restarts the machine or records the request, as ChooseRestartAction decides for this build.
    // Returns what it did; a failed reboot is not reported (the caller has nothing to do about it).
    static RestartAction RequestRestart(const MachineRoot& root);

    // The restart requests recorded under `root`.
    static int RecordedRestartRequests(const MachineRoot& root);
};

}  // namespace platform
