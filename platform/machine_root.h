#pragma once

#include <filesystem>

namespace platform {

// Where the machine's folders and stores live. PATCHWELL_ROOT puts the whole machine under one folder
// (development, tests, the demo); unset, the production locations are used.
class MachineRoot {
public:
    // The production layout (/opt, /var/lib/norvane, /sys, /dev, /run/norvane).
    static MachineRoot Production();
    // Everything under `root`: "Program Files", registry.db, sys, dev, run, Windows, Windows/system32.
    static MachineRoot Under(const std::filesystem::path& root);
    // Under(PATCHWELL_ROOT) when that variable is set (read with secure_getenv), else Production().
    static MachineRoot FromEnvironment();

    const std::filesystem::path& ProgramFiles() const { return program_files_; }
    const std::filesystem::path& RegistryDatabase() const { return registry_database_; }
    const std::filesystem::path& Sys() const { return sys_; }
    const std::filesystem::path& Dev() const { return dev_; }
    const std::filesystem::path& Run() const { return run_; }
    const std::filesystem::path& Windows() const { return windows_; }
    const std::filesystem::path& System32() const { return system32_; }
    // The system's locale settings as a service starts without them in its environment
    // (/etc/default/locale; etc/default/locale under a root).
    const std::filesystem::path& SystemLocaleFile() const { return system_locale_file_; }
    // True for a machine under a test or development root; real restarts are never made there.
    bool IsTestRoot() const { return test_root_; }

private:
    MachineRoot() = default;

    std::filesystem::path program_files_;
    std::filesystem::path registry_database_;
    std::filesystem::path sys_;
    std::filesystem::path dev_;
    std::filesystem::path run_;
    std::filesystem::path windows_;
    std::filesystem::path system32_;
    std::filesystem::path system_locale_file_;
    bool test_root_ = false;
};

// The machine this process works on: FromEnvironment() until a program or a test sets another.
const MachineRoot& CurrentMachineRoot();
void SetCurrentMachineRoot(const MachineRoot& root);

}  // namespace platform
