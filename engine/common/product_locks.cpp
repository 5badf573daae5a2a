#include "engine/common/product_locks.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/instance_lock.h"
#include "platform/user_runtime_folder.h"

namespace {

constexpr char kHelpViewerLockName[] = "TAVHelp";

}  // namespace

std::filesystem::path AgentLockFile() {
    return platform::InstanceLockFile(platform::CurrentMachineRoot(), "TAVBackGround");
}

std::filesystem::path ClientLockFile() {
    return platform::InstanceLockFile(platform::CurrentMachineRoot(), "TavClientApp");
}

std::optional<std::filesystem::path> HelpViewerLockFile(std::string& error) {
    return HelpViewerLockFileFor(platform::CurrentMachineRoot(), ::geteuid(),
                                 ::secure_getenv("XDG_RUNTIME_DIR"), error);
}

std::optional<std::filesystem::path> HelpViewerLockFileFor(const platform::MachineRoot& root, uid_t user,
                                                           const char* user_runtime_folder,
                                                           std::string& error) {
    if (user == 0 || root.IsTestRoot()) {
        return platform::InstanceLockFile(root, kHelpViewerLockName);
    }
    const std::optional<std::filesystem::path> folder =
        platform::CheckedUserRuntimeFolder(user_runtime_folder, user, error);
    if (!folder) {
        return std::nullopt;
    }
    return *folder / "norvane" / (std::string(kHelpViewerLockName) + ".lock");
}
