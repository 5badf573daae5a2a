/*
 * Prints what the engine can read about the machine, section by section: model and serial number,
 * test mode, OS version and type, language, BIOS and optical drives. A failed reading doesn't stop
 * the run: its section shows a placeholder text and its name joins a list of unread items. The
 * report goes to standard output; at the end that list goes to standard error and decides between
 * kExitOk and kExitFailed. Test mode and language never enter the list, so they can't make the
 * command fail.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/common/os_language.h"
#include "engine/common/test_mode.h"
#include "engine/inventory/bios_reader.h"
#include "engine/inventory/machine_identity.h"
#include "engine/inventory/machine_info.h"
#include "engine/inventory/optical_drives.h"
#include "engine/inventory/os_version.h"

namespace {

const char* OsTypeName(int type) {
    switch (type) {
        case kOsTypeWindowsXp:
            return "Windows XP";
        case kOsTypeWindowsVista:
            return "Windows Vista";
        default:
            return "not supported";
    }
}

std::string LanguageText() {
    int id = 0;
    GetOSLanguage(id);
    char hex[16];
    // The format pads to two hex digits, so 9 gives "0x09" and 1033 gives "0x409". A 32-bit id
    // needs at most ten characters and the terminator, which fits the buffer.
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(id));
    const char* name = GetLanguageName(id);
    return std::string(hex) + " (" + (name != nullptr ? name : "no name") + ")";
}

}  // namespace

int RunMachineCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        std::cerr << "patchwell: machine takes no arguments\n";
        return kExitUsage;
    }
    std::vector<std::string> unread;
    std::ostream& out = std::cout;

    MachineInfo info;
    if (ReadModelAndSerial(info.serial_number, info.model) == 1) {
        out << "Model: " << info.model << "\n";
        out << "Serial number: " << info.serial_number << "\n";
    } else {
        out << "Model: (cannot be read)\n";
        out << "Serial number: (cannot be read)\n";
        unread.push_back("model and serial number");
    }

    TestMode test_mode;
    // Any result other than 1 counts as "not testing" and is not reported as a failure.
    const bool testing = test_mode.ReadTestModeFile() == 1;
    out << "Test mode: " << (testing ? "1" : "0") << "\n";
    if (testing) {
        out << "Test model: " << test_mode.ModelName() << "\n";
        out << "Test serial number: " << test_mode.SerialNumber() << "\n";
    }

    OsVersionInfo version_info;
    // Success is 0 here, while the other readers whose result is tested in this command report it
    // as 1.
    if (ReadOsVersionInfo(version_info) == 0) {
        GetOSType(&info.os_version, info.os_type);
        out << "OS version: " << info.os_version << "\n";
        out << "OS type: " << info.os_type << " (" << OsTypeName(info.os_type) << ")\n";
    } else {
        out << "OS version: (cannot be read)\n";
        out << "OS type: " << kOsTypeNotSupported << " (" << OsTypeName(kOsTypeNotSupported) << ")\n";
        unread.push_back("OS version");
    }

    out << "Language: " << LanguageText() << "\n";

    std::string bios_version;
    std::string part_code;
    // The part code is read only after the version was read. If either fails, both lines show the
    // placeholder, even when the version itself is known.
    if (ReadBiosVersion(bios_version) == 1 && ReadBiosPartCode(part_code) == 1) {
        out << "BIOS version: " << bios_version << "\n";
        out << "BIOS part code: " << part_code << "\n";
    } else {
        out << "BIOS version: (the debugger does not start)\n";
        out << "BIOS part code: (the debugger does not start)\n";
        unread.push_back("BIOS");
    }

    std::vector<OpticalDriveRecord> drives;
    if (ListOpticalDrives(drives) == 1) {
        out << "Optical drives: " << drives.size() << "\n";
        for (const OpticalDriveRecord& drive : drives) {
            out << "Optical drive: vendor \"" << drive.vendor << "\" product \"" << drive.product
                << "\" revision \"" << drive.revision << "\"\n";
        }
    } else {
        out << "Optical drives: (cannot be enumerated)\n";
        unread.push_back("optical drives");
    }
    // Flushed before the error line, so on a shared terminal the report comes first.
    out << std::flush;
    if (unread.empty()) {
        return kExitOk;
    }
    std::cerr << "patchwell: cannot read:";
    for (size_t i = 0; i < unread.size(); ++i) {
        std::cerr << (i == 0 ? " " : ", ") << unread[i];
    }
    std::cerr << "\n";
    return kExitFailed;
}
