#include "product_folder_guard.h"

#include "engine/common/product_locks.h"

bool ProductFolderGuard::Take(std::string& why) {
    switch (client_lock_.Acquire(ClientLockFile())) {
        case platform::InstanceLock::Result::kAcquired:
            break;
        case platform::InstanceLock::Result::kAlreadyRunning:
            why =
                "the client or another patchwell command works on the product folder; try again when it has "
                "ended";
            return false;
        case platform::InstanceLock::Result::kRefused:
        case platform::InstanceLock::Result::kUnavailable:
            why = "cannot take the client's lock: " + client_lock_.Failure();
            return false;
    }
    // The agent takes its own lock before it first looks for the client, so once the client's lock is
    // ours an agent either runs already (and is seen here) or stops at that look.
    if (platform::IsInstanceLockHeld(AgentLockFile())) {
        why = "the background agent is running; try again when its run has ended";
        return false;
    }
    return true;
}
