#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace platform {

// One PCI or USB device as the kernel shows it in sysfs, with the IDs and driver the device database
// records for it.
struct SysfsDevice {
    std::string enumerator;  // "PCI" or "USB"
    std::string device_id;   // "VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02", "VID_0BDA&PID_8153&REV_3000"
    std::string instance;    // the device's sysfs name ("0000:00:03.0", "1-1.2")
    std::vector<std::string> hardware_ids;    // most specific first
    std::vector<std::string> compatible_ids;  // most specific first
    std::string class_guid;                   // "{4d36e972-e325-11ce-bfc1-08002be10318}"
    std::string class_name;                   // "Net"
    std::string driver;                       // the bound kernel driver; empty when none is bound
    std::string driver_version;               // the module's version, else the kernel's release
    std::string sysfs_path;                   // below the sysfs folder: "bus/pci/devices/0000:00:03.0"
};

// The PCI devices under `sys`/bus/pci/devices and the USB devices under `sys`/bus/usb/devices (not
// their interfaces). A USB device's driver is the one bound to its first interface that has one, else
// the device's own. A driver's version is `sys`/module/<module>/version, else `kernel_release`. A
// missing bus folder gives no devices of that bus.
// The running kernel's release ("6.1.0-18-amd64"), empty when unknown.
std::string KernelRelease();

std::vector<SysfsDevice> ScanSysfsDevices(const std::filesystem::path& sys, std::string_view kernel_release);

// Makes the device database hold exactly `devices` among the devices it took from sysfs (those with a
// "SysfsPath" value): adds and updates them, removes those that left. Devices that did not come from
// sysfs are left as they are, and so is a driver key a driver install wrote (one with "InfPath"). One
// transaction; values already right are not written again.
long SyncSysfsDevices(RegistryStore& store, const std::vector<SysfsDevice>& devices);

}  // namespace platform
