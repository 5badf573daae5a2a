/*
 * Exercises looking up, removing and installing device drivers against a registry and an INF
 * folder below a test root. The fixture imports the same set of devices before each test, so a
 * test may remove or change them freely. Most checks go through one cycle: change the device or
 * its files, then ask for the driver version by hardware ID and look for the oemN.inf file and its
 * .Pnf twin. Two smaller tests at the end address the ID matching and the version comparison
 * directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/common/text_conversion.h"
#include "engine/install/setup_actions.h"
#include "engine/inventory/device_drivers.h"
#include "platform/device_database.h"
#include "platform/device_database_inf.h"
#include "tests/engine/install/install_test_helpers.h"

namespace {

// Used both as the ClassGuid of the generated INF files and as the registry key below which the
// network adapter's driver key "0001" lies.
constexpr char kNetClass[] = "{4d36e972-e325-11ce-bfc1-08002be10318}";
constexpr char kMediaClass[] = "{4d36e96c-e325-11ce-bfc1-08002be10318}";
constexpr char16_t kPciAdapter[] = u"PCI\\VEN_8086&DEV_100E";
constexpr char16_t kAudio[] = u"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269";

class DeviceActionsTest : public MachineRootTest {
protected:
    // The import comes after the base class has done its set-up.
    void SetUp() override {
        MachineRootTest::SetUp();
        ImportReg(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "tests/engine/install/devices.reg");
    }

    // Turns any result other than 1 into nullopt, so callers can compare one value.
    std::optional<std::u16string> DriverVersion(std::u16string_view id) {
        uint32_t size = 0;
        std::u16string version;
        if (GetDriverVersionW(size, id, version) != 1) {
            return std::nullopt;
        }
        EXPECT_EQ(size, (version.size() + 1) * 2);
        return version;
    }

    // Builds a small INF in which class GUID, DriverVer and the offered device ID vary. The
    // manufacturer line carries the NTamd64 suffix, so the models have to stand in
    // [Models.NTamd64]; the %...% names are resolved through [Strings].
    static std::string Inf(const std::string& class_guid, const std::string& driver_ver,
                           const std::string& id) {
        return "; test driver\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\nClassGuid=" +
               class_guid + "\r\nProvider=%Vendor%\r\nDriverVer=" + driver_ver +
               "\r\n\r\n[Manufacturer]\r\n%Vendor%=Models,NTamd64\r\n\r\n[Models.NTamd64]\r\n%Desc%=Install,"
               " " +
               id + "\r\n\r\n[Strings]\r\nVendor=\"Norvane Test\"\r\nDesc=\"Test device\"\r\n";
    }
};

// An empty `version` means that the lookup must not report one.
struct VersionCase {
    std::string name;
    std::u16string id;
    std::optional<std::u16string> version;
};

class DriverVersionTest : public DeviceActionsTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DriverVersionTest, ReadsTheFirstMatchingDeviceWithADriverKey) {
    EXPECT_EQ(DriverVersion(GetParam().id), GetParam().version);
}

// An ID matches as a whole and without regard to case, in the hardware or the compatible list; the
// prefix "PCI\VEN_8086" finds nothing. The first match with a driver key decides: the USB device
// gives nothing here although a second one with the same ID has a version, as the removal test
// below shows.
INSTANTIATE_TEST_SUITE_P(
    Devices, DriverVersionTest,
    ::testing::Values(VersionCase{"FirstHardwareId", u"PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02",
                                  u"8.4.13.0"},
                      VersionCase{"ThirdHardwareId", u"PCI\\VEN_8086&DEV_100E&CC_020000", u"8.4.13.0"},
                      VersionCase{"CaseDoesNotMatter", u"pci\\ven_8086&dev_100e", u"8.4.13.0"},
                      VersionCase{"CompatibleId", u"PCI\\CC_0200", u"8.4.13.0"},
                      VersionCase{"FirstDeviceWithoutDriverVersion", u"USB\\VID_0BDA&PID_8153", std::nullopt},
                      VersionCase{"DeviceWithoutDriverKey", kAudio, std::nullopt},
                      VersionCase{"PrefixIsNoMatch", u"PCI\\VEN_8086", std::nullopt},
                      VersionCase{"UnknownId", u"ACPI\\PNP0A03", std::nullopt},
                      VersionCase{"EmptyId", u"", std::nullopt}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST_F(DeviceActionsTest, DriverVersionTooLongForItsBufferIsRefused) {
    // 64 digits plus the terminator have to be refused as a whole; a shortened version would be
    // taken for a real one.
    SetString(std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + kNetClass + "\\0001",
              "DriverVersion", std::string(64, '1'));
    EXPECT_EQ(DriverVersion(kPciAdapter), std::nullopt);
}

TEST_F(DeviceActionsTest, NoDeviceDatabaseGivesNothing) {
    auto store = OpenStore();
    // Takes away the whole device tree, so that lookup and removal have nothing to list and must
    // both report no match.
    ASSERT_EQ(store->DeleteTree(platform::RegistryStore::kLocalMachine, platform::kEnumKeyPath), 0);
    EXPECT_EQ(DriverVersion(kPciAdapter), std::nullopt);
    EXPECT_EQ(RemoveDeviceByHardwareId(kPciAdapter), 0);
}

TEST_F(DeviceActionsTest, RemovalDeletesTheInfAndItsPrecompiledTwin) {
    WriteWholeFile(InfFolder() / "oem7.inf", "inf");
    WriteWholeFile(InfFolder() / "oem7.Pnf", "pnf");
    // Belongs to no removed device and shows that removal takes the named INF alone.
    WriteWholeFile(InfFolder() / "oem9.inf", "other");

    // Finds the adapter by another of its hardware IDs, in lower case, and not by the one used for
    // the lookups.
    EXPECT_EQ(RemoveDeviceByHardwareId(u"pci\\ven_8086&dev_100e&cc_020000"), 1);
    EXPECT_FALSE(std::filesystem::exists(InfFolder() / "oem7.inf"));
    EXPECT_FALSE(std::filesystem::exists(InfFolder() / "oem7.Pnf"));
    EXPECT_TRUE(std::filesystem::exists(InfFolder() / "oem9.inf"));
    EXPECT_EQ(DriverVersion(kPciAdapter), std::nullopt);
    // The device itself is gone, so a second removal finds nothing and gives 0.
    EXPECT_EQ(RemoveDeviceByHardwareId(kPciAdapter), 0);

    // The other devices stay.
    EXPECT_EQ(RemoveDeviceByHardwareId(u"USB\\VID_0BDA&PID_8153"), 1);
    // Two devices share this ID and one call removes just the first. That one had no driver
    // version, so now the second answers with 10.0.0.1.
    EXPECT_EQ(DriverVersion(u"USB\\VID_0BDA&PID_8153"), u"10.0.0.1");
    EXPECT_EQ(RemoveDeviceByHardwareId(u"ACPI\\PNP0A03"), 0);
}

// The device is still removed and the call gives 1; a bad InfPath only means that no file is
// deleted along with it.
TEST_F(DeviceActionsTest, InfPathThatIsNoPlainNameDeletesNothing) {
    const std::string driver_key =
        std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + kNetClass + "\\0001";
    WriteWholeFile(root_ / "Windows" / "victim", "keep");
    WriteWholeFile(root_ / "Windows" / "Pictim", "keep");
    WriteWholeFile(InfFolder() / "ab", "keep");
    for (const char* inf_path : {"../victim", "ab", ""}) {
        // The removal at the end of each round deletes the device, so it has to be brought back.
        // InfPath is set after the import, which would otherwise put the original value back.
        ImportReg(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "tests/engine/install/devices.reg");
        SetString(driver_key, "InfPath", inf_path);
        EXPECT_EQ(RemoveDeviceByHardwareId(kPciAdapter), 1) << inf_path;
    }
    EXPECT_TRUE(std::filesystem::exists(root_ / "Windows" / "victim"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "Windows" / "Pictim"));
    EXPECT_TRUE(std::filesystem::exists(InfFolder() / "ab"));
}

// `version_after` is read only when `result` is 1. A refused driver is compared with the version
// found before the call instead.
struct InstallCase {
    std::string name;
    std::u16string hardware_id;
    std::string class_guid;
    std::string driver_ver;
    std::string offered_id;
    bool utf16;
    int result;
    std::optional<std::u16string> version_after;
};

class InstallDriverTest : public DeviceActionsTest, public ::testing::WithParamInterface<InstallCase> {};

// Writes the INF into a package folder, installs it and checks that version, INF and .Pnf changed
// together or not at all. After a success it removes the device again, which shows that the driver
// key points to the installed INF.
TEST_P(InstallDriverTest, InstallsOnlyABetterMatchingDriver) {
    const InstallCase& c = GetParam();
    std::string text = Inf(c.class_guid, c.driver_ver, c.offered_id);
    // Writes the same text as UTF-16 with the byte order mark FF FE, low byte first: the leading
    // ";" (U+003B) becomes 3B 00.
    if (c.utf16) {
        const std::u16string units = Utf8ToWide(text);
        text = "\xFF\xFE";
        for (const char16_t unit : units) {
            text.push_back(static_cast<char>(unit & 0xFF));
            text.push_back(static_cast<char>(unit >> 8));
        }
    }
    WriteWholeFile(ArchiveFolder("ITEM9") / "drv" / "netdrv.inf", text);
    // Has to be read before the call. For the audio device and for an ID no device carries it is
    // empty, which is then what a refusal must leave.
    const std::optional<std::u16string> before = DriverVersion(c.hardware_id);

    EXPECT_EQ(InstallDeviceDriver(u"ITEM9", u"drv\\netdrv.inf", c.hardware_id), c.result);
    EXPECT_EQ(DriverVersion(c.hardware_id), c.result == 1 ? c.version_after : before);
    // The test puts no INF into the folder beforehand, so the first free name, oem0, is expected.
    EXPECT_EQ(std::filesystem::exists(InfFolder() / "oem0.inf"), c.result == 1);
    EXPECT_EQ(std::filesystem::exists(InfFolder() / "oem0.Pnf"), c.result == 1);
    if (c.result == 1) {
        // The copy has to be identical byte for byte, so a UTF-16 INF is not converted on the way.
        EXPECT_EQ(ReadWholeFile(InfFolder() / "oem0.inf"), text);
        // Removal finds the installed INF by the name installation gave it.
        EXPECT_EQ(RemoveDeviceByHardwareId(c.hardware_id), 1);
        EXPECT_FALSE(std::filesystem::exists(InfFolder() / "oem0.inf"));
        EXPECT_FALSE(std::filesystem::exists(InfFolder() / "oem0.Pnf"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, InstallDriverTest,
    ::testing::Values(InstallCase{"NewerDriver", kPciAdapter, kNetClass, "07/01/2023,9.1.0.0",
                                  "PCI\\VEN_8086&DEV_100E", false, 1, u"9.1.0.0"},
                      InstallCase{"SameDateHigherVersion", kPciAdapter, kNetClass, "06/01/2008,8.4.14.0",
                                  "pci\\ven_8086&dev_100e", false, 1, u"8.4.14.0"},
                      InstallCase{"Utf16Inf", kPciAdapter, kNetClass, "07/01/2023,9.1.0.0",
                                  "PCI\\VEN_8086&DEV_100E", true, 1, u"9.1.0.0"},
                      InstallCase{"DeviceWithoutDriver", kAudio, kMediaClass, "03/15/2021,6.0.9100.1",
                                  "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269", false, 1, u"6.0.9100.1"},
                      InstallCase{"OlderDriver", kPciAdapter, kNetClass, "01/01/2005,9.9.9.9",
                                  "PCI\\VEN_8086&DEV_100E", false, 0, std::nullopt},
                      InstallCase{"SameDriver", kPciAdapter, kNetClass, "06/01/2008,8.4.13.0",
                                  "PCI\\VEN_8086&DEV_100E", false, 0, std::nullopt},
                      InstallCase{"InfForOtherDevice", kPciAdapter, kNetClass, "07/01/2023,9.1.0.0",
                                  "PCI\\VEN_10EC&DEV_8168", false, 0, std::nullopt},
                      InstallCase{"NoDeviceCarriesTheId", u"PCI\\VEN_10EC&DEV_8168", kNetClass,
                                  "07/01/2023,9.1.0.0", "PCI\\VEN_10EC&DEV_8168", false, 0, std::nullopt},
                      InstallCase{"MalformedDriverVer", kPciAdapter, kNetClass, "2023-07-01,9.1.0.0",
                                  "PCI\\VEN_8086&DEV_100E", false, 0, std::nullopt},
                      InstallCase{"MalformedClassGuid", kPciAdapter, "{..\\..}", "07/01/2023,9.1.0.0",
                                  "PCI\\VEN_8086&DEV_100E", false, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

TEST_F(DeviceActionsTest, InfNamesLeavingThePackageAreRefused) {
    WriteWholeFile(ArchiveFolder("ITEM8") / "netdrv.inf",
                   Inf(kNetClass, "07/01/2023,9.1.0.0", "PCI\\VEN_8086&DEV_100E"));
    // The first name would lead back to the very INF that is accepted below, so it is the ".."
    // that must be refused, not a missing file.
    for (const char16_t* name : {u"..\\ITEM8\\netdrv.inf", u"/etc/netdrv.inf", u"C:\\netdrv.inf", u""}) {
        EXPECT_EQ(InstallDeviceDriver(u"ITEM9", name, kPciAdapter), 0);
    }
    EXPECT_EQ(DriverVersion(kPciAdapter), u"8.4.13.0");
    // Shows that the INF itself is fine and that the refusals above came from the names.
    EXPECT_EQ(InstallDeviceDriver(u"ITEM8", u"netdrv.inf", kPciAdapter), 1);
}

TEST_F(DeviceActionsTest, ReinstallingTheSameInfKeepsItsName) {
    const std::string text = Inf(kNetClass, "07/01/2023,9.1.0.0", "USB\\VID_0BDA&PID_8153");
    // The same text is already installed as oem3.inf, so installation has to reuse that name. A
    // check for oem0.inf at the end shows that no second copy was made.
    WriteWholeFile(InfFolder() / "oem3.inf", text);
    WriteWholeFile(ArchiveFolder("ITEM7") / "usb.inf", text);
    EXPECT_EQ(InstallDeviceDriver(u"ITEM7", u"usb.inf", u"USB\\VID_0BDA&PID_8153"), 1);
    EXPECT_EQ(DriverVersion(u"USB\\VID_0BDA&PID_8153"), u"9.1.0.0");
    EXPECT_FALSE(std::filesystem::exists(InfFolder() / "oem0.inf"));
}

// `result` is 1 for a match in the list that `property` selects and 0 otherwise.
struct MatchCase {
    platform::DeviceProperty property;
    std::u16string id;
    int result;
};

TEST_F(DeviceActionsTest, MatchDeviceIdListLooksAtOneListOnly) {
    auto store = OpenStore();
    platform::DeviceDatabase devices(*store, InfFolder());
    std::vector<platform::DeviceInfo> list;
    ASSERT_EQ(devices.ListPresentDevices(list), 0);
    ASSERT_EQ(list.size(), 4u);
    const platform::DeviceInfo* pci = nullptr;
    const platform::DeviceInfo* audio = nullptr;
    for (const auto& device : list) {
        // rfind with position 0 tests for a prefix. The pointers kept here lead into `list`, which
        // therefore must not change until the end of the test.
        if (device.instance_id.rfind("PCI\\", 0) == 0) {
            pci = &device;
        } else if (device.instance_id.rfind("HDAUDIO\\", 0) == 0) {
            audio = &device;
        }
    }
    ASSERT_NE(pci, nullptr);
    ASSERT_NE(audio, nullptr);
    using platform::DeviceProperty;
    // The same ID is tried against both lists: the one ending in CC_020000 is a hardware ID and
    // must not be found among the compatible ones, and the other way round for CC_0200.
    for (const MatchCase& c :
         {MatchCase{DeviceProperty::kHardwareIds, u"PCI\\VEN_8086&DEV_100E&CC_020000", 1},
          MatchCase{DeviceProperty::kCompatibleIds, u"PCI\\VEN_8086&DEV_100E&CC_020000", 0},
          MatchCase{DeviceProperty::kCompatibleIds, u"pci\\cc_0200", 1},
          MatchCase{DeviceProperty::kHardwareIds, u"PCI\\CC_0200", 0}}) {
        EXPECT_EQ(MatchDeviceIdList(devices, c.property, *pci, c.id), c.result) << WideToAnsi(c.id);
    }
    // An empty ID must not match, whatever the device's list holds.
    EXPECT_EQ(MatchDeviceIdList(devices, DeviceProperty::kCompatibleIds, *audio, u""), 0);
}

TEST(DriverVersionCompareTest, ComparesFourNumbersPartByPart) {
    EXPECT_LT(platform::CompareDriverVersions("8.4.13.0", "8.4.14.0"), 0);
    // Compares numbers, not text: as text "10" would sort before "9".
    EXPECT_GT(platform::CompareDriverVersions("10.0.0.0", "9.99.99.99"), 0);
    // Missing parts count as 0.
    EXPECT_EQ(platform::CompareDriverVersions("1.2", "1.2.0.0"), 0);
}

}  // namespace
