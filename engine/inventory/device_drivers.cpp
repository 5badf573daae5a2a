#include "engine/inventory/device_drivers.h"

#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/common/debug_log.h"
#include "engine/settings/registry.h"
#include "platform/machine_root.h"
#include "platform/registry_store.h"
#include "platform/sysfs_devices.h"

namespace {

using platform::RegistryStore;
namespace win32_error = platform::win32_error;

constexpr std::size_t kDriverVersionLimit = 63;

}  // namespace

bool RefreshMachineDevices() {
    const platform::MachineRoot& root = platform::CurrentMachineRoot();
    std::error_code missing;
    if (!std::filesystem::is_regular_file(root.RegistryDatabase(), missing)) {
        return true;
    }
    const std::vector<platform::SysfsDevice> devices =
        platform::ScanSysfsDevices(root.Sys(), platform::KernelRelease());
    long status = win32_error::kSuccess;
    const std::unique_ptr<RegistryStore> store = OpenMachineStore(status);
    if (!store || platform::SyncSysfsDevices(*store, devices) != win32_error::kSuccess) {
        DebugLog("[Devices] The device database could not be refreshed from %s.", root.Sys().c_str());
        return false;
    }
    return true;
}

std::filesystem::path DriverInfFolder() {
    return platform::CurrentMachineRoot().Windows() / "Inf";
}

// The database is built on *store_, so store_ must stay declared first in the class: members are
// initialised in declaration order and destroyed in reverse. The store must not be null, which
// Open ensures.
MachineDevices::MachineDevices(std::unique_ptr<RegistryStore> store)
    : store_(std::move(store)), database_(*store_, DriverInfFolder()) {}

std::unique_ptr<MachineDevices> MachineDevices::Open() {
    long status = 0;
    std::unique_ptr<RegistryStore> store = OpenMachineStore(status);
    // The constructor is private, so make_unique could not call it.
    return store ? std::unique_ptr<MachineDevices>(new MachineDevices(std::move(store))) : nullptr;
}

std::vector<platform::DeviceInfo> MachineDevices::Present() {
    std::vector<platform::DeviceInfo> list;
    if (database_.ListPresentDevices(list) != win32_error::kSuccess) {
        // A partly filled list is discarded, so a failed listing looks like a machine without
        // devices.
        list.clear();
    }
    return list;
}

int MatchDeviceIdList(platform::DeviceDatabase& devices, platform::DeviceProperty property,
                      const platform::DeviceInfo& device, std::u16string_view id) {
    std::vector<uint8_t> data;
    if (devices.GetDeviceProperty(device, property, data) != win32_error::kSuccess || data.empty()) {
        return 0;
    }
    return platform::MultiSzHoldsId(data, id) ? 1 : 0;
}

bool CarriesDeviceId(platform::DeviceDatabase& devices, const platform::DeviceInfo& device,
                     std::u16string_view id) {
    // The hardware IDs are read only when the compatible IDs do not match.
    return MatchDeviceIdList(devices, platform::DeviceProperty::kCompatibleIds, device, id) == 1 ||
           MatchDeviceIdList(devices, platform::DeviceProperty::kHardwareIds, device, id) == 1;
}

int GetDriverVersionW(uint32_t& size, std::u16string_view hardware_id, std::u16string& version) {
    const std::unique_ptr<MachineDevices> machine = MachineDevices::Open();
    if (!machine) {
        return 0;
    }
    platform::DeviceDatabase& devices = machine->Database();
    for (const platform::DeviceInfo& device : machine->Present()) {
        RegistryStore::KeyId driver = 0;
        // A matching device without a driver key is passed over and the search goes on. Once a key
        // opens, that device decides the result, even when its version cannot be read.
        if (!CarriesDeviceId(devices, device, hardware_id) ||
            devices.OpenDriverKey(device, driver) != win32_error::kSuccess) {
            continue;
        }
        platform::RegistryValue value;
        if (machine->Store().QueryValue(driver, "DriverVersion", value) != win32_error::kSuccess) {
            size = 0;
            return 0;
        }
        // Set before the type and length checks, so `size` can be filled although the result is 0.
        // "1.2" stored with its terminator takes 8 bytes.
        size = static_cast<uint32_t>(value.data.size());
        if (value.type != platform::REG_SZ) {
            return 0;
        }
        std::u16string text = platform::DecodeRegistryUnits(value.data);
        // The cut at the NUL comes first, so the terminator does not count toward the 63
        // characters. `version` is untouched unless the result is 1.
        text = text.substr(0, text.find(u'\0'));
        if (text.size() > kDriverVersionLimit) {
            return 0;
        }
        version = std::move(text);
        return 1;
    }
    return 0;
}
