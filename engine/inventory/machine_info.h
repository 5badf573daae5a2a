#pragma once

#include <string>

// OS types of MachineInfo.
inline constexpr int kOsTypeWindowsXp = 0;
inline constexpr int kOsTypeWindowsVista = 1;
inline constexpr int kOsTypeNotSupported = 100;

// What the service is told about this machine.
struct MachineInfo {
    std::string model;
    std::string serial_number;
    // "major.minor.service-pack-major.service-pack-minor", e.g. "5.1.3.0".
    std::string os_version;
    int os_type = kOsTypeNotSupported;
};
