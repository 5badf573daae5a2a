#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/file_version.h"
#include "engine/inventory/optical_drives.h"

// Everything the update conditions ask of the machine. Results follow the readers they stand for: 1 / 0.
class MachineProbe {
public:
    virtual ~MachineProbe() = default;

    // The BIOS version (4 characters) and part code (3 characters).
    virtual int ReadBiosVersion(std::string& out) = 0;
    virtual int ReadBiosPartCode(std::string& out) = 0;
    // The "DriverVersion" of the first present device carrying `hardware_id`.
    virtual int GetDriverVersion(std::u16string_view hardware_id, std::u16string& version) = 0;
    virtual int ListOpticalDrives(std::vector<OpticalDriveRecord>& list) = 0;

    // The folders the path macros stand for, as native paths.
    virtual std::string WindowsFolder() = 0;
    virtual std::string SystemFolder() = 0;
    virtual std::string ProgramFilesFolder() = 0;
    // A path as ExpandPathMacros made it ('\' separators allowed).
    virtual bool PathExists(const std::string& path) = 0;
    virtual int GetFileVersion(const std::string& path, FileVersion& version) = 0;

    // Keys below HKEY_LOCAL_MACHINE; `value` of a string is at most 255 UTF-16 units.
    virtual bool RegistryKeyExists(std::string_view key) = 0;
    virtual int ReadRegistryString(std::string_view key, std::string_view name, std::u16string& value) = 0;
    virtual int ReadRegistryDword(std::string_view key, std::string_view name, uint32_t& value) = 0;
};

// The probe of the current machine root: the inventory's BIOS and drive readers, the emulated device
// database, the file system and the registry.
class RealMachineProbe : public MachineProbe {
public:
    int ReadBiosVersion(std::string& out) override;
    int ReadBiosPartCode(std::string& out) override;
    int GetDriverVersion(std::u16string_view hardware_id, std::u16string& version) override;
    int ListOpticalDrives(std::vector<OpticalDriveRecord>& list) override;
    std::string WindowsFolder() override;
    std::string SystemFolder() override;
    std::string ProgramFilesFolder() override;
    bool PathExists(const std::string& path) override;
    int GetFileVersion(const std::string& path, FileVersion& version) override;
    bool RegistryKeyExists(std::string_view key) override;
    int ReadRegistryString(std::string_view key, std::string_view name, std::u16string& value) override;
    int ReadRegistryDword(std::string_view key, std::string_view name, uint32_t& value) override;
};

// A path of the conditions ('\' or '/' separated) as a native path.
std::string NativeConditionPath(std::string_view path);
