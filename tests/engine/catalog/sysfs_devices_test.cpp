#include "platform/sysfs_devices.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog_test_helpers.h"
#include "engine/catalog/machine_probe.h"
#include "engine/catalog/update_conditions.h"
#include "engine/inventory/device_drivers.h"
#include "engine/settings/registry.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;
using catalog_test::SeedRegistry;
using catalog_test::WriteFile;

std::string KernelRelease() {
    utsname system{};
    return ::uname(&system) == 0 ? system.release : "";
}

// A sysfs tree under the machine root, laid out as the kernel lays it out.
class FakeSysfs {
public:
    explicit FakeSysfs(fs::path sys) : sys_(std::move(sys)) {}

    // A driver folder with its module link, and the module's version when given.
    fs::path Driver(const std::string& bus, const std::string& name, const std::string& version) {
        const fs::path driver = sys_ / "bus" / bus / "drivers" / name;
        fs::create_directories(driver);
        fs::create_directories(sys_ / "module" / name);
        fs::create_symlink(fs::path("../../../../module") / name, driver / "module");
        if (!version.empty()) {
            WriteFile(sys_ / "module" / name / "version", version + "\n");
        }
        return driver;
    }
    fs::path PciDevice(const std::string& address, const std::string& driver) {
        const fs::path folder = sys_ / "bus" / "pci" / "devices" / address;
        const std::pair<const char*, const char*> attributes[] = {
            {"vendor", "0x8086"},           {"device", "0x100e"}, {"subsystem_vendor", "0x8086"},
            {"subsystem_device", "0x001e"}, {"revision", "0x02"}, {"class", "0x020000"},
        };
        for (const auto& [name, value] : attributes) {
            WriteFile(folder / name, std::string(value) + "\n");
        }
        fs::create_symlink(driver, folder / "driver");
        return folder;
    }
    // A device whose first interface carries the driver.
    fs::path UsbDevice(const std::string& name, const std::string& product, const std::string& driver) {
        const fs::path folder = sys_ / "bus" / "usb" / "devices" / name;
        const std::pair<const char*, std::string> attributes[] = {
            {"idVendor", "0bda"},
            {"idProduct", product},
            {"bcdDevice", "3000"},
            {"bDeviceClass", "00"},
        };
        for (const auto& [attribute, value] : attributes) {
            WriteFile(folder / attribute, value + "\n");
        }
        const std::string interface_name = name + ":1.0";
        WriteFile(folder / interface_name / "bInterfaceClass", "ff\n");
        fs::create_symlink(driver, folder / interface_name / "driver");
        fs::create_symlink(fs::path(name) / interface_name,
                           sys_ / "bus" / "usb" / "devices" / interface_name);
        return folder;
    }

private:
    fs::path sys_;
};

class SysfsDevicesTest : public testing::Test {
protected:
    void SetUp() override {
        // A device that did not come from sysfs, as a seeded machine holds it.
        SeedRegistry(
            "Windows Registry Editor Version 5.00\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ROOT\\LEGACY\\0000]\n"
            "\"HardwareID\"=hex(7):52,00,4f,00,4f,00,54,00,5c,00,4c,00,45,00,47,00,41,00,43,00,59,00,00,00,"
            "00,00\n"
            "\"Driver\"=\"{4d36e97d-e325-11ce-bfc1-08002be10318}\\\\0042\"\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
            "{4d36e97d-e325-11ce-bfc1-08002be10318}\\0042]\n"
            "\"DriverVersion\"=\"1.0.0.0\"\n");
        e1000_ = sysfs_.Driver("pci", "e1000", "7.3.21-k8-NAPI");
        const fs::path r8152 = sysfs_.Driver("usb", "r8152", "1.12.13");
        const fs::path storage = sysfs_.Driver("usb", "usb-storage", "");
        sysfs_.PciDevice("0000:00:03.0", e1000_);
        sysfs_.UsbDevice("1-1", "8153", r8152);
        storage_device_ = sysfs_.UsbDevice("2-1", "0129", storage);
    }

    int Check(const std::array<std::string, 5>& args) {
        UpdateItem item;
        item.chkkind = "DEVICE_DRIVER";
        item.chkargs = args;
        int code = 0;
        return CheckUpdateItemKind(&item, code, probe_);
    }

    std::u16string DriverVersion(std::u16string_view id) {
        std::u16string version;
        return probe_.GetDriverVersion(id, version) == 1 ? version : u"(none)";
    }

    TestMachineRoot root_;
    FakeSysfs sysfs_{root_.Root().Sys()};
    fs::path e1000_;
    fs::path storage_device_;
    RealMachineProbe probe_;
};

