#include "engine/common/product_locks.h"

#include "platform/instance_lock.h"
#include "platform/machine_root.h"

std::filesystem::path AgentLockFile() {
    return platform::InstanceLockFile(platform::CurrentMachineRoot(), "TAVBackGround");
}

std::filesystem::path ClientLockFile() {
    return platform::InstanceLockFile(platform::CurrentMachineRoot(), "TavClientApp");
}

std::filesystem::path HelpViewerLockFile() {
    return platform::InstanceLockFile(platform::CurrentMachineRoot(), "TAVHelp");
}
