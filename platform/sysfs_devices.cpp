#include "platform/sysfs_devices.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/device_database.h"
#include "platform/reg_text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSysfsPathValue = "SysfsPath";

struct DeviceClass {
    std::string_view guid;
    std::string_view name;
};

constexpr DeviceClass kSystemClass{"{4d36e97d-e325-11ce-bfc1-08002be10318}", "System"};
constexpr DeviceClass kUsbClass{"{36fc9e60-c465-11cf-8056-444553540000}", "USB"};
constexpr DeviceClass kHidClass{"{745a17a0-74d3-11d0-b6fe-00a0c90f57da}", "HIDClass"};

// The device class of a PCI class code ("020000": base class, sub-class, interface).
DeviceClass PciDeviceClass(std::string_view code) {
    const std::string_view base = code.substr(0, 2);
    if (base == "01") {
        const std::string_view sub = code.substr(2, 2);
        return sub == "01" || sub == "06"
                   ? DeviceClass{"{4d36e96a-e325-11ce-bfc1-08002be10318}", "hdc"}
                   : DeviceClass{"{4d36e97b-e325-11ce-bfc1-08002be10318}", "SCSIAdapter"};
    }
    if (base == "02") {
        return {"{4d36e972-e325-11ce-bfc1-08002be10318}", "Net"};
    }
    if (base == "03") {
        return {"{4d36e968-e325-11ce-bfc1-08002be10318}", "Display"};
    }
    if (base == "04") {
        return {"{4d36e96c-e325-11ce-bfc1-08002be10318}", "MEDIA"};
    }
    if (code.substr(0, 4) == "0C03") {
        return kUsbClass;
    }
    return kSystemClass;
}

// The first line of a sysfs attribute without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& path) {
    std::ifstream input(path);
    std::string line;
    if (!input || !std::getline(input, line)) {
        return std::nullopt;
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    return line;
}

