#include "engine/catalog/machine_probe.h"

#include <algorithm>

#include "engine/inventory/bios_reader.h"
#include "engine/inventory/device_drivers.h"
#include "engine/settings/registry.h"
#include "platform/checked_file.h"
#include "platform/machine_root.h"

namespace {

// The string buffer of the REG_VALUE condition, in UTF-16 units.
constexpr size_t kRegistryStringUnits = 256;

}  // namespace

std::string NativeConditionPath(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

int RealMachineProbe::ReadBiosVersion(std::string& out) {
    return ::ReadBiosVersion(out);
}

int RealMachineProbe::ReadBiosPartCode(std::string& out) {
    return ::ReadBiosPartCode(out);
}

int RealMachineProbe::GetDriverVersion(std::u16string_view hardware_id, std::u16string& version) {
    // The reader's signature needs a size variable; callers of the probe get only the version
    // text, so its value is dropped here.
    uint32_t size = 0;
    return GetDriverVersionW(size, hardware_id, version);
}

int RealMachineProbe::ListOpticalDrives(std::vector<OpticalDriveRecord>& list) {
    return ::ListOpticalDrives(list);
}

std::string RealMachineProbe::WindowsFolder() {
    return platform::CurrentMachineRoot().Windows().string();
}

std::string RealMachineProbe::SystemFolder() {
    return platform::CurrentMachineRoot().System32().string();
}

std::string RealMachineProbe::ProgramFilesFolder() {
    return platform::CurrentMachineRoot().ProgramFiles().string();
}

bool RealMachineProbe::PathExists(const std::string& path) {
    return !path.empty() && platform::PathExists(NativeConditionPath(path));
}

int RealMachineProbe::GetFileVersion(const std::string& path, FileVersion& version) {
    return ::GetFileVersion(NativeConditionPath(path), version);
}

bool RealMachineProbe::RegistryKeyExists(std::string_view key) {
    CRegistry registry;
    const bool opened = registry.Open(key) == 1;
    registry.Close();
    return opened;
}

int RealMachineProbe::ReadRegistryString(std::string_view key, std::string_view name, std::u16string& value) {
    CRegistry registry;
    // A key that does not open gives 0 and leaves `value` as the caller set it.
    if (registry.Open(key) != 1) {
        return 0;
    }
    const int read = registry.ReadString(name, value, kRegistryStringUnits);
    registry.Close();
    return read;
}

int RealMachineProbe::ReadRegistryDword(std::string_view key, std::string_view name, uint32_t& value) {
    CRegistry registry;
    if (registry.Open(key) != 1) {
        return 0;
    }
    const int read = registry.ReadDword(name, value);
    registry.Close();
    return read;
}
