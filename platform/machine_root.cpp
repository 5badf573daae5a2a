#include "platform/machine_root.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {

MachineRoot MachineRoot::Production() {
    MachineRoot root;
    root.program_files_ = "/opt";
    root.registry_database_ = "/var/lib/norvane/registry.db";
    root.sys_ = "/sys";
    root.dev_ = "/dev";
    root.run_ = "/run/norvane";
    root.windows_ = "/var/lib/norvane/windows";
    root.system32_ = root.windows_ / "system32";
    root.system_locale_file_ = "/etc/default/locale";
    return root;
}

MachineRoot MachineRoot::Under(const std::filesystem::path& base) {
    MachineRoot root;
    root.program_files_ = base / "Program Files";
    root.registry_database_ = base / "registry.db";
    root.sys_ = base / "sys";
    root.dev_ = base / "dev";
    root.run_ = base / "run";
    root.windows_ = base / "Windows";
    root.system32_ = root.windows_ / "system32";
    root.system_locale_file_ = base / "etc" / "default" / "locale";
    root.test_root_ = true;
    return root;
}

MachineRoot MachineRoot::FromEnvironment() {
    const char* base = secure_getenv("PATCHWELL_ROOT");
    // A variable that is set but empty counts as unset; Under("") would give relative paths such
    // as "Program Files".
    if (base != nullptr && *base != '\0') {
        return Under(base);
    }
    return Production();
}

namespace {

// Built at first use, so the root can be asked for while other static objects are still being set
// up.
std::mutex& RootMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<MachineRoot>& RootSlot() {
    static std::optional<MachineRoot> slot;
    return slot;
}

}  // namespace

const MachineRoot& CurrentMachineRoot() {
    std::lock_guard lock(RootMutex());
    if (!RootSlot()) {
        RootSlot() = MachineRoot::FromEnvironment();
    }
    return *RootSlot();
}

void SetCurrentMachineRoot(const MachineRoot& root) {
    std::lock_guard lock(RootMutex());
    RootSlot() = root;
}

}  // namespace platform