TEST_F(SysfsDevicesTest, ReadsIdsDriversAndVersionsInTheSystemsForms) {
    // A name that would reach into another key is not a device name.
    sysfs_.PciDevice("0000:00:04.0\\..\\x", e1000_);
    const std::vector<platform::SysfsDevice> devices =
        platform::ScanSysfsDevices(root_.Root().Sys(), "6.1.0-9");
    ASSERT_EQ(devices.size(), 3u);
    const platform::SysfsDevice& pci = devices[0];
    EXPECT_EQ(pci.enumerator, "PCI");
    EXPECT_EQ(pci.instance, "0000:00:03.0");
    EXPECT_EQ(pci.hardware_ids,
              (std::vector<std::string>{
                  "PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02", "PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086",
                  "PCI\\VEN_8086&DEV_100E&CC_020000", "PCI\\VEN_8086&DEV_100E&CC_0200"}));
    EXPECT_EQ(pci.compatible_ids[0], "PCI\\VEN_8086&DEV_100E&REV_02");
    EXPECT_EQ(pci.compatible_ids[1], "PCI\\VEN_8086&DEV_100E");
    EXPECT_EQ(pci.class_name, "Net");
    EXPECT_EQ(pci.driver, "e1000");
    EXPECT_EQ(pci.driver_version, "7.3.21-k8-NAPI");

    const platform::SysfsDevice& usb = devices[1];
    EXPECT_EQ(usb.enumerator, "USB");
    EXPECT_EQ(usb.hardware_ids,
              (std::vector<std::string>{"USB\\VID_0BDA&PID_8153&REV_3000", "USB\\VID_0BDA&PID_8153"}));
    EXPECT_EQ(usb.compatible_ids.front(), "USB\\Class_FF&SubClass_00&Prot_00");
    EXPECT_EQ(usb.driver, "r8152");
    EXPECT_EQ(usb.driver_version, "1.12.13");
    // A module without a version of its own is as new as the kernel.
    EXPECT_EQ(devices[2].driver, "usb-storage");
    EXPECT_EQ(devices[2].driver_version, "6.1.0-9");
}

TEST_F(SysfsDevicesTest, ConditionsFollowTheDevicesPresentAtEachRefresh) {
    const std::string release = KernelRelease();
    ASSERT_TRUE(RefreshMachineDevices());
    const struct {
        std::array<std::string, 5> args;
        int holds_before;
        int holds_after;  // once the usb-storage device has left
    } cases[] = {
        {{"7.3.20.0", "PCI\\VEN_8086&DEV_100E", ">"}, 1, 1},
        {{"7.3.21.0", "PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02", "="}, 1, 1},
        {{"7.3.21.0", "pci\\ven_8086&dev_100e", ">"}, 0, 0},
        {{"1.12.12", "USB\\VID_0BDA&PID_8153", ">"}, 1, 1},
        {{release, "USB\\VID_0BDA&PID_0129", "="}, 1, 0},
        {{"0.9", "ROOT\\LEGACY", ">"}, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.args), c.holds_before) << c.args[1] << " " << c.args[0];
    }
    EXPECT_EQ(DriverVersion(u"USB\\VID_0BDA&PID_8153&REV_3000"), u"1.12.13");

    fs::remove_all(storage_device_);
    ASSERT_TRUE(RefreshMachineDevices());
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.args), c.holds_after) << c.args[1] << " " << c.args[0];
    }
}

// A driver the catalog installed keeps its version; the kernel's module does not overwrite it.
TEST_F(SysfsDevicesTest, ADriverInstalledFromTheCatalogStaysAsItIs) {
    ASSERT_TRUE(RefreshMachineDevices());
    auto devices = MachineDevices::Open();
    ASSERT_TRUE(devices);
    platform::RegistryStore::KeyId driver = 0;
    bool found = false;
    for (const platform::DeviceInfo& device : devices->Present()) {
        if (CarriesDeviceId(devices->Database(), device, u"PCI\\VEN_8086&DEV_100E")) {
            ASSERT_EQ(devices->Database().OpenDriverKey(device, driver), platform::win32_error::kSuccess);
            found = true;
        }
    }
    ASSERT_TRUE(found);
    for (const auto& [name, text] :
         {std::pair{"InfPath", u"oem0.inf"}, std::pair{"DriverVersion", u"9.1.0.0"}}) {
        ASSERT_EQ(
            devices->Store().SetValue(driver, name, platform::REG_SZ, platform::EncodeRegistryString(text)),
            platform::win32_error::kSuccess);
    }
    devices.reset();

    ASSERT_TRUE(RefreshMachineDevices());
    EXPECT_EQ(DriverVersion(u"PCI\\VEN_8086&DEV_100E"), u"9.1.0.0");
}

}  // namespace