// A hexadecimal attribute ("0x8086", "0bda") as `digits` upper-case digits; nullopt when it is not one.
std::optional<std::string> HexAttribute(const fs::path& path, std::size_t digits) {
    std::optional<std::string> text = ReadAttribute(path);
    if (!text) {
        return std::nullopt;
    }
    std::string_view hex(*text);
    if (hex.starts_with("0x") || hex.starts_with("0X")) {
        hex.remove_prefix(2);
    }
    if (hex.empty() || hex.size() > digits || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    std::string result(digits - hex.size(), '0');
    for (const char c : hex) {
        result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return result;
}

// The name a symbolic link points to ("driver" -> ".../drivers/e1000e" gives "e1000e"); empty without one.
std::string LinkTarget(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// Fills in the driver bound at `device_folder` and its version.
void ReadDriver(const fs::path& sys, const fs::path& device_folder, std::string_view kernel_release,
                SysfsDevice& device) {
    device.driver = LinkTarget(device_folder / "driver");
    if (device.driver.empty()) {
        return;
    }
    std::string module = LinkTarget(device_folder / "driver" / "module");
    if (module.empty()) {
        module = device.driver;
    }
    const std::optional<std::string> version = ReadAttribute(sys / "module" / module / "version");
    device.driver_version = version && !version->empty() ? *version : std::string(kernel_release);
}

std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<SysfsDevice> ReadPciDevice(const fs::path& sys, const fs::path& folder,
                                         std::string_view kernel_release) {
    const std::optional<std::string> vendor = HexAttribute(folder / "vendor", 4);
    const std::optional<std::string> product = HexAttribute(folder / "device", 4);
    if (!vendor || !product) {
        return std::nullopt;
    }
    const std::string subsystem = HexAttribute(folder / "subsystem_device", 4).value_or("0000") +
                                  HexAttribute(folder / "subsystem_vendor", 4).value_or("0000");
    const std::string revision = HexAttribute(folder / "revision", 2).value_or("00");
    const std::string code = HexAttribute(folder / "class", 6).value_or("000000");
    const std::string ven_dev = "VEN_" + *vendor + "&DEV_" + *product;
    const std::string pci = "PCI\\";

    SysfsDevice device;
    device.enumerator = "PCI";
    device.device_id = ven_dev + "&SUBSYS_" + subsystem + "&REV_" + revision;
    device.instance = folder.filename().string();
    device.hardware_ids = {pci + device.device_id, pci + ven_dev + "&SUBSYS_" + subsystem,
                           pci + ven_dev + "&CC_" + code, pci + ven_dev + "&CC_" + code.substr(0, 4)};
    device.compatible_ids = {pci + ven_dev + "&REV_" + revision,
                             pci + ven_dev,
                             pci + "VEN_" + *vendor + "&CC_" + code,
                             pci + "VEN_" + *vendor + "&CC_" + code.substr(0, 4),
                             pci + "VEN_" + *vendor,
                             pci + "CC_" + code,
                             pci + "CC_" + code.substr(0, 4)};
    const DeviceClass device_class = PciDeviceClass(code);
    device.class_guid = device_class.guid;
    device.class_name = device_class.name;
    device.sysfs_path = "bus/pci/devices/" + device.instance;
    ReadDriver(sys, folder, kernel_release, device);
    return device;
}

std::optional<SysfsDevice> ReadUsbDevice(const fs::path& sys, const fs::path& folder,
                                         std::string_view kernel_release) {
    const std::optional<std::string> vendor = HexAttribute(folder / "idVendor", 4);
    const std::optional<std::string> product = HexAttribute(folder / "idProduct", 4);
    if (!vendor || !product) {
        return std::nullopt;
    }
    const std::string revision = HexAttribute(folder / "bcdDevice", 4).value_or("0000");
    const std::string name = folder.filename().string();
    // The interfaces are the folders "<device>:<configuration>.<interface>".
    std::vector<fs::path> interfaces;
    for (const fs::path& entry : SortedEntries(folder)) {
        if (entry.filename().string().starts_with(name + ":")) {
            interfaces.push_back(entry);
        }
    }
    // The class triple: the device's own, or its first interface's when the device leaves it to them.
    std::string cls = HexAttribute(folder / "bDeviceClass", 2).value_or("00");
    std::string sub = HexAttribute(folder / "bDeviceSubClass", 2).value_or("00");
    std::string protocol = HexAttribute(folder / "bDeviceProtocol", 2).value_or("00");
    if (cls == "00" && !interfaces.empty()) {
        cls = HexAttribute(interfaces.front() / "bInterfaceClass", 2).value_or("00");
        sub = HexAttribute(interfaces.front() / "bInterfaceSubClass", 2).value_or("00");
        protocol = HexAttribute(interfaces.front() / "bInterfaceProtocol", 2).value_or("00");
    }
    const std::string vid_pid = "VID_" + *vendor + "&PID_" + *product;
    const std::string usb = "USB\\";

    SysfsDevice device;
    device.enumerator = "USB";
    device.device_id = vid_pid + "&REV_" + revision;
    device.instance = name;
    device.hardware_ids = {usb + device.device_id, usb + vid_pid};
    device.compatible_ids = {usb + "Class_" + cls + "&SubClass_" + sub + "&Prot_" + protocol,
                             usb + "Class_" + cls + "&SubClass_" + sub, usb + "Class_" + cls};
    const DeviceClass device_class = cls == "03" ? kHidClass : kUsbClass;
    device.class_guid = device_class.guid;
    device.class_name = device_class.name;
    device.sysfs_path = "bus/usb/devices/" + name;
    for (const fs::path& interface : interfaces) {
        ReadDriver(sys, interface, kernel_release, device);
        if (!device.driver.empty()) {
            return device;
        }
    }
    ReadDriver(sys, folder, kernel_release, device);
    return device;
}

// --- the registry side ---

std::vector<uint8_t> EncodeText(std::string_view text) {
    std::u16string units;
    Utf8ToUtf16(text, units);
    return EncodeRegistryString(units);
}

std::vector<uint8_t> EncodeMultiText(const std::vector<std::string>& entries) {
    std::u16string units;
    for (const std::string& entry : entries) {
        std::u16string unit_entry;
        Utf8ToUtf16(entry, unit_entry);
        units += unit_entry;
        units.push_back(u'\0');
    }
    return EncodeRegistryString(units);
}

std::optional<std::string> ReadText(RegistryStore& store, RegistryStore::KeyId key, std::string_view name) {
    RegistryValue value;
    if (store.QueryValue(key, name, value) != win32_error::kSuccess || value.type != REG_SZ) {
        return std::nullopt;
    }
    std::u16string units = DecodeRegistryUnits(value.data);
    units = units.substr(0, units.find(u'\0'));
    std::string text;
    return Utf16ToUtf8(units, text) ? std::optional<std::string>(text) : std::nullopt;
}

// Writes a value unless it already holds this type and data.
long SetIfChanged(RegistryStore& store, RegistryStore::KeyId key, std::string_view name, uint32_t type,
                  const std::vector<uint8_t>& data) {
    RegistryValue value;
    if (store.QueryValue(key, name, value) == win32_error::kSuccess && value.type == type &&
        value.data == data) {
        return win32_error::kSuccess;
    }
    return store.SetValue(key, name, type, data);
}

std::string ClassKeyPath(std::string_view driver) {
    return std::string(kClassKeyPath) + "\\" + std::string(driver);
}

// True when the driver key was written by a driver install; such a key keeps what the install wrote.
bool InstalledFromInf(RegistryStore& store, std::string_view driver) {
    RegistryStore::KeyId key = 0;
    return store.OpenKey(RegistryStore::kLocalMachine, ClassKeyPath(driver), key) == win32_error::kSuccess &&
           ReadText(store, key, "InfPath").has_value();
}

// Removes the device's seeded driver key and its "Driver" value; an installed one stays.
long DropDriver(RegistryStore& store, RegistryStore::KeyId instance) {
    const std::optional<std::string> driver = ReadText(store, instance, "Driver");
    if (!driver || InstalledFromInf(store, *driver)) {
        return win32_error::kSuccess;
    }
    const long status = store.DeleteTree(RegistryStore::kLocalMachine, ClassKeyPath(*driver));
    if (status != win32_error::kSuccess && status != win32_error::kFileNotFound) {
        return status;
    }
    return store.DeleteValue(instance, "Driver");
}

// The device's driver key name: the one it has, else the lowest free "NNNN" below its class.
std::optional<std::string> DriverKeyFor(RegistryStore& store, RegistryStore::KeyId instance,
                                        const SysfsDevice& device) {
    if (std::optional<std::string> driver = ReadText(store, instance, "Driver")) {
        return driver;
    }
    RegistryStore::KeyId class_key = 0;
    if (store.CreateKey(RegistryStore::kLocalMachine, ClassKeyPath(device.class_guid), class_key) !=
        win32_error::kSuccess) {
        return std::nullopt;
    }
    for (int number = 0; number < 10000; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", number);
        RegistryStore::KeyId existing = 0;
        if (store.OpenKey(class_key, digits, existing) == win32_error::kFileNotFound) {
            return device.class_guid + "\\" + digits;
        }
    }
    return std::nullopt;
}

long WriteDriver(RegistryStore& store, RegistryStore::KeyId instance, const SysfsDevice& device) {
    if (device.driver.empty()) {
        return DropDriver(store, instance);
    }
    const std::optional<std::string> driver = DriverKeyFor(store, instance, device);
    if (!driver) {
        return win32_error::kDiskFull;
    }
    if (const long status = SetIfChanged(store, instance, "Driver", REG_SZ, EncodeText(*driver));
        status != win32_error::kSuccess) {
        return status;
    }
    if (InstalledFromInf(store, *driver)) {
        return win32_error::kSuccess;
    }
    RegistryStore::KeyId key = 0;
    if (const long status = store.CreateKey(RegistryStore::kLocalMachine, ClassKeyPath(*driver), key);
        status != win32_error::kSuccess) {
        return status;
    }
    const std::pair<std::string_view, std::string> values[] = {
        {"DriverVersion", device.driver_version},
        {"MatchingDeviceId", device.hardware_ids.empty() ? std::string() : device.hardware_ids.front()},
        {"ProviderName", "Linux"},
    };
    for (const auto& [name, text] : values) {
        if (const long status = SetIfChanged(store, key, name, REG_SZ, EncodeText(text));
            status != win32_error::kSuccess) {
            return status;
        }
    }
    return win32_error::kSuccess;
}

long WriteDevice(RegistryStore& store, const SysfsDevice& device) {
    RegistryStore::KeyId instance = 0;
    const std::string path = std::string(kEnumKeyPath) + "\\" + device.enumerator + "\\" + device.device_id +
                             "\\" + device.instance;
    if (const long status = store.CreateKey(RegistryStore::kLocalMachine, path, instance);
        status != win32_error::kSuccess) {
        return status;
    }
    const std::pair<std::string_view, std::vector<uint8_t>> values[] = {
        {"HardwareID", EncodeMultiText(device.hardware_ids)},
        {"CompatibleIDs", EncodeMultiText(device.compatible_ids)},
    };
    for (const auto& [name, data] : values) {
        if (const long status = SetIfChanged(store, instance, name, REG_MULTI_SZ, data);
            status != win32_error::kSuccess) {
            return status;
        }
    }
    const std::pair<std::string_view, std::string> texts[] = {
        {"ClassGUID", device.class_guid},
        {"Class", device.class_name},
        {kSysfsPathValue, device.sysfs_path},
    };
    for (const auto& [name, text] : texts) {
        if (const long status = SetIfChanged(store, instance, name, REG_SZ, EncodeText(text));
            status != win32_error::kSuccess) {
            return status;
        }
    }
    // The bound kernel driver by name, as the system names a device's service.
    const long service = device.driver.empty()
                             ? store.DeleteValue(instance, "Service")
                             : SetIfChanged(store, instance, "Service", REG_SZ, EncodeText(device.driver));
    if (service != win32_error::kSuccess && service != win32_error::kFileNotFound) {
        return service;
    }
    return WriteDriver(store, instance, device);
}

// Removes the seeded devices that are not in `present` ("PCI\<device id>\<instance>" paths).
long RemoveDeparted(RegistryStore& store, const std::set<std::string>& present) {
    DeviceDatabase database(store, fs::path());
    std::vector<DeviceInfo> listed;
    const long status = database.ListPresentDevices(listed);
    if (status == win32_error::kFileNotFound) {
        return win32_error::kSuccess;
    }
    if (status != win32_error::kSuccess) {
        return status;
    }
    RegistryStore::KeyId enum_key = 0;
    if (const long opened = store.OpenKey(RegistryStore::kLocalMachine, kEnumKeyPath, enum_key);
        opened != win32_error::kSuccess) {
        return opened;
    }
    for (const DeviceInfo& device : listed) {
        if (!ReadText(store, device.key, kSysfsPathValue) ||
            present.count(FoldRegistryName(device.instance_id)) != 0) {
            continue;
        }
        if (const long dropped = DropDriver(store, device.key); dropped != win32_error::kSuccess) {
            return dropped;
        }
        if (const long deleted = store.DeleteTree(enum_key, device.instance_id);
            deleted != win32_error::kSuccess) {
            return deleted;
        }
    }
    return win32_error::kSuccess;
}

// A folder name that can stand as one registry key name below the device's key.
bool UsableInstanceName(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos &&
           std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

std::vector<SysfsDevice> ScanSysfsDevices(const std::filesystem::path& sys, std::string_view kernel_release) {
    std::vector<SysfsDevice> devices;
    for (const fs::path& folder : SortedEntries(sys / "bus" / "pci" / "devices")) {
        if (!UsableInstanceName(folder.filename().string())) {
            continue;
        }
        if (std::optional<SysfsDevice> device = ReadPciDevice(sys, folder, kernel_release)) {
            devices.push_back(std::move(*device));
        }
    }
    for (const fs::path& folder : SortedEntries(sys / "bus" / "usb" / "devices")) {
        // Interfaces ("1-1:1.0") belong to their device.
        const std::string name = folder.filename().string();
        if (name.find(':') != std::string::npos || !UsableInstanceName(name)) {
            continue;
        }
        if (std::optional<SysfsDevice> device = ReadUsbDevice(sys, folder, kernel_release)) {
            devices.push_back(std::move(*device));
        }
    }
    return devices;
}

long SyncSysfsDevices(RegistryStore& store, const std::vector<SysfsDevice>& devices) {
    return store.Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        std::set<std::string> present;
        for (const SysfsDevice& device : devices) {
            if (const long status = WriteDevice(store, device); status != win32_error::kSuccess) {
                return status;
            }
            present.insert(
                FoldRegistryName(device.enumerator + "\\" + device.device_id + "\\" + device.instance));
        }
        return RemoveDeparted(store, present);
    });
}

std::string KernelRelease() {
    utsname system{};
    return ::uname(&system) == 0 ? system.release : "";
}

}  // namespace platform
