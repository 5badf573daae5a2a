#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace platform {

// The machine's devices and their drivers, kept in the emulated registry in the Windows layout:
//
//   SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance>     one present device
//       "HardwareID"     REG_MULTI_SZ  hardware IDs, most specific first
//       "CompatibleIDs"  REG_MULTI_SZ  compatible IDs
//       "Driver"         REG_SZ        "{class guid}\NNNN": its driver key below Control\Class
//       "ClassGUID"      REG_SZ        "{class guid}"
//       "DeviceDesc"     REG_SZ        (optional) description
//   SYSTEM\CurrentControlSet\Control\Class\{class guid}\NNNN             the device's driver key
//       "DriverVersion"  REG_SZ        "w.x.y.z"
//       "DriverDate"     REG_SZ        "m-d-yyyy"
//       "InfPath"        REG_SZ        file name of the installed INF in the Inf folder ("oem7.inf")
//       "MatchingDeviceId", "ProviderName"  REG_SZ
//
// Every instance key three levels below Enum is a present device. Installed INF files lie in the
// machine's Windows/Inf folder with their precompiled twin ("oem7.inf", "oem7.Pnf"). Seed a machine
// with pwreg (tests/engine/install/devices.reg is a sample).
inline constexpr std::string_view kEnumKeyPath = "SYSTEM\\CurrentControlSet\\Enum";
inline constexpr std::string_view kClassKeyPath = "SYSTEM\\CurrentControlSet\\Control\\Class";

// Results of the device operations beyond the registry's own codes.
namespace device_error {
inline constexpr long kNoMoreItems = 259;
inline constexpr long kNoSuchDevice = 0xE000020BL;
inline constexpr long kInvalidInf = 0xE0000209L;
}  // namespace device_error

enum class DeviceProperty {
    kHardwareIds,
    kCompatibleIds,
};

struct DeviceInfo {
    std::string instance_id;  // "PCI\VEN_8086&DEV_100E\3&61AAA01&0&18"
    RegistryStore::KeyId key = 0;
};

// The precompiled twin of an INF file name: its third character from the end becomes 'P'
// ("oem12.inf" -> "oem12.Pnf"). Empty for a name shorter than three characters.
std::string PrecompiledInfName(std::string_view inf_name);

class DeviceDatabase {
public:
    // `inf_folder` is the machine's Windows/Inf folder.
    DeviceDatabase(RegistryStore& store, std::filesystem::path inf_folder);

    // The present devices in enumeration order; ERROR_FILE_NOT_FOUND when there is no Enum key.
    long ListPresentDevices(std::vector<DeviceInfo>& devices);

    // The raw REG_MULTI_SZ data of one of the device's ID lists. ERROR_INVALID_DATA (13) when the device
    // has no such list or it is not a multi-string.
    long GetDeviceProperty(const DeviceInfo& device, DeviceProperty property, std::vector<uint8_t>& data);

    // The device's driver key; ERROR_FILE_NOT_FOUND when it has none.
    long OpenDriverKey(const DeviceInfo& device, RegistryStore::KeyId& key);

    // Removes the device and its driver key.
    long RemoveDevice(const DeviceInfo& device);

    // Installs the driver that the INF file at `inf_path` offers for `hardware_id` on every present device
    // that carries the ID, when it is a better match than the driver it has (no driver, or a newer date,
    // or the same date and a higher version). Copies the INF into the Inf folder as "oemN.inf" with its
    // precompiled twin and writes the driver keys. ERROR_SUCCESS when at least one device got the driver;
    // kNoSuchDevice without such a device, kInvalidInf for an unreadable INF or one that does not name
    // the ID, kNoMoreItems when no device would gain.
    long InstallDriver(std::u16string_view hardware_id, const std::filesystem::path& inf_path);

    const std::filesystem::path& InfFolder() const { return inf_folder_; }

private:
    long StoreInf(const std::filesystem::path& inf_path, const std::string& text, std::string& inf_name);

    RegistryStore& store_;
    std::filesystem::path inf_folder_;
};

// True when one entry of the REG_MULTI_SZ data equals `id` without regard to ASCII letter case.
bool MultiSzHoldsId(const std::vector<uint8_t>& data, std::u16string_view id);

}  // namespace platform
