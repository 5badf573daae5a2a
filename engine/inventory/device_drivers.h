#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_database.h"
#include "platform/registry_store.h"

// The drivers of the machine's present devices, as its device database records them.

// Brings the current machine's device database up to date with the PCI and USB devices in its sysfs
// (devices that did not come from there, and drivers a driver install wrote, stay as they are). Nothing
// happens on a machine without a registry store yet. False when the store could not be updated.
bool RefreshMachineDevices();

// The folder installed INF files are kept in.
std::filesystem::path DriverInfFolder();

// The current machine's registry store and the device database in it.
class MachineDevices {
public:
    // Null when the store cannot be opened.
    static std::unique_ptr<MachineDevices> Open();

    platform::RegistryStore& Store() { return *store_; }
    platform::DeviceDatabase& Database() { return database_; }
    // The present devices in enumeration order; none when they cannot be listed.
    std::vector<platform::DeviceInfo> Present();

private:
    explicit MachineDevices(std::unique_ptr<platform::RegistryStore> store);

    std::unique_ptr<platform::RegistryStore> store_;
    platform::DeviceDatabase database_;
};

// 1 when one entry of the device's ID list equals `id` without regard to case, else 0.
int MatchDeviceIdList(platform::DeviceDatabase& devices, platform::DeviceProperty property,
                      const platform::DeviceInfo& device, std::u16string_view id);
// True when the device's compatible or hardware IDs hold `id`.
bool CarriesDeviceId(platform::DeviceDatabase& devices, const platform::DeviceInfo& device,
                     std::u16string_view id);

// The "DriverVersion" of the first present device carrying `hardware_id` that has a driver key: 1 with
// `version` (at most 63 characters) and `size` (bytes of the value, terminator included), else 0.
int GetDriverVersionW(uint32_t& size, std::u16string_view hardware_id, std::u16string& version);
