#include "engine/install/setup_actions.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/install/code_signature_check.h"
#include "engine/install/command_line.h"
#include "engine/inventory/device_drivers.h"
#include "engine/settings/registry.h"
#include "platform/checked_file.h"
#include "platform/file_content.h"
#include "platform/process_spawn.h"
#include "platform/registry_store.h"

namespace {

using platform::RegistryStore;
namespace win32_error = platform::win32_error;

// Longest text read from an Uninstall entry, in UTF-16 units.
constexpr std::size_t kUninstallTextLimit = 2047;

// A string value of at most `limit` units, up to its first NUL.
bool ReadString(RegistryStore& store, RegistryStore::KeyId key, std::string_view name, std::size_t limit,
                std::u16string& text) {
    platform::RegistryValue value;
    // `text` is written only on success, so a caller can try a second value name with the same
    // string after a failed read.
    if (store.QueryValue(key, name, value) != win32_error::kSuccess ||
        (value.type != platform::REG_SZ && value.type != platform::REG_EXPAND_SZ)) {
        return false;
    }
    std::u16string units = platform::DecodeRegistryUnits(value.data);
    // Without a NUL, find gives npos and the whole text stays. The cut comes before the length
    // check, so the terminator does not count: with a limit of 129, 129 units and a NUL pass,
    // while 130 units are refused.
    units = units.substr(0, units.find(u'\0'));
    if (units.size() > limit) {
        return false;
    }
    text = std::move(units);
    return true;
}

// Walks the Uninstall entries to the first one named `display_name`; `run` then gets the entry's key.
int FindUninstallEntry(std::u16string_view display_name, int& found,
                       const std::function<void(RegistryStore&, RegistryStore::KeyId)>& run) {
    // Set before the first return, so `found` is defined on every path, including an empty name or
    // a store that does not open.
    found = 0;
    if (display_name.empty()) {
        return 0;
    }
    long status = 0;
    const std::unique_ptr<RegistryStore> store = OpenMachineStore(status);
    RegistryStore::KeyId uninstall = 0;
    if (!store ||
        store->OpenKey(RegistryStore::kLocalMachine, kUninstallKeyPath, uninstall) != win32_error::kSuccess) {
        return 0;
    }
    std::string name;
    // Any failure of EnumSubKey ends the walk, whether it is the end of the list or another error.
    for (uint32_t index = 0; store->EnumSubKey(uninstall, index, name) == win32_error::kSuccess; ++index) {
        RegistryStore::KeyId entry = 0;
        std::u16string entry_name;
        // The key has to be open before its name can be read. An entry without a DisplayName, or
        // with one of another type or too long, is passed over and does not end the walk. The
        // comparison is exact, including case.
        if (store->OpenKey(uninstall, name, entry) != win32_error::kSuccess ||
            !ReadString(*store, entry, "DisplayName", kUninstallTextLimit, entry_name) ||
            entry_name != display_name) {
            continue;
        }
        found = 1;
        if (run) {
            // The key belongs to `store`, which is destroyed on return, so `run` must finish with
            // it inside this call. The loop is left right afterwards, so `index` is not used again
            // on a list that an uninstaller may have changed.
            run(*store, entry);
        }
        break;
    }
    // A finished walk gives 1 even without a match; callers must look at `found` to tell the two
    // apart.
    return 1;
}

bool IsDriveQualified(std::string_view name) {
    // A bare drive prefix is enough: "C:tool.exe" is caught as well as "C:\tool.exe". The POSIX
    // path class would take both for relative names.
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Starts `options` and waits; 1 when the program was started.
int SpawnAndWait(const platform::SpawnOptions& options) {
    platform::ChildProcess child;
    if (const int error = child.Start(options); error != 0) {
        DebugLog("[RunProcess] cannot start %s (errno %d)", options.program.c_str(), error);
        return 0;
    }
    // The child's exit status is not passed on. A result of 1 says that the program ran, not that
    // it succeeded.
    child.Wait();
    return 1;
}

}  // namespace

std::optional<std::filesystem::path> ResolveFileInFolder(const std::filesystem::path& folder,
                                                         std::string_view name) {
    // An empty name would stand for the folder itself, not for a file in it.
    if (name.empty() || IsDriveQualified(name)) {
        return std::nullopt;
    }
    std::filesystem::path path = folder;
    std::size_t start = 0;
    while (true) {
        // Both separators are split here because '\' is an ordinary character in a POSIX path. For
        // "bin\setup.exe" the first part is "bin" with `end` 3, then `start` is 4 and "setup.exe"
        // is the last part. Each part is checked alone before it is appended.
        const std::size_t end = name.find_first_of("\\/", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (!IsSafeFileName(part)) {
            return std::nullopt;
        }
        path /= std::string(part);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // A link inside the folder must not lead out of it.
    std::error_code error;
    // weakly_canonical follows links in the part of the path that exists and accepts a missing
    // tail, so a file that is not there still resolves. The folder is resolved too; otherwise a
    // link above it would make the two paths differ.
    const std::filesystem::path real_folder = std::filesystem::weakly_canonical(folder, error);
    const std::filesystem::path real_path =
        error ? std::filesystem::path() : std::filesystem::weakly_canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    // The comparison goes by whole path components, so "/pkg/12" does not count as inside
    // "/pkg/1". For folder "/pkg/1" and path "/pkg/1/a.exe" the first iterator reaches its end and
    // the second stops at "a.exe", which is accepted. If both reach their end, the path is the
    // folder itself and is refused.
    const auto mismatch =
        std::mismatch(real_folder.begin(), real_folder.end(), real_path.begin(), real_path.end());
    if (mismatch.first != real_folder.end() || mismatch.second == real_path.end()) {
        return std::nullopt;
    }
    // The caller gets the path as built from `folder`, not the resolved one used for the
    // comparison.
    return path;
}

std::optional<std::filesystem::path> ResolvePackageFile(std::string_view item_id, std::string_view name) {
    // The ID becomes part of the base folder, which ResolveFileInFolder takes as given, so it has
    // to be checked here.
    if (!IsSafeFileName(item_id)) {
        return std::nullopt;
    }
    return ResolveFileInFolder(ProductPath("Archives") / std::string(item_id), name);
}

int UninstallByDisplayName(std::u16string_view display_name, int& found) {
    return FindUninstallEntry(display_name, found, [](RegistryStore& store, RegistryStore::KeyId entry) {
        std::u16string command;
        // The second read happens only when the first fails, so the quiet command wins when both
        // exist. RunAndWait's result is dropped: the return value and `found` describe the
        // registry walk, not the start of the uninstaller.
        if (ReadString(store, entry, "QuietUninstallString", kUninstallTextLimit, command) ||
            ReadString(store, entry, "UninstallString", kUninstallTextLimit, command)) {
            RunAndWait(command);
        }
    });
}

int IsInstalledByDisplayName(std::u16string_view display_name, int& found) {
    return FindUninstallEntry(display_name, found, nullptr);
}

int RunAndWait(std::u16string_view command_line) {
    const std::vector<std::string> argv = SplitCommandLine(WideToAnsi(command_line));
    // The empty test must come first because argv[0] is read next. A relative program name is
    // refused, so what runs does not depend on the current folder or a search path.
    if (argv.empty() || !std::filesystem::path(argv[0]).is_absolute()) {
        const std::string text = WideToAnsi(command_line);
        DebugLog("[RunAndWait] refused command line (%s)", text.c_str());
        return 0;
    }
    platform::SpawnOptions options;
    options.program = argv[0];
    options.argv0 = argv[0];
    // argv[0] already names the program, so the arguments begin at the second element.
    options.arguments.assign(argv.begin() + 1, argv.end());
    return SpawnAndWait(options);
}

std::optional<platform::SpawnOptions> PrepareFromArchives(std::u16string_view item_id,
                                                          std::u16string_view file_name,
                                                          std::u16string_view options) {
    const std::string id = WideToAnsi(item_id);
    const std::string name = WideToAnsi(file_name);
    const std::optional<std::filesystem::path> path = ResolvePackageFile(id, name);
    if (!path) {
        DebugLog("[LaunchFromArchives] refused file name (%s) of item (%s)", name.c_str(), id.c_str());
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) {
        DebugLog("[LaunchFromArchives] no program %s", path->c_str());
        return std::nullopt;
    }
    std::optional<platform::SpawnOptions> spawn = PrepareVerifiedProgram(*path);
    if (spawn && options != u"(null)") {
        spawn->arguments = SplitCommandArguments(WideToAnsi(options));
    }
    return spawn;
}

std::optional<platform::SpawnOptions> PrepareVerifiedProgram(const std::filesystem::path& program) {
    auto file = std::make_shared<UniqueFd>(platform::OpenForReading(program, platform::FinalLink::kRefuse));
    if (!file->Valid()) {
        const int error = errno;
        DebugLog("[RunProcess] cannot open %s (errno %d)", program.c_str(), error);
        return std::nullopt;
    }
    if (!VerifyPackageProgram(program, file->Get())) {
        return std::nullopt;
    }
    // Files unpacked from a package carry no execute permission; the verified file gets it.
    if (const int error = platform::AddOwnerExecute(file->Get()); error != 0) {
        DebugLog("[RunProcess] cannot make %s executable (errno %d)", program.c_str(), error);
        return std::nullopt;
    }
    platform::SpawnOptions spawn;
    spawn.program = program;
    spawn.program_file = std::move(file);
    spawn.argv0 = program.string();
    spawn.working_folder = program.parent_path();
    return spawn;
}

int SpawnPrepared(const platform::SpawnOptions& spawn) {
    // Nothing is checked at this point; `spawn` is expected to come from PrepareFromArchives.
    return SpawnAndWait(spawn);
}

int LaunchFromArchives(std::u16string_view item_id, std::u16string_view file_name,
                       std::u16string_view options) {
    const std::optional<platform::SpawnOptions> spawn = PrepareFromArchives(item_id, file_name, options);
    return spawn ? SpawnPrepared(*spawn) : 0;
}

int RemoveDeviceByHardwareId(std::u16string_view hardware_id) {
    const std::unique_ptr<MachineDevices> machine = MachineDevices::Open();
    if (!machine) {
        return 0;
    }
    platform::DeviceDatabase& devices = machine->Database();
    // `devices` and the keys opened below depend on `machine`, which therefore has to outlive the
    // loop.
    for (const platform::DeviceInfo& device : machine->Present()) {
        if (!CarriesDeviceId(devices, device, hardware_id)) {
            continue;
        }
        RegistryStore::KeyId driver = 0;
        std::u16string inf_path;
        // Deleting the INF is a side step: without a driver key or a readable InfPath the device
        // is still removed.
        if (devices.OpenDriverKey(device, driver) == win32_error::kSuccess &&
            ReadString(machine->Store(), driver, "InfPath", 129, inf_path)) {
            // Only a plain file name of the Inf folder, long enough to have a precompiled twin.
            const std::string inf_name = WideToAnsi(inf_path);
            if (IsSafeFileName(inf_name) && inf_name.size() >= 3) {
                std::error_code error;
                // Errors are collected and ignored, so a file that is already gone does not stop
                // the removal.
                std::filesystem::remove(devices.InfFolder() / inf_name, error);
                std::filesystem::remove(devices.InfFolder() / platform::PrecompiledInfName(inf_name), error);
            } else {
                DebugLog("[RemoveDeviceByHardwareId] ignored InfPath (%s)", inf_name.c_str());
            }
        }
        // The first matching device decides the result; if its removal fails, no other device is
        // tried.
        return devices.RemoveDevice(device) == win32_error::kSuccess ? 1 : 0;
    }
    return 0;
}

int InstallDeviceDriver(std::u16string_view item_id, std::u16string_view inf_name,
                        std::u16string_view hardware_id) {
    const std::string id = WideToAnsi(item_id);
    const std::string name = WideToAnsi(inf_name);
    const std::optional<std::filesystem::path> path = ResolvePackageFile(id, name);
    if (!path) {
        DebugLog("[InstallDeviceDriver] refused INF name (%s) of item (%s)", name.c_str(), id.c_str());
        return 0;
    }
    const std::unique_ptr<MachineDevices> machine = MachineDevices::Open();
    // The && binds tighter than the ?:, so a store that did not open gives 0 without touching the
    // database. Path resolution does not require the INF to exist, so a missing file is left to
    // InstallDriver.
    return machine && machine->Database().InstallDriver(hardware_id, *path) == win32_error::kSuccess ? 1 : 0;
}
